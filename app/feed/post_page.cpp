/*
 * Holds the state common to a page of posts: the store and navigator it works with, whether it is
 * shown, and which posts are being shared. Store changes lead to rebuild() while the page is
 * active and only mark it dirty while it is hidden. The row actions look the post up by id and
 * hand a copy to the flows of post_actions; an id no longer in the list does nothing.
 */
#include "feed/post_page.h"

#include "core/store.h"
#include "feed/post_actions.h"
#include "ui/navigator.h"

namespace quel {

// Zero and below show the word: 0 with "Like" gives "Like", 1 gives "1".
QString countLabel(qint64 count, const QString &word)
{
    return count >= 1 ? QString::number(count) : word;
}

PostPageState::PostPageState(QObject *parent) : QObject(parent) {}

PostPageState::~PostPageState() = default;

QObject *PostPageState::storeObject() const { return store_; }

void PostPageState::setStore(QObject *store)
{
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    // The old store's link is cut first, so its changes no longer reach this page.
    disconnect(storeLink_);
    store_ = s;
    emit storeChanged();
    if (!store_) return;
    storeLink_ = connect(store_, &QuelStore::changed, this, &PostPageState::changed);
    storeGiven();
    rebuild();
}

QObject *PostPageState::navigatorObject() const { return navigator_; }

void PostPageState::setNavigator(QObject *navigator)
{
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit storeChanged();
}

void PostPageState::setActive(bool on)
{
    if (on == active_) return;
    active_ = on;
    emit activeChanged();
    shownNow(on);
}

void PostPageState::changed()
{
    // While the tab is hidden nothing is drawn; the page catches up when shown.
    if (active_) rebuild();
    else dirty_ = true;
}

// The pointer leads into the page's list, so use it at once and do not keep it across a wait.
const FeedPost *PostPageState::postOf(const QString &id) const
{
    if (!store_) return nullptr;
    for (const FeedPost &p : posts())
        if (p.id == id) return &p;
    return nullptr;
}

// Keeps only ids still in the list; without a store all are dropped.
void PostPageState::forgetGoneShares()
{
    if (sharing_.isEmpty()) return;
    QSet<QString> kept;
    if (store_)
        for (const FeedPost &p : posts())
            if (sharing_.contains(p.id)) kept.insert(p.id);
    sharing_ = kept;
}

void PostPageState::refresh() { runRefresh(); }

QCoro::Task<void> PostPageState::runRefresh()
{
    QPointer<PostPageState> self(this);
    if (!store_ || refreshing_) co_return;
    refreshing_ = true;
    emit refreshingChanged();
    const SharedTask<void> load = loadNewest();
    co_await load;
    if (!self) co_return;
    self->refreshing_ = false;
    emit self->refreshingChanged();
}

void PostPageState::like(const QString &postId)
{
    if (store_ && postOf(postId)) store_->likePost(postId);
}

void PostPageState::menu(const QString &postId, QQuickItem *context)
{
    if (const FeedPost *p = postOf(postId)) feed::postMenu(context, store_, navigator_, *p);
}

void PostPageState::comments(const QString &postId, QQuickItem *context)
{
    if (const FeedPost *p = postOf(postId)) feed::showComments(context, store_, *p);
}

void PostPageState::author(const QString &postId, QQuickItem *context)
{
    if (const FeedPost *p = postOf(postId))
        feed::showAuthor(context, store_, navigator_, p->authorId, p->mine, p->authorName, p->authorPhoto.value_or(QString()));
}

void PostPageState::share(const QString &postId, QQuickItem *context)
{
    if (!postOf(postId) || sharing(postId)) return;
    runShare(postId, context);
}

QCoro::Task<void> PostPageState::runShare(QString postId, QPointer<QQuickItem> context)
{
    QPointer<PostPageState> self(this);
    // share() has just found this post, so the pointer is not null. The copy is needed because the
    // list may change during the wait.
    const FeedPost post = *postOf(postId);
    // Marked before the wait, so share() refuses a second press until the flow ends.
    sharing_.insert(postId);
    rebuild();
    co_await feed::sharePost(context, store_, navigator_, post);
    if (!self) co_return;
    self->sharing_.remove(postId);
    self->rebuild();
}

} // namespace quel
