/*
 * Turns the store's video posts into the rows of the vertical pager and decides when more posts
 * are loaded. A change in the store or a newly shown tab leads to rebuild, which makes all rows
 * afresh and hands them to the model. Turning a page moves the index and, near the end of the
 * list, asks for older posts. The share marks and the store link come from the base class.
 */
#include "feed/video_feed.h"

#include "core/store.h"
#include "feed/feed_rules.h"

namespace quel {

namespace feed {

QString stayLine(qint64 at, qint64 expires, qint64 now)
{
    if (expires < 1) return {};
    // Both units are rounded down: 90 minutes left reads "1 h", 59 and a half minutes read "59
    // min", and under a minute reads "0 min".
    const qint64 left = expires - now;
    if (left < 0) return {};
    const qint64 minute = 60 * 1000, hour = 60 * minute;
    const QString stay = left < hour ? QStringLiteral("%1 min").arg(left / minute) : QStringLiteral("%1 h").arg(left / hour);
    return ago(at, now, QTimeZone::systemTimeZone()) + QStringLiteral(" · here for ") + stay + QStringLiteral(" more");
}

// Asks from the third page before the end on: with 10 posts, index 7 is the first to do so. With
// three posts or fewer the first page already does.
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

VideoFeedScreenState::VideoFeedScreenState(QObject *parent) : PostPageState(parent) {}

const QList<FeedPost> &VideoFeedScreenState::posts() const { return store_->videoPosts; }

SharedTask<void> VideoFeedScreenState::loadNewest() { return store_->loadFeed(false, true); }

void VideoFeedScreenState::storeGiven()
{
    // Made: the newest page, even when the store has loaded the video feed before.
    // A screen made while its tab is hidden (the desk builds tabs ahead) asks
    // when the tab is first shown.
    if (active_) store_->loadFeed(false, true);
}

void VideoFeedScreenState::shownNow(bool on)
{
    if (!on || !store_) return;
    // Rows come first, so what the store holds is on screen while the newest page is still
    // loading.
    rebuild();
    // Shown again: the newest page.
    store_->loadFeed(false, true);
}

void VideoFeedScreenState::rebuild()
{
    QList<VideoPageRow> rows;
    QString shows = QStringLiteral("loading");
    if (store_) {
        const qint64 now = store_->clock->nowMs();
        for (const FeedPost &p : store_->videoPosts) {
            VideoPageRow r;
            fillPostRow(r, p);
            // A post without media keeps its row, with both addresses empty.
            if (!p.media.isEmpty()) {
                r.posterUrl = store_->feedMediaUrl(p.media.first(), true);
                r.videoUrl = store_->feedMediaUrl(p.media.first());
            }
            r.stayLine = feed::stayLine(p.at, p.expires, now);
            r.sharing = sharing(p.id);
            // Has to follow fillPostRow, which writes the share count into the same label.
            if (r.sharing) r.shareLabel = QStringLiteral("…");
            rows.append(r);
        }
        // Until the first load has finished the page says "loading", so an empty list is not taken
        // for a feed without posts.
        if (store_->videoPostsLoaded) shows = rows.isEmpty() ? QStringLiteral("empty") : QStringLiteral("pages");
    }
    forgetGoneShares();
    // The rows are in place before the signal, so whoever reads "pages" on it finds them in the
    // model.
    model_.setRows(rows);
    shows_ = shows;
    emit shownChanged();
}

void VideoFeedScreenState::turnTo(int index)
{
    // A repeated index ends here, so settling on the same page asks for nothing again.
    if (index == index_ || index < 0) return;
    index_ = index;
    emit shownChanged();
    if (store_ && feed::wantsOlder(index, int(store_->videoPosts.size()), store_->videoPostsMore))
        store_->loadFeed(true, true); // joins a load under way
}

} // namespace quel
