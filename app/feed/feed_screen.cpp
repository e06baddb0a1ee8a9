/*
 * Turns the store's photo posts into the rows and footer that the feed page shows. User actions
 * change only cards_ or activeId_ and then call rebuild, which makes all rows afresh from the
 * store and hands them to the model. Loading is left to the store: the first page when the store
 * is given, the newest on each showing, an older one near the list's end.
 */
#include "feed/feed_screen.h"

#include "core/store.h"
#include "feed/feed_rules.h"

namespace quel {

PostRow postRowOf(const QuelStore &store, const FeedPost &post, qint64 now, const QTimeZone &zone)
{
    PostRow r;
    fillPostRow(r, post);
    r.ageLine = feed::ago(post.at, now, zone) + feed::expiryNote(post.expires, now);
    r.video = post.video();
    for (const FeedMedia &m : post.media)
        r.media.append(QVariantMap{{QStringLiteral("url"), store.feedMediaUrl(m)},
                                   {QStringLiteral("poster"), store.feedMediaUrl(m, true)},
                                   {QStringLiteral("w"), m.w},
                                   {QStringLiteral("h"), m.h},
                                   {QStringLiteral("video"), m.video()}});
    // The first item alone sets the shape for the whole pager; a post without media keeps the
    // default ratio of 1.
    if (!post.media.isEmpty()) {
        const FeedMedia &first = post.media.first();
        r.ratio = r.video ? feed::videoRatio(first.w, first.h) : feed::photoRatio(first.w, first.h);
    }
    return r;
}

// ---- the model

QVariant FeedPostModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const PostRow &r = rows_.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case AuthorIdRole: return r.authorId;
    case AuthorNameRole: return r.authorName;
    case AuthorPhotoRole: return r.authorPhoto;
    case AgeLineRole: return r.ageLine;
    case TextRole: return r.text;
    case VideoRole: return r.video;
    case MediaRole: return r.media;
    case RatioRole: return r.ratio;
    case LikeLabelRole: return r.likeLabel;
    case LikedRole: return r.liked;
    case CommentLabelRole: return r.commentLabel;
    // The label gives way to an ellipsis while a share is under way.
    case ShareLabelRole: return r.sharing ? QStringLiteral("…") : r.shareLabel;
    case MineRole: return r.mine;
    case PageRole: return r.page;
    case ExpandedRole: return r.expanded;
    case SharingRole: return r.sharing;
    case VideoOnRole: return r.videoOn;
    default: return {};
    }
}

QHash<int, QByteArray> FeedPostModel::roleNames() const
{
    // Delegates read the rows by these names, so a name changed here must change in QML too.
    return {{IdRole, "postId"},           {AuthorIdRole, "authorId"},         {AuthorNameRole, "authorName"},
            {AuthorPhotoRole, "authorPhoto"}, {AgeLineRole, "ageLine"},       {TextRole, "postText"},
            {VideoRole, "video"},         {MediaRole, "media"},               {RatioRole, "ratio"},
            {LikeLabelRole, "likeLabel"}, {LikedRole, "liked"},               {CommentLabelRole, "commentLabel"},
            {ShareLabelRole, "shareLabel"}, {MineRole, "mine"},               {PageRole, "page"},
            {ExpandedRole, "expanded"},   {SharingRole, "sharing"},           {VideoOnRole, "videoOn"}};
}

// ---- the page

FeedScreenState::FeedScreenState(QObject *parent) : PostPageState(parent) {}

FeedScreenState::~FeedScreenState() = default;

// Reads through store_ without a test, so a store must be given before this is called.
const QList<FeedPost> &FeedScreenState::posts() const { return store_->photoPosts; }

SharedTask<void> FeedScreenState::loadNewest() { return store_->loadFeed(); }

void FeedScreenState::storeGiven()
{
    // Made, also while the tab is hidden: the first page when none has loaded yet.
    if (!store_->photoPostsLoaded) store_->loadFeed();
}

