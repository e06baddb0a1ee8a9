// The store's feed operations: the photo and video feeds with paging, likes,
// shares, reports, comments, uploads and new posts.
#include "core/json_read.h"
#include "core/store.h"

#include <QPointer>
#include <QSet>

namespace quel {

namespace {

const QString kUploadFailed = QStringLiteral("The file could not be put up. Please try again.");

// The id is escaped here, but rest is appended as it stands, so a caller that puts an id into it
// must escape it first, as deleteComment does.
QString postPath(const QString &postId, const QString &rest = {})
{
    return QStringLiteral("/api/cv/feed/") + seg(postId) + rest;
}

// Throws BadRecord if the list of posts cannot be read, and does so before writing to more, so the
// caller can leave its own state untouched until this returns.
QList<FeedPost> postsOf(const QJsonValue &answer, bool *more)
{
    json::Reader r(answer.toObject());
    const QJsonArray entries = r.list("posts");
    if (!r.ok()) throw BadRecord();
    QList<FeedPost> posts;
    // One post the client cannot read is left out; the rest of the page shows.
    for (const QJsonObject &o : json::objectsOf(entries))
        if (const auto post = FeedPost::fromJson(o)) posts.append(*post);
    *more = r.isTrue("more");
    return posts;
}

// Its own inverse, which likePost relies on to undo a like: 4 likes not mine become 5 with mine,
// and a second call gives 4 again.
void flipLike(FeedPost &p)
{
    p.liked = !p.liked;
    p.likes += p.liked ? 1 : -1;
}

} // namespace

// The id does not tell which feed a post is in, so both lists are searched. The callback gets the
// stored post itself and changes it in place; an unknown id changes nothing.
void QuelStore::forEachPost(const QString &postId, const std::function<void(FeedPost &)> &change)
{
    for (FeedPost &p : photoPosts)
        if (p.id == postId) change(p);
    for (FeedPost &p : videoPosts)
        if (p.id == postId) change(p);
}

SharedTask<void> QuelStore::loadFeed(bool older, bool videos)
{
    // Photos and videos have a slot each, so they can load side by side, while calls for the same
    // feed share one running load. The older flag is not compared: a call for older posts joins a
    // first-page load already under way. A load from another gen is not shared.
    std::optional<SharedTask<void>> &slot = videos ? videoPostsLoad : photoPostsLoad;
    qint64 &slotGen = videos ? videoPostsLoadGen : photoPostsLoadGen;
    if (slot && !slot->done() && slotGen == gen) return *slot;
    slotGen = gen;
    slot.emplace(loadFeedNow(older, videos));
    return *slot;
}

QCoro::Task<void> QuelStore::loadFeedNow(bool older, bool videos)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    QString path = QStringLiteral("/api/cv/feed?kind=") + (videos ? QStringLiteral("video") : QStringLiteral("photo"));
    {
        // The reference into the store ends with this block, before the wait; the list is looked
        // up again through self afterwards.
        const QList<FeedPost> &list = videos ? videoPosts : photoPosts;
        // The last post's id is the paging mark. With an empty list there is no mark, and the
        // request is the same as for the first page.
        if (older && !list.isEmpty()) path += QStringLiteral("&before=") + qv(list.last().id);
    }
    try {
        const QJsonValue answer = co_await api->req(QStringLiteral("GET"), path);
        if (!self || self->gen != run) co_return;
        bool more = false;
        // Read in full before any list is touched: if this throws, the posts on screen stay.
        const QList<FeedPost> read = postsOf(answer, &more);
        QList<FeedPost> &list = videos ? self->videoPosts : self->photoPosts;
        if (older) {
            // The ids of the new page join the set as well, so repeats within the page are dropped
            // too: 9, 8, 7 plus a page of 7, 6, 6 gives 9, 8, 7, 6.
            QSet<QString> known;
            for (const FeedPost &p : list) known.insert(p.id);
            for (const FeedPost &p : read) {
                if (known.contains(p.id)) continue;
                known.insert(p.id);
                list.append(p);
            }
        } else {
            // A load from the top replaces everything, including older pages fetched before.
            list = read;
        }
        (videos ? self->videoPostsMore : self->photoPostsMore) = more;
        (videos ? self->videoPostsLoaded : self->photoPostsLoaded) = true;
        self->notifyListeners();
    } catch (const ApiError &e) {
        if (!self) co_return;
        // Only a load of the current gen may sign the user out; a late refusal from an earlier one
        // must not end a newer session.
        if (self->gen == run && e.signedOut()) self->signedOut();
        bool &loaded = videos ? self->videoPostsLoaded : self->photoPostsLoaded;
        if (!loaded) {
            // The page shows its empty or error state instead of a spinner.
            loaded = true;
            self->notifyListeners();
        }
    } catch (...) {
        // An unreadable answer changes no list, but a first load still ends.
        if (!self || self->gen != run) co_return;
        bool &loaded = videos ? self->videoPostsLoaded : self->photoPostsLoaded;
        if (!loaded) {
            loaded = true;
            self->notifyListeners();
        }
    }
}

