#pragma once
// The video feed, the "Videos" segment of the POST page: everybody's video posts,
// one full page each in a vertical pager on black, with the author, the words,
// how long the video still stays and the actions. Only the page in view may
// play, by the feed's playback rule. VideoFeedScreen.qml lays it out.
#include "core/feed.h"
#include "ui/keyed_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <qcoro/qcorotask.h>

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

class VideoFeedScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY storeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(VideoPageModel *model READ model CONSTANT)
    // "loading", "empty" or "pages".
    Q_PROPERTY(QString shows READ shows NOTIFY shownChanged)
    Q_PROPERTY(int index READ index NOTIFY shownChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY shownChanged)
public:
    explicit VideoFeedScreenState(QObject *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    bool active() const { return active_; }
    void setActive(bool on);
    VideoPageModel *model() { return &model_; }
    QString shows() const { return shows_; }
    int index() const { return index_; }
    bool refreshing() const { return refreshing_; }

    Q_INVOKABLE void turnTo(int index);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void like(const QString &postId);
    Q_INVOKABLE void comments(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void share(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void menu(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void author(const QString &postId, QQuickItem *context);

signals:
    void storeChanged();
    void activeChanged();
    void shownChanged();

private:
    void changed();
    void rebuild();
    std::optional<FeedPost> postOf(const QString &id) const;
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> runShare(QString postId, QPointer<QQuickItem> context);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QMetaObject::Connection storeLink_;
    bool active_ = false;
    VideoPageModel model_;
    QString shows_ = QStringLiteral("loading");
    int index_ = 0;
    bool refreshing_ = false;
    QHash<QString, bool> sharing_;
};

} // namespace quel
