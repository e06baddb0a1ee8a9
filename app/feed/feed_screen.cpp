#include "feed/feed_screen.h"

#include "core/store.h"
#include "feed/feed_rules.h"
#include "feed/post_actions.h"
#include "ui/navigator.h"

namespace quel {

QString countLabel(qint64 count, const QString &word)
{
    return count >= 1 ? QString::number(count) : word;
}

PostRow postRowOf(const QuelStore &store, const FeedPost &post, qint64 now)
{
    PostRow r;
    r.id = post.id;
    r.authorId = post.authorId;
    r.authorName = post.authorName;
    r.authorPhoto = post.authorPhoto.value_or(QString());
    r.ageLine = feed::ago(post.at, now, QTimeZone::systemTimeZone()) + feed::expiryNote(post.expires, now);
    r.text = post.text;
    r.video = post.video();
    for (const FeedMedia &m : post.media)
        r.media.append(QVariantMap{{QStringLiteral("url"), store.feedMediaUrl(m)},
                                   {QStringLiteral("poster"), store.feedMediaUrl(m, true)},
                                   {QStringLiteral("w"), m.w},
                                   {QStringLiteral("h"), m.h},
                                   {QStringLiteral("video"), m.video()}});
    if (!post.media.isEmpty()) {
        const FeedMedia &first = post.media.first();
        r.ratio = r.video ? feed::videoRatio(first.w, first.h) : feed::photoRatio(first.w, first.h);
    }
    r.likeLabel = countLabel(post.likes, QStringLiteral("Like"));
    r.liked = post.liked;
    r.commentLabel = countLabel(post.comments, QStringLiteral("Comment"));
    r.shareLabel = countLabel(post.shares, QStringLiteral("Share"));
    r.mine = post.mine;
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
    return {{IdRole, "postId"},           {AuthorIdRole, "authorId"},         {AuthorNameRole, "authorName"},
            {AuthorPhotoRole, "authorPhoto"}, {AgeLineRole, "ageLine"},       {TextRole, "postText"},
            {VideoRole, "video"},         {MediaRole, "media"},               {RatioRole, "ratio"},
            {LikeLabelRole, "likeLabel"}, {LikedRole, "liked"},               {CommentLabelRole, "commentLabel"},
            {ShareLabelRole, "shareLabel"}, {MineRole, "mine"},               {PageRole, "page"},
            {ExpandedRole, "expanded"},   {SharingRole, "sharing"},           {VideoOnRole, "videoOn"}};
}

// ---- the page

FeedScreenState::FeedScreenState(QObject *parent) : QObject(parent) {}

FeedScreenState::~FeedScreenState() = default;

QObject *FeedScreenState::storeObject() const { return store_; }

void FeedScreenState::setStore(QObject *store)
{
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    disconnect(storeLink_);
    store_ = s;
    emit storeChanged();
    if (!store_) return;
    storeLink_ = connect(store_, &QuelStore::changed, this, &FeedScreenState::changed);
    // Made, also while the tab is hidden: the first page when none has loaded yet.
    if (!store_->photoPostsLoaded) store_->loadFeed();
    rebuild();
}

QObject *FeedScreenState::navigatorObject() const { return navigator_; }

void FeedScreenState::setNavigator(QObject *navigator)
{
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit storeChanged();
}

void FeedScreenState::setActive(bool on)
{
    if (on == active_) return;
    active_ = on;
    emit activeChanged();
    if (!on) {
        // The playing video stops, and stays off when the tab comes back.
        if (!activeId_.isEmpty()) {
            activeId_.clear();
            rebuild();
        }
        return;
    }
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

void FeedScreenState::changed()
{
    // While the tab is hidden nothing is drawn; the page catches up when shown.
    if (active_) rebuild();
    else dirty_ = true;
}

const FeedPost *FeedScreenState::postOf(const QString &id) const
{
    if (!store_) return nullptr;
    for (const FeedPost &p : store_->photoPosts)
        if (p.id == id) return &p;
    return nullptr;
}

void FeedScreenState::rebuild()
{
    dirty_ = false;
    QList<PostRow> rows;
    QString footer = QStringLiteral("spinner");
    if (store_) {
        const qint64 now = store_->clock->nowMs();
        QHash<QString, CardState> kept;
        rows.reserve(store_->photoPosts.size());
        for (const FeedPost &p : store_->photoPosts) {
            PostRow r = postRowOf(*store_, p, now);
            const CardState card = cards_.value(p.id);
            r.page = std::clamp(card.page, 0, std::max(0, int(r.media.size()) - 1));
            r.expanded = card.expanded;
            r.sharing = card.sharing;
            r.videoOn = !activeId_.isEmpty() && activeId_ == p.id;
            if (cards_.contains(p.id)) kept.insert(p.id, card);
            rows.append(r);
        }
        cards_ = kept;
        if (!store_->photoPostsLoaded) footer = QStringLiteral("spinner");
        else if (rows.isEmpty()) footer = QStringLiteral("empty");
        else footer = store_->photoPostsMore ? QStringLiteral("spinner") : QStringLiteral("gap");
    }
    model_.setRows(rows);
    footer_ = footer;
    emit shownChanged();
}

void FeedScreenState::scrolled(double offset, double maxExtent)
{
    if (!store_ || !store_->photoPostsMore) return;
    // Called many times near the end: the store joins them to one load.
    if (offset > maxExtent - kOlderWithin) store_->loadFeed(true);
}

void FeedScreenState::refresh() { runRefresh(); }

QCoro::Task<void> FeedScreenState::runRefresh()
{
    QPointer<FeedScreenState> self(this);
    if (!store_ || refreshing_) co_return;
    refreshing_ = true;
    emit refreshingChanged();
    const SharedTask<void> load = store_->loadFeed();
    co_await load;
    if (!self) co_return;
    self->refreshing_ = false;
    emit self->refreshingChanged();
}

void FeedScreenState::setVideo(const QString &postId, bool on)
{
    activeId_ = on ? postId : QString();
    rebuild();
}

void FeedScreenState::turnPage(const QString &postId, int page)
{
    if (cards_.value(postId).page == page && cards_.contains(postId)) return;
    cards_[postId].page = page;
    rebuild();
}

void FeedScreenState::toggleText(const QString &postId)
{
    cards_[postId].expanded = !cards_.value(postId).expanded;
    rebuild();
}

void FeedScreenState::like(const QString &postId)
{
    if (!store_ || !postOf(postId)) return;
    store_->likePost(postId);
}

void FeedScreenState::menu(const QString &postId, QQuickItem *anchor)
{
    if (const FeedPost *p = postOf(postId)) feed::postMenu(anchor, store_, navigator_, *p);
}

void FeedScreenState::comments(const QString &postId, QQuickItem *context)
{
    if (const FeedPost *p = postOf(postId)) feed::showComments(context, store_, *p);
}

void FeedScreenState::author(const QString &postId, QQuickItem *context)
{
    if (const FeedPost *p = postOf(postId))
        feed::showAuthor(context, store_, navigator_, p->authorId, p->mine, p->authorName, p->authorPhoto.value_or(QString()));
}

void FeedScreenState::share(const QString &postId, QQuickItem *context)
{
    if (!postOf(postId) || cards_.value(postId).sharing) return;
    runShare(postId, context);
}

QCoro::Task<void> FeedScreenState::runShare(QString postId, QPointer<QQuickItem> context)
{
    QPointer<FeedScreenState> self(this);
    const FeedPost post = *postOf(postId);
    cards_[postId].sharing = true;
    rebuild();
    co_await feed::sharePost(context, store_, navigator_, post);
    if (!self) co_return;
    if (self->cards_.contains(postId)) self->cards_[postId].sharing = false;
    self->rebuild();
}

} // namespace quel
