#pragma once
// The Community feed page: the store's photo posts as post cards under the page
// head, paged in as the list nears its end, reloaded whenever the tab is shown
// again and by pulling down. The cards' own state (photo shown, text opened,
// sharing) is kept here per post id, so it stays with its post when posts are
// added or removed; which single post's video is on is kept here too.
#include "core/feed.h"
#include "ui/keyed_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include <qcoro/qcorotask.h>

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

// The card of a post at `now` (epoch ms), with the card state given.
PostRow postRowOf(const QuelStore &store, const FeedPost &post, qint64 now);
// A count's label: the number from 1 on, else the word.
QString countLabel(qint64 count, const QString &word);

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

class FeedScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY storeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(FeedPostModel *model READ model CONSTANT)
    // The footer: "spinner", "gap" or "empty" ("No posts yet. Be the first!").
    Q_PROPERTY(QString footer READ footer NOTIFY shownChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString activeId READ activeId NOTIFY shownChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY shownChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY shownChanged)
    Q_PROPERTY(QString userPhoto READ userPhoto NOTIFY shownChanged)
public:
    // The older page is asked for within this many pixels of the list's end.
    static constexpr double kOlderWithin = 600;

    explicit FeedScreenState(QObject *parent = nullptr);
    ~FeedScreenState() override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    bool active() const { return active_; }
    void setActive(bool on);
    FeedPostModel *model() { return &model_; }
    QString footer() const { return footer_; }
    bool refreshing() const { return refreshing_; }
    QString activeId() const { return activeId_; }
    QString userId() const;
    QString userName() const;
    QString userPhoto() const;

    // The list moved: near its end with more to come, the older page.
    Q_INVOKABLE void scrolled(double offset, double maxExtent);
    // Pulled down: the newest page, with the refresh sign until it has loaded.
    Q_INVOKABLE void refresh();
    // A video tile's tap: that post's video on (every other one off), or off.
    Q_INVOKABLE void setVideo(const QString &postId, bool on);
    Q_INVOKABLE void turnPage(const QString &postId, int page);
    Q_INVOKABLE void toggleText(const QString &postId);
    Q_INVOKABLE void like(const QString &postId);
    // The card's menu button (`anchor`), Comment, Share and author area.
    Q_INVOKABLE void menu(const QString &postId, QQuickItem *anchor);
    Q_INVOKABLE void comments(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void share(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void author(const QString &postId, QQuickItem *context);

signals:
    void storeChanged();
    void activeChanged();
    void shownChanged();
    void refreshingChanged();

private:
    struct CardState {
        int page = 0;
        bool expanded = false;
        bool sharing = false;
    };
    void changed();
    void rebuild();
    const FeedPost *postOf(const QString &id) const;
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> runShare(QString postId, QPointer<QQuickItem> context);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QMetaObject::Connection storeLink_;
    bool active_ = false;
    bool dirty_ = true;
    FeedPostModel model_;
    QHash<QString, CardState> cards_;
    QString footer_ = QStringLiteral("spinner");
    QString activeId_;
    bool refreshing_ = false;
};

} // namespace quel
