#pragma once
// The Community feed page: the store's photo posts as post cards under the page
// head, paged in as the list nears its end, reloaded whenever the tab is shown
// again and by pulling down. The cards' own state (photo shown, text opened,
// sharing) is kept here per post id, so it stays with its post when posts are
// added or removed; which single post's video is on is kept here too.
#include "core/feed.h"
#include "feed/post_page.h"
#include "ui/keyed_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QTimeZone>
#include <QVariantList>

namespace quel {

class Navigator;
class QuelStore;

// What one post card shows.
struct PostRow {
    QString id;
    QString authorId;
    QString authorName; // as written; the card capitalises it
    QString authorPhoto;
    QString ageLine;    // age and expiry note
    QString text;
    bool video = false;
    QVariantList media; // {url, poster, w, h, video}
    double ratio = 1;   // of the pager or the video tile
    QString likeLabel;
    bool liked = false;
    QString commentLabel;
    QString shareLabel;
    bool mine = false;
    // The card's own state.
    int page = 0;
    bool expanded = false;
    bool sharing = false;
    bool videoOn = false;

    bool operator==(const PostRow &) const = default;
};

// The card of a post at `now` (epoch ms) in `zone`, without the card's own state.
PostRow postRowOf(const QuelStore &store, const FeedPost &post, qint64 now, const QTimeZone &zone);

// Rows keep their place (and delegate) by post id.
class FeedPostModel : public KeyedRowModel<PostRow> {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, AuthorIdRole, AuthorNameRole, AuthorPhotoRole, AgeLineRole, TextRole, VideoRole,
        MediaRole, RatioRole, LikeLabelRole, LikedRole, CommentLabelRole, ShareLabelRole, MineRole, PageRole,
        ExpandedRole, SharingRole, VideoOnRole
    };
    using KeyedRowModel::KeyedRowModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class FeedScreenState : public PostPageState {
    Q_OBJECT
    Q_PROPERTY(FeedPostModel *model READ model CONSTANT)
    // The footer: "spinner", "gap" or "empty" ("No posts yet. Be the first!").
    Q_PROPERTY(QString footer READ footer NOTIFY shownChanged)
    Q_PROPERTY(QString activeId READ activeId NOTIFY shownChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY shownChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY shownChanged)
    Q_PROPERTY(QString userPhoto READ userPhoto NOTIFY shownChanged)
public:
    // The older page is asked for within this many pixels of the list's end.
    static constexpr double kOlderWithin = 600;

    explicit FeedScreenState(QObject *parent = nullptr);
    ~FeedScreenState() override;

    FeedPostModel *model() { return &model_; }
    QString footer() const { return footer_; }
    QString activeId() const { return activeId_; }
    QString userId() const;
    QString userName() const;
    QString userPhoto() const;

    // The list moved: near its end with more to come, the older page.
    Q_INVOKABLE void scrolled(double offset, double maxExtent);
    // A video tile's tap: that post's video on (every other one off), or off.
    Q_INVOKABLE void setVideo(const QString &postId, bool on);
    Q_INVOKABLE void turnPage(const QString &postId, int page);
    Q_INVOKABLE void toggleText(const QString &postId);

signals:
    void shownChanged();

protected:
    const QList<FeedPost> &posts() const override;
    SharedTask<void> loadNewest() override;
    void storeGiven() override;
    void shownNow(bool on) override;
    void rebuild() override;

private:
    struct CardState {
        int page = 0;
        bool expanded = false;
    };

    FeedPostModel model_;
    QHash<QString, CardState> cards_;
    QString footer_ = QStringLiteral("spinner");
    QString activeId_;
};

} // namespace quel