QCoro::Task<void> QuelStore::likePost(QString postId)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    // The like shows before the request leaves, so the answer below either confirms or corrects
    // it, and a failure turns it back.
    forEachPost(postId, flipLike);
    notifyListeners();
    bool failed = false;
    try {
        const QJsonValue answer = co_await api->req(QStringLiteral("POST"), postPath(postId, QStringLiteral("/like")), QJsonObject());
        if (!self || self->gen != run) co_return;
        if (answer.isObject()) {
            const json::Reader r(answer.toObject());
            const bool liked = r.isTrue("liked");
            const std::optional<qint64> likes = json::wholeOf(answer.toObject().value(QLatin1String("likes")));
            // The service's word replaces the guess, which also brings in likes other people gave
            // meanwhile. Without a whole number in the answer the guessed count stays.
            self->forEachPost(postId, [&](FeedPost &p) {
                p.liked = liked;
                if (likes) p.likes = *likes;
            });
            self->notifyListeners();
        }
    } catch (...) {
        failed = true;
    }
    if (failed && self && self->gen == run) {
        // The service did not take it: show the post as it was.
        self->forEachPost(postId, flipLike);
        self->notifyListeners();
    }
}

QCoro::Task<void> QuelStore::sharedPost(QString postId)
{
    // Nothing of the store is used after the wait, so neither a guarded pointer nor a gen check is
    // needed here.
    forEachPost(postId, [](FeedPost &p) { p.shares += 1; });
    notifyListeners();
    try {
        co_await api->req(QStringLiteral("POST"), postPath(postId, QStringLiteral("/share")), QJsonObject());
    } catch (...) {
        // The count stays: sharing already happened on this side.
    }
}

QCoro::Task<std::optional<QString>> QuelStore::reportPost(QString postId, QString reason)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    // The local change is part of the operation: if the request throws, the lines after it are
    // skipped, and the post leaves the lists only once the service has accepted the report.
    Operation op = [self, client, run, postId, reason]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("reason"), reason);
        co_await client->req(QStringLiteral("POST"), postPath(postId, QStringLiteral("/report")), body);
        // Returning early is no error: the report went through, just not for the lists now held.
        if (!self || self->gen != run) co_return;
        const auto same = [&](const FeedPost &p) { return p.id == postId; };
        self->photoPosts.removeIf(same);
        self->videoPosts.removeIf(same);
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

QCoro::Task<std::optional<QString>> QuelStore::deletePost(QString postId)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    // Follows the pattern of reportPost: the service first, then both lists, as the id does not
    // say which one holds the post.
    Operation op = [self, client, run, postId]() -> QCoro::Task<void> {
        co_await client->req(QStringLiteral("DELETE"), postPath(postId));
        if (!self || self->gen != run) co_return;
        const auto same = [&](const FeedPost &p) { return p.id == postId; };
        self->photoPosts.removeIf(same);
        self->videoPosts.removeIf(same);
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

QCoro::Task<QList<FeedComment>> QuelStore::feedComments(QString postId)
{
    const QJsonValue answer = co_await api->req(QStringLiteral("GET"), postPath(postId, QStringLiteral("/comments")));
    // Unlike the other operations here, this one throws to its caller, with no error text
    // returned. It is also stricter than postsOf: one unreadable comment fails the whole list.
    json::Reader r(answer.toObject());
    const QJsonArray entries = r.list("comments");
    if (!r.ok()) throw BadRecord();
    QList<FeedComment> out;
    for (const QJsonObject &o : json::objectsOf(entries)) {
        const auto c = FeedComment::fromJson(o);
        if (!c) throw BadRecord();
        out.append(*c);
    }
    co_return out;
}

QCoro::Task<QuelStore::CommentAdded> QuelStore::addComment(QString postId, QString text)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    std::optional<FeedComment> comment;
    // comment is captured by reference and lives in this coroutine's frame. That holds because the
    // operation is awaited below before the frame ends; it must not be started and left running.
    Operation op = [self, client, run, postId, text, &comment]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("text"), text);
        const QJsonValue answer = co_await client->req(QStringLiteral("POST"), postPath(postId, QStringLiteral("/comments")), body);
        const QJsonValue got = answer.toObject().value(QLatin1String("comment"));
        // An answer without a comment object still counts as success, and the caller gets neither
        // comment nor error. An object that cannot be read throws before the count is raised.
        if (got.isObject()) {
            comment = FeedComment::fromJson(got.toObject());
            if (!comment) throw BadRecord();
        }
        // The comment is already stored by now, so the caller receives it even when the store has
        // moved on and the count is left alone.
        if (!self || self->gen != run) co_return;
        self->forEachPost(postId, [](FeedPost &p) { p.comments += 1; });
        self->notifyListeners();
    };
    const std::optional<QString> error = co_await ask(std::move(op));
    if (error) comment.reset();
    co_return CommentAdded{comment, error};
}

