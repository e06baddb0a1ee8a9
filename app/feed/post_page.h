#pragma once
// What the feed's two pages (the photo feed and the video feed) share: the store
// and navigator they are given, whether their tab is shown, the pull-down
// refresh, and what a post of their list offers (like, comments, menu, author,
// share). Each page keeps its own rows and says which of the store's lists it
// shows and how it asks for the newest page of it.
#include "core/feed.h"
#include "core/shared_task.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

// A count's label: the number from 1 on, else the word.
QString countLabel(qint64 count, const QString &word);

// Fills what every post row shows of its post: author, words and the counts.
template <typename Row> void fillPostRow(Row &r, const FeedPost &post)
{
    r.id = post.id;
    r.authorId = post.authorId;
    r.authorName = post.authorName;
    r.authorPhoto = post.authorPhoto.value_or(QString());
    r.mine = post.mine;
    r.text = post.text;
    r.likeLabel = countLabel(post.likes, QStringLiteral("Like"));
    r.liked = post.liked;
    r.commentLabel = countLabel(post.comments, QStringLiteral("Comment"));
    r.shareLabel = countLabel(post.shares, QStringLiteral("Share"));
}

class PostPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY storeChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    ~PostPageState() override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    bool active() const { return active_; }
    void setActive(bool on);
    bool refreshing() const { return refreshing_; }

    // Pulled down: the newest page, with the refresh sign until it has loaded.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void like(const QString &postId);
    // The post's menu (from `context`, its button), comments, author and sharing.
    Q_INVOKABLE void menu(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void comments(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void share(const QString &postId, QQuickItem *context);
    Q_INVOKABLE void author(const QString &postId, QQuickItem *context);

signals:
    void storeChanged();
    void activeChanged();
    void refreshingChanged();

protected:
    explicit PostPageState(QObject *parent);

    // The store's list this page shows (store_ is set).
    virtual const QList<FeedPost> &posts() const = 0;
    // The newest page of that list.
    virtual SharedTask<void> loadNewest() = 0;
    // A store was given: what the page asks for first (the rows are built after).
    virtual void storeGiven() = 0;
    // The tab was shown (`on`) or hidden.
    virtual void shownNow(bool on) = 0;
    virtual void rebuild() = 0;

    const FeedPost *postOf(const QString &id) const;
    bool sharing(const QString &postId) const { return sharing_.contains(postId); }
    // A post gone from the list is no longer being shared, should it come back.
    void forgetGoneShares();

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    bool active_ = false;
    // The store changed while the tab was hidden.
    bool dirty_ = true;

private:
    void changed();
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> runShare(QString postId, QPointer<QQuickItem> context);

    QMetaObject::Connection storeLink_;
    bool refreshing_ = false;
    QSet<QString> sharing_;
};

} // namespace quel
