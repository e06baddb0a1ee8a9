#pragma once
// The video feed, the "Videos" segment of the POST page: everybody's video posts,
// one full page each in a vertical pager on black, with the author, the words,
// how long the video still stays and the actions. Only the page in view may
// play, by the feed's playback rule. VideoFeedScreen.qml lays it out.
#include "core/feed.h"
#include "feed/post_page.h"
#include "ui/keyed_rows.h"

#include <QAbstractListModel>
#include <QHash>

namespace quel {

class Navigator;
class QuelStore;

namespace feed {
// The page's stay line: the age, " · here for ", the minutes or hours left and
// " more"; "" without a valid expiry or once it has passed.
QString stayLine(qint64 at, qint64 expires, qint64 now);
// Whether turning to page `index` of `count` asks for the older page.
bool wantsOlder(int index, int count, bool more);
} // namespace feed

struct VideoPageRow {
    QString id;
    QString authorId;
    QString authorName;
    QString authorPhoto;
    bool mine = false;
    QString text;
    QString posterUrl; // "" without media
    QString videoUrl;  // "" without media
    QString stayLine;
    QString likeLabel;
    bool liked = false;
    QString commentLabel;
    QString shareLabel; // "…" while sharing
    bool sharing = false;
    bool operator==(const VideoPageRow &) const = default;
};

class VideoPageModel : public KeyedRowModel<VideoPageRow> {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, AuthorIdRole, AuthorNameRole, AuthorPhotoRole, MineRole, TextRole,
                PosterRole, VideoUrlRole, StayRole, LikeLabelRole, LikedRole, CommentLabelRole, ShareLabelRole,
                SharingRole };
    using KeyedRowModel::KeyedRowModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class VideoFeedScreenState : public PostPageState {
    Q_OBJECT
    Q_PROPERTY(VideoPageModel *model READ model CONSTANT)
    // "loading", "empty" or "pages".
    Q_PROPERTY(QString shows READ shows NOTIFY shownChanged)
    Q_PROPERTY(int index READ index NOTIFY shownChanged)
public:
    explicit VideoFeedScreenState(QObject *parent = nullptr);

    VideoPageModel *model() { return &model_; }
    QString shows() const { return shows_; }
    int index() const { return index_; }

    Q_INVOKABLE void turnTo(int index);

signals:
    void shownChanged();

protected:
    const QList<FeedPost> &posts() const override;
    SharedTask<void> loadNewest() override;
    void storeGiven() override;
    void shownNow(bool on) override;
    void rebuild() override;

private:
    VideoPageModel model_;
    QString shows_ = QStringLiteral("loading");
    int index_ = 0;
};

} // namespace quel
