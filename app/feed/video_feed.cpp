#include "feed/video_feed.h"

#include "core/store.h"
#include "feed/feed_rules.h"
#include "feed/feed_screen.h"
#include "feed/post_actions.h"
#include "ui/navigator.h"


namespace quel {

namespace feed {

QString stayLine(qint64 at, qint64 expires, qint64 now)
{
    if (expires < 1) return {};
    const qint64 left = expires - now;
    if (left < 0) return {};
    const qint64 minute = 60 * 1000, hour = 60 * minute;
    const QString stay = left < hour ? QStringLiteral("%1 min").arg(left / minute) : QStringLiteral("%1 h").arg(left / hour);
    return ago(at, now, QTimeZone::systemTimeZone()) + QStringLiteral(" · here for ") + stay + QStringLiteral(" more");
}

bool wantsOlder(int index, int count, bool more) { return more && index >= count - 3; }

} // namespace feed

// ---------------------------------------------------------------- the model

QVariant VideoPageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const VideoPageRow &r = rows_.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case AuthorIdRole: return r.authorId;
    case AuthorNameRole: return r.authorName;
    case AuthorPhotoRole: return r.authorPhoto;
    case MineRole: return r.mine;
    case TextRole: return r.text;
    case PosterRole: return r.posterUrl;
    case VideoUrlRole: return r.videoUrl;
    case StayRole: return r.stayLine;
    case LikeLabelRole: return r.likeLabel;
    case LikedRole: return r.liked;
    case CommentLabelRole: return r.commentLabel;
    case ShareLabelRole: return r.shareLabel;
    case SharingRole: return r.sharing;
    default: return {};
    }
}

QHash<int, QByteArray> VideoPageModel::roleNames() const
{
    return {{IdRole, "postId"},           {AuthorIdRole, "authorId"},   {AuthorNameRole, "authorName"},
            {AuthorPhotoRole, "authorPhoto"}, {MineRole, "mine"},      {TextRole, "postText"},
            {PosterRole, "posterUrl"},    {VideoUrlRole, "videoUrl"},   {StayRole, "stayLine"},
            {LikeLabelRole, "likeLabel"}, {LikedRole, "liked"},         {CommentLabelRole, "commentLabel"},
            {ShareLabelRole, "shareLabel"}, {SharingRole, "sharing"}};
}

// ---------------------------------------------------------------- the screen

VideoFeedScreenState::VideoFeedScreenState(QObject *parent) : QObject(parent) {}

QObject *VideoFeedScreenState::storeObject() const { return store_; }

void VideoFeedScreenState::setStore(QObject *store)
{
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    disconnect(storeLink_);
    store_ = s;
    emit storeChanged();
    if (!store_) return;
    storeLink_ = connect(store_, &QuelStore::changed, this, &VideoFeedScreenState::changed);
    // Made: the newest page, even when the store has loaded the video feed before.
    // A screen made while its tab is hidden (the desk builds tabs ahead) asks
    // when the tab is first shown.
    if (active_) store_->loadFeed(false, true);
    rebuild();
}

QObject *VideoFeedScreenState::navigatorObject() const { return navigator_; }

void VideoFeedScreenState::setNavigator(QObject *navigator)
{
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit storeChanged();
}

void VideoFeedScreenState::setActive(bool on)
{
    if (on == active_) return;
    active_ = on;
    emit activeChanged();
    if (!on || !store_) return;
    rebuild();
    // Shown again: the newest page.
    store_->loadFeed(false, true);
}

void VideoFeedScreenState::changed()
{
    // While the tab is hidden the page is not redrawn; it is when shown again.
    if (active_) rebuild();
}

std::optional<FeedPost> VideoFeedScreenState::postOf(const QString &id) const
{
    if (!store_) return std::nullopt;
    for (const FeedPost &p : store_->videoPosts)
        if (p.id == id) return p;
    return std::nullopt;
}

void VideoFeedScreenState::rebuild()
{
    QList<VideoPageRow> rows;
    QString shows = QStringLiteral("loading");
    if (store_) {
        const qint64 now = store_->clock->nowMs();
        QHash<QString, bool> kept;
        for (const FeedPost &p : store_->videoPosts) {
            VideoPageRow r;
            r.id = p.id;
            r.authorId = p.authorId;
            r.authorName = p.authorName;
            r.authorPhoto = p.authorPhoto.value_or(QString());
            r.mine = p.mine;
            r.text = p.text;
            if (!p.media.isEmpty()) {
                r.posterUrl = store_->feedMediaUrl(p.media.first(), true);
                r.videoUrl = store_->feedMediaUrl(p.media.first());
            }
            r.stayLine = feed::stayLine(p.at, p.expires, now);
            r.likeLabel = countLabel(p.likes, QStringLiteral("Like"));
            r.liked = p.liked;
            r.commentLabel = countLabel(p.comments, QStringLiteral("Comment"));
            r.sharing = sharing_.value(p.id);
            r.shareLabel = r.sharing ? QStringLiteral("…") : countLabel(p.shares, QStringLiteral("Share"));
            if (r.sharing) kept.insert(p.id, true);
            rows.append(r);
        }
        sharing_ = kept;
        if (store_->videoPostsLoaded) shows = rows.isEmpty() ? QStringLiteral("empty") : QStringLiteral("pages");
    }
    model_.setRows(rows);
    shows_ = shows;
    emit shownChanged();
}

void VideoFeedScreenState::turnTo(int index)
{
    if (index == index_ || index < 0) return;
    index_ = index;
    emit shownChanged();
    if (store_ && feed::wantsOlder(index, int(store_->videoPosts.size()), store_->videoPostsMore))
        store_->loadFeed(true, true); // joins a load under way
}

void VideoFeedScreenState::refresh() { runRefresh(); }

QCoro::Task<void> VideoFeedScreenState::runRefresh()
{
    QPointer<VideoFeedScreenState> self(this);
    if (!store_ || refreshing_) co_return;
    refreshing_ = true;
    emit shownChanged();
    const SharedTask<void> load = store_->loadFeed(false, true);
    co_await load;
    if (!self) co_return;
    self->refreshing_ = false;
    emit self->shownChanged();
}

void VideoFeedScreenState::like(const QString &postId)
{
    if (store_ && postOf(postId)) store_->likePost(postId);
}

void VideoFeedScreenState::comments(const QString &postId, QQuickItem *context)
{
    if (const auto p = postOf(postId)) feed::showComments(context, store_, *p);
}

void VideoFeedScreenState::menu(const QString &postId, QQuickItem *context)
{
    if (const auto p = postOf(postId)) feed::postMenu(context, store_, navigator_, *p);
}

void VideoFeedScreenState::author(const QString &postId, QQuickItem *context)
{
    if (const auto p = postOf(postId))
        feed::showAuthor(context, store_, navigator_, p->authorId, p->mine, p->authorName, p->authorPhoto.value_or(QString()));
}

void VideoFeedScreenState::share(const QString &postId, QQuickItem *context)
{
    if (!postOf(postId) || sharing_.value(postId)) return;
    runShare(postId, context);
}

QCoro::Task<void> VideoFeedScreenState::runShare(QString postId, QPointer<QQuickItem> context)
{
    QPointer<VideoFeedScreenState> self(this);
    const FeedPost post = *postOf(postId);
    sharing_.insert(postId, true);
    rebuild();
    co_await feed::sharePost(context, store_, navigator_, post);
    if (!self) co_return;
    self->sharing_.remove(postId);
    self->rebuild();
}

} // namespace quel