void FeedScreenState::shownNow(bool on)
{
    if (!on) {
        // The playing video stops, and stays off when the tab comes back.
        if (!activeId_.isEmpty()) {
            activeId_.clear();
            rebuild();
        }
        return;
    }
    // A rebuild still owed is made before the load is asked for, so the page shows the posts
    // already in the store while newer ones are fetched.
    if (dirty_) rebuild();
    // The newest page, every time the tab is shown.
    if (store_) store_->loadFeed();
}

QString FeedScreenState::userId() const { return store_ ? store_->userId : QString(); }

QString FeedScreenState::userName() const
{
    if (!store_) return {};
    return store_->name.value_or(store_->displayName);
}

QString FeedScreenState::userPhoto() const { return store_ ? store_->photo.value_or(QString()) : QString(); }

// Rebuilds everything shown in one pass: each post's row is joined with its card state, its
// sharing flag and the active video. Without a store the list is empty and the footer is the
// spinner.
void FeedScreenState::rebuild()
{
    dirty_ = false;
    QList<PostRow> rows;
    QString footer = QStringLiteral("spinner");
    if (store_) {
        const qint64 now = store_->clock->nowMs();
        // Looked up once: the system's zone reads the disk each time it is asked for.
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // Collects the state of posts still in the store; replacing cards_ with it afterwards
        // forgets the others, so the map does not grow with posts that have gone.
        QHash<QString, CardState> kept;
        rows.reserve(store_->photoPosts.size());
        for (const FeedPost &p : store_->photoPosts) {
            PostRow r = postRowOf(*store_, p, now, zone);
            const CardState card = cards_.value(p.id);
            // A kept page may lie past the end once a post has fewer photos: page 3 of a post now
            // holding 2 shows page 1, and a post without media shows 0.
            r.page = std::clamp(card.page, 0, std::max(0, int(r.media.size()) - 1));
            r.expanded = card.expanded;
            r.sharing = sharing(p.id);
            r.videoOn = !activeId_.isEmpty() && activeId_ == p.id;
            if (cards_.contains(p.id)) kept.insert(p.id, card);
            rows.append(r);
        }
        cards_ = kept;
        // An empty list counts as "empty" only after a load; before that it may just not have
        // arrived.
        if (!store_->photoPostsLoaded) footer = QStringLiteral("spinner");
        else if (rows.isEmpty()) footer = QStringLiteral("empty");
        else footer = store_->photoPostsMore ? QStringLiteral("spinner") : QStringLiteral("gap");
    }
    forgetGoneShares();
    model_.setRows(rows);
    footer_ = footer;
    // Emitted last, so handlers read the new rows and footer together.
    emit shownChanged();
}

void FeedScreenState::scrolled(double offset, double maxExtent)
{
    // With a maxExtent of 2000, offsets above 1400 ask for the older page. A list too short to
    // scroll asks as well, since 0 lies above -600.
    if (!store_ || !store_->photoPostsMore) return;
    // Called many times near the end: the store joins them to one load.
    if (offset > maxExtent - kOlderWithin) store_->loadFeed(true);
}

void FeedScreenState::setVideo(const QString &postId, bool on)
{
    // Only one id is held, so turning one post's video on turns the former one off in the same
    // rebuild.
    activeId_ = on ? postId : QString();
    rebuild();
}

void FeedScreenState::turnPage(const QString &postId, int page)
{
    // Skips a needless rebuild. A post without an entry also reads as page 0, so contains is
    // needed to tell it from one kept at page 0.
    if (cards_.value(postId).page == page && cards_.contains(postId)) return;
    cards_[postId].page = page;
    rebuild();
}

void FeedScreenState::toggleText(const QString &postId)
{
    // A post without an entry counts as folded, so its first toggle opens it.
    cards_[postId].expanded = !cards_.value(postId).expanded;
    rebuild();
}

} // namespace quel