QCoro::Task<std::optional<QString>> QuelStore::deleteComment(QString postId, QString commentId)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    Operation op = [self, client, run, postId, commentId]() -> QCoro::Task<void> {
        co_await client->req(QStringLiteral("DELETE"), postPath(postId, QStringLiteral("/comments/") + seg(commentId)));
        if (!self || self->gen != run) co_return;
        self->forEachPost(postId, [](FeedPost &p) {
            // The count is the client's own tally between loads and may already be 0, so it is
            // kept from going negative.
            if (p.comments > 0) p.comments -= 1;
        });
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

QCoro::Task<std::optional<QString>> QuelStore::createPost(QString text, QStringList mediaKeys)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    Operation op = [self, client, run, text, mediaKeys]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("text"), text);
        body.insert(QStringLiteral("media"), QJsonArray::fromStringList(mediaKeys));
        const QJsonValue answer = co_await client->req(QStringLiteral("POST"), QStringLiteral("/api/cv/feed"), body);
        std::optional<FeedPost> post;
        // An answer that is no object is accepted but adds nothing to the lists; the new post then
        // shows with the next load from the top.
        if (answer.isObject()) {
            post = FeedPost::fromJson(answer.toObject());
            if (!post) throw BadRecord();
        }
        if (!self || self->gen != run) co_return;
        // A new post goes to the front, the end where a load from the top begins; the end of the
        // list must stay the oldest, as loadFeedNow pages from there.
        if (post) (post->video() ? self->videoPosts : self->photoPosts).prepend(*post);
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

QCoro::Task<QString> QuelStore::uploadNow(QByteArray bytes, bool video)
{
    const QString path = QStringLiteral("/api/cv/feed/media?type=") + (video ? QStringLiteral("video") : QStringLiteral("photo"));
    const QString type = video ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg");
    // raw hands back the status instead of an error, so the rest of the method turns each outcome
    // into a key or an ApiError. No member is used after this wait.
    const Api::RawResult res = co_await api->raw(path, bytes, type);
    if (res.status == 401) throw ApiError(401, QStringLiteral("Please sign in again."));
    if (res.status == 200 && res.data.isObject()) {
        // An answer without a key is no upload: a post must never point at "null".
        const std::optional<QString> key = json::textOf(res.data.toObject().value(QLatin1String("key")));
        if (key && !key->isEmpty()) co_return *key;
        throw ApiError(res.status, kUploadFailed, res.data);
    }
    // The service's own words win over the general text: a 413 with an error of "Too large" is
    // thrown with that message. A 200 whose data is no object ends up here as well.
    QString message = kUploadFailed;
    if (res.data.isObject()) {
        if (const auto said = json::textOf(res.data.toObject().value(QLatin1String("error")))) message = *said;
    }
    throw ApiError(res.status, message, res.data);
}

QCoro::Task<QuelStore::Upload> QuelStore::uploadFeedFile(QByteArray bytes, bool video)
{
    QPointer<QuelStore> self(this);
    std::optional<QString> key;
    // key is captured by reference, which is sound only because the operation is awaited in this
    // method.
    Operation op = [self, bytes, video, &key]() -> QCoro::Task<void> {
        if (!self) co_return;
        const QString got = co_await self->uploadNow(bytes, video);
        key = got;
    };
    const std::optional<QString> error = co_await ask(std::move(op));
    if (error) key.reset();
    co_return Upload{error, key};
}

QCoro::Task<QuelStore::Poster> QuelStore::ilsenaPoster(QString about, qint64 style)
{
    Api *client = api;
    Poster poster;
    poster.style = style;
    // The operation fills poster, a local of this coroutine, through a reference, so it has to end
    // before this method does.
    Operation op = [client, about, style, &poster]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("about"), about);
        body.insert(QStringLiteral("style"), style);
        const QJsonValue answer = co_await client->req(QStringLiteral("POST"), QStringLiteral("/api/cv/feed/ilsena"), body);
        // No object means success without a key, so callers must test the key as well as the
        // error.
        if (!answer.isObject()) co_return;
        const json::Reader r(answer.toObject());
        // A poster without a key has nothing to show.
        poster.key = json::textOf(answer.toObject().value(QLatin1String("key")));
        poster.caption = r.text("caption");
        poster.style = r.integerOr("style", style);
    };
    poster.error = co_await ask(std::move(op));
    // On failure whatever the operation had filled in is cleared again, and the style returns to
    // the one asked for.
    if (poster.error) {
        poster.key.reset();
        poster.caption.clear();
        poster.style = style;
    }
    co_return poster;
}

QString QuelStore::feedMediaUrl(const FeedMedia &media, bool poster) const
{
    // The still picture shares the file's key and differs by its ending: key abc gives abc for the
    // file and abc.jpg for the poster.
    return api->base() + QStringLiteral("/api/cv/feed/media/") + seg(media.key)
        + (poster ? QStringLiteral(".jpg") : QString());
}

} // namespace quel
