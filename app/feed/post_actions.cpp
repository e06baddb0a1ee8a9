/*
 * Runs the flows behind a post's menu, sharing, author and comments as coroutines that wait for a
 * dialog or the store and then go on. Screen, store and navigator come in as QPointers and are
 * tested again after a wait, since they may be gone by then; the post comes in by value, so a feed
 * reload meanwhile cannot change it. Store calls such as deletePost hand back an optional error
 * text, and no text means success. The comments and author sheets keep their own QObject state:
 * CommentsSheetState turns its comment list into model rows through show(), and AuthorSheetState
 * gives a chat id as the dialog's answer, which showAuthor then opens.
 */
#include "feed/post_actions.h"

#include "core/api.h"
#include "core/chat.h"
#include "core/private_dir.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "feed/feed_picture.h"
#include "feed/feed_rules.h"
#include "feed/share_out.h"
#include "photo/photo.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QRegularExpression>

namespace quel {

namespace feed {

namespace {

// fromRgba reads the number as 0xAARRGGBB, so the leading FF makes the colour fully opaque.
const QColor kAmber = QColor::fromRgba(0xFFF59E0B);
const QColor kSky = QColor::fromRgba(0xFF0EA5E9);

// The QPointer turns null when the item is destroyed, and window() is null once the item has left
// its scene, so both ways of losing the screen give false. Ask again after each co_await, because
// the user can leave while a flow waits.
bool stillShown(const QPointer<QQuickItem> &context) { return context && context->window(); }

// The bytes of a media item of a post, fetched with the sign-in cookie.
QCoro::Task<std::optional<QByteArray>> mediaBytes(QPointer<QuelStore> store, FeedMedia media)
{
    // A thrown fetch error becomes nullopt here, the same answer as a missing store or an empty
    // path, so callers have a single failure case to handle and no exception ends their flow.
    try {
        if (!store) co_return std::nullopt;
        const QString path = servicePath(*store, store->feedMediaUrl(media));
        if (path.isEmpty()) co_return std::nullopt;
        Api *api = store->api;
        QByteArray bytes = co_await api->bytes(path);
        co_return bytes;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Runs `action` once, from QML, when the chat page has opened.
class OpenAction : public QObject {
    Q_OBJECT
public:
    explicit OpenAction(std::function<void()> action) : action_(std::move(action)) {}
    Q_INVOKABLE void run() {
        // The function is moved out and action_ cleared before the call, so a second call, even
        // one made from inside the action, finds nothing to run. deleteLater rather than delete,
        // because this object's own method is still running.
        if (!action_) return;
        auto action = std::move(action_);
        action_ = nullptr;
        action();
        deleteLater();
    }

private:
    std::function<void()> action_;
};

} // namespace

const QList<ReportReason> &reportReasons()
{
    static const QList<ReportReason> reasons{
        {QStringLiteral("spam"), QStringLiteral("Spam or advertising")},
        {QStringLiteral("abuse"), QStringLiteral("Abuse or hate")},
        {QStringLiteral("fraud"), QStringLiteral("Fraud or cheating")},
        {QStringLiteral("adult"), QStringLiteral("Adult or indecent")},
        {QStringLiteral("other"), QStringLiteral("Something else")},
    };
    return reasons;
}

// The first string of each entry is the key that postMenu compares with the choice, so a key
// changed here must be changed there too.
QList<GlassItem> postMenuItems(const FeedPost &post)
{
    QList<GlassItem> items;
    if (post.mine) {
        items.append({QStringLiteral("delete"), QStringLiteral("Delete post"), QStringLiteral("line:bin"), kDanger});
    } else {
        items.append({QStringLiteral("report"), QStringLiteral("Report post"), QStringLiteral("line:warn"), kAmber});
        items.append({QStringLiteral("block"), QStringLiteral("Block ") + capital(post.authorName),
                      QStringLiteral("line:block"), kDanger});
    }
    items.append({QStringLiteral("rules"), QStringLiteral("Community rules"), QStringLiteral("line:shield"), kSky});
    return items;
}

// A text "Hello" by "anna" gives "Hello", a blank line and "— Anna on Quelmo". A post without text
// gives the last line alone, with no blank line before it, because join puts the gap only between
// parts.
QString wordsOf(const FeedPost &post)
{
    QStringList parts;
    if (!post.text.isEmpty()) parts << post.text;
    parts << QStringLiteral("— ") + capital(post.authorName) + QStringLiteral(" on Quelmo");
    return parts.join(QStringLiteral("\n\n"));
}

QString chatTitle(const Chat &chat)
{
    const QString title = capital(chat.title);
    return title.isEmpty() ? QStringLiteral("Chat") : title;
}

QList<Chat> shareTargets(const QuelStore &store) { return store.forwardable(); }

bool canDeleteComment(bool commentMine, bool postMine) { return commentMine || postMine; }

QString rulesKey(const QString &userId) { return QStringLiteral("commrules:") + userId; }

// Returned by reference so that the app can assign its function to the one static hook. Until then
// the hook is empty, and calling an empty std::function throws, so test it first as postMenu does.
BlockPerson &blockPersonHook()
{
    static BlockPerson hook;
    return hook;
}

// ---- the post menu

QCoro::Task<void> postMenu(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                           FeedPost post)
{
    if (!stillShown(context)) co_return;
    const std::optional<QString> chosen = co_await glassMenu(context, postMenuItems(post));
    if (!chosen || !stillShown(context) || !store) co_return;
    if (*chosen == QLatin1String("delete")) {
        const bool sure = co_await confirmIt(context, QStringLiteral("Delete this post?"),
                                             QStringLiteral("It goes away for everybody."), QStringLiteral("Delete"));
        // Once the user has confirmed, the deletion needs only the store. It goes ahead even when
        // the screen has closed meanwhile, and just the error notice depends on the screen.
        if (!sure || !store) co_return;
        const std::optional<QString> error = co_await store->deletePost(post.id);
        if (error && stillShown(context)) toast(context, *error);
    } else if (*chosen == QLatin1String("report")) {
        co_await reportPost(context, store, post);
    } else if (*chosen == QLatin1String("block")) {
        if (blockPersonHook()) co_await blockPersonHook()(context, store, post.authorId, post.authorName, true);
        // Whatever was chosen there, both feeds' first pages again, so the
        // author's posts leave the lists.
        if (store) {
            store->loadFeed();
            store->loadFeed(false, true);
        }
    } else if (*chosen == QLatin1String("rules")) {
        co_await agreeToRules(context, store, true);
    }
}

QCoro::Task<void> reportPost(QPointer<QQuickItem> context, QPointer<QuelStore> store, FeedPost post)
{
    if (!stillShown(context)) co_return;
    // The first row is only a heading and has no value. The rows after it carry the reason's key
    // as their value, and that key, not the label, is what goes to the store.
    QVariantList rows{QVariantMap{{QStringLiteral("heading"), QStringLiteral("Why are you reporting this post?")}}};
    for (const ReportReason &r : reportReasons())
        rows << QVariantMap{{QStringLiteral("value"), r.key}, {QStringLiteral("label"), r.label}};
    const std::optional<QString> key = co_await sheetMenu(context, rows);
    if (!key || !stillShown(context) || !store) co_return;
    const std::optional<QString> error = co_await store->reportPost(post.id, *key);
    if (!stillShown(context)) co_return;
    // With no error text the call succeeded, so value_or picks the thanks; otherwise the error
    // itself is shown.
    toast(context, error.value_or(QStringLiteral("Reported. Thank you.")));
}

// ---- sharing

QCoro::Task<void> sharePost(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                            FeedPost post)
{
    if (!stillShown(context)) co_return;
    const QVariantList rows{
        QVariantMap{{QStringLiteral("value"), QStringLiteral("out")}, {QStringLiteral("label"), QStringLiteral("Share to other apps")},
                    {QStringLiteral("icon"), QStringLiteral("open")}},
        QVariantMap{{QStringLiteral("value"), QStringLiteral("chat")}, {QStringLiteral("label"), QStringLiteral("Send in a chat")},
                    {QStringLiteral("icon"), QStringLiteral("chat")}},
    };
    const std::optional<QString> choice = co_await sheetMenu(context, rows);
    if (!choice || !stillShown(context)) co_return;
    if (*choice == QLatin1String("out")) co_await shareOut(context, store, post);
    else if (*choice == QLatin1String("chat")) co_await shareInChat(context, store, navigator, post);
}

QCoro::Task<void> shareInChat(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                              FeedPost post)
{
    if (!stillShown(context) || !store) co_return;
    // The chats a message can go to, as they are at this moment.
    const QList<Chat> chats = shareTargets(*store);
    QVariantList rows;
    for (const Chat &c : chats)
        rows << QVariantMap{{QStringLiteral("id"), c.id},
                            {QStringLiteral("title"), chatTitle(c)},
                            {QStringLiteral("name"), c.title},
                            {QStringLiteral("personId"), c.other.value_or(c.id)},
                            {QStringLiteral("photo"), c.photo.value_or(QString())},
                            {QStringLiteral("group"), c.kind == QLatin1String("group")}};
    QVariantMap sheet;
    sheet.insert(QStringLiteral("rows"), rows);
    sheet.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data()));
    const std::optional<QVariant> picked = co_await runDialogOf(context, QStringLiteral("qrc:/quel/qml/SendToSheet.qml"), sheet);
    // Closing the sheet can show up as no answer at all or as an empty variant; both end the flow
    // before toString() could turn them into an empty id.
    if (!picked || picked->isNull() || !picked->isValid() || !stillShown(context) || !store) co_return;
    const QString chatId = picked->toString();
    const Chat *chosen = nullptr;
    for (const Chat &c : chats)
        if (c.id == chatId) chosen = &c;
    // An id that matches none of the chats offered ends the flow here, before photos are fetched.
    if (!chosen) co_return;
    const Chat chat = *chosen;

    // Up to five photos, made ready as the chat sends photos.
    QList<ReadyPhoto> photos;
    bool failed = false;
    // Videos are skipped before the count is tested, so they do not use up one of the five places:
    // a video and six photos give the first five photos. The first failed fetch or conversion
    // stops the loop.
    for (const FeedMedia &m : post.media) {
        if (m.video()) continue;
        if (photos.size() == 5) break;
        const std::optional<QByteArray> bytes = co_await mediaBytes(store, m);
        if (!bytes) {
            failed = true;
            break;
        }
        try {
            ReadyPhoto ready = co_await readyPhoto(*bytes);
            photos.append(ready);
        } catch (...) {
            failed = true;
            break;
        }
    }
    if (failed) {
        // It is all or nothing: if the third of four photos fails, the two already made ready are
        // dropped as well and the message goes out as words alone, as the notice says.
        photos.clear();
        if (stillShown(context)) toast(context, QStringLiteral("The photos could not be got. Only the words are sent."));
    }
    QString words = wordsOf(post);
    // The loop above left videos out, so this line tells the reader of the chat that the post has
    // one.
    if (post.video()) words += QStringLiteral("\n(A video on the POST page of Quelmo)");
    // Fetching photos can take a while, so all three are tested again; the navigator is used below
    // without a further test.
    if (!stillShown(context) || !store || !navigator) co_return;

    const QString postId = post.id;
    QPointer<QuelStore> s = store;
    // The action runs after this coroutine has ended, so the lambda holds its own copies of the
    // photos, words and post id. The store is held by QPointer and not kept alive: if it is gone
    // when the chat opens, nothing is sent.
    auto *action = new OpenAction([s, photos, words, postId] {
        if (!s) return;
        bool sent = false;
        if (photos.isEmpty()) {
            // sendText and sendPhoto return an error text when they fail, so having no value means
            // the message was taken.
            sent = !s->sendText(words).has_value();
        } else {
            for (qsizetype i = 0; i < photos.size(); ++i) {
                const ReadyPhoto &p = photos.at(i);
                const bool ok = !s->sendPhoto(i == 0 ? words : QString(), p.height, p.bytes, p.thumb, p.width).has_value();
                // Only the first photo carries the words, and it alone decides whether the share
                // counts. With three photos, a failed second one still counts as a share, while a
                // failed first one does not, even if the others went through.
                if (i == 0) sent = ok;
            }
        }
        // The share counts once the chat has taken the message.
        if (sent) s->sharedPost(postId);
    });
    // An item that belongs to no QML engine gives null here. The action has no parent yet at this
    // point, so it must be deleted by hand before leaving.
    QJSEngine *engine = qjsEngine(context.data());
    if (!engine) {
        delete action;
        co_return;
    }
    // Kept by the navigator (not the script engine, which could collect it before
    // the chat opens); it goes once it has run.
    action->setParent(navigator.data());
    QJSEngine::setObjectOwnership(action, QJSEngine::CppOwnership);
    const QJSValue holder = engine->newQObject(action);
    QVariantMap screen = navigator->chatScreenFor(chat.id);
    screen.insert(QStringLiteral("title"), chatTitle(chat));
    screen.insert(QStringLiteral("isGroup"), chat.kind == QLatin1String("group"));
    // The wrapper exposes the invokable method `run` as a script function. The chat page receives
    // that function under onOpen, and calling it sends the message.
    screen.insert(QStringLiteral("onOpen"), QVariant::fromValue(holder.property(QStringLiteral("run"))));
    navigator->showChatPage(screen, context);
}

QCoro::Task<void> shareOut(QPointer<QQuickItem> context, QPointer<QuelStore> store, FeedPost post)
{
    const QString words = wordsOf(post);
    QList<SharedFile> files;
    bool ok = true;
    const QString folder = privateMediaDir();
    for (const FeedMedia &m : post.media) {
        const std::optional<QByteArray> bytes = co_await mediaBytes(store, m);
        // The name is made from the media key and the kind of file. An empty name is refused below
        // like a failed fetch, since the path would then be the folder itself.
        const QString name = sharedFileName(m.key, m.video());
        if (!bytes || folder.isEmpty() || name.isEmpty()) {
            ok = false;
            break;
        }
        const QString path = folder + QLatin1Char('/') + name;
        if (!writePrivateFile(path, *bytes)) {
            ok = false;
            break;
        }
        // A file is listed only after it has been written, so the list holds just the paths that
        // exist for the chooser and for the removal afterwards.
        files.append({path, m.video() ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg")});
    }
    // A post without media arrives here with ok still true and no files, so its words are shared
    // alone. If a file failed, the chooser is not opened at all and the flow falls through to the
    // clipboard.
    if (ok) ok = co_await shareToApps(words, files);
    // The files were only for the desktop's chooser.
    for (const SharedFile &f : files) QFile::remove(f.path);
    if (ok) {
        // The share is counted whether or not the screen is still there; only the store is needed.
        if (store) store->sharedPost(post.id);
        co_return;
    }
    // The words are copied even when the screen has closed; just the notice is left out then.
    QGuiApplication::clipboard()->setText(words);
    if (stillShown(context)) toast(context, QStringLiteral("It could not be shared. The words were copied."));
}

// ---- the author sheet

QCoro::Task<void> showAuthor(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                             QString authorId, bool mine, QString name, QString photo)
{
    if (!stillShown(context) || !store) co_return;
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data()));
    props.insert(QStringLiteral("authorId"), authorId);
    props.insert(QStringLiteral("name"), capital(name));
    props.insert(QStringLiteral("photo"), photo);
    // No "Message" for oneself, nor for an author without an id, as there would be nobody to open
    // a chat with.
    props.insert(QStringLiteral("canMessage"), !mine && !authorId.isEmpty());
    const std::optional<QVariant> chat = co_await runDialogOf(context, QStringLiteral("qrc:/quel/qml/AuthorSheet.qml"), props);
    if (!chat || !chat->isValid() || chat->isNull() || !stillShown(context) || !navigator) co_return;
    QVariantMap screen = navigator->chatScreenFor(chat->toString());
    // The sheet's answer is only the chat id, so the title comes from the author's name, and the
    // chat is marked as not a group because it is one-to-one.
    screen.insert(QStringLiteral("title"), capital(name));
    screen.insert(QStringLiteral("isGroup"), false);
    navigator->showChatPage(screen, context);
}

// ---- comments

QCoro::Task<void> showComments(QPointer<QQuickItem> context, QPointer<QuelStore> store, FeedPost post)
{
    if (!stillShown(context) || !store) co_return;
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data()));
    props.insert(QStringLiteral("postId"), post.id);
    props.insert(QStringLiteral("postMine"), post.mine);
    // The answer is not used: sending and deleting happen in CommentsSheetState while the sheet is
    // open.
    co_await runDialogOf(context, QStringLiteral("qrc:/quel/qml/CommentsSheet.qml"), props);
}

// ---- the rules gate

QCoro::Task<bool> agreeToRules(QPointer<QQuickItem> context, QPointer<QuelStore> store, bool again)
{
    // Without a store there is no user whose agreement could be looked up, so the gate answers no,
    // while merely reading the rules again answers yes.
    if (!store) co_return again;
    const QString key = rulesKey(store->userId);
    SecureStore *secure = store->secure;
    // A stored "1" lets the user through without a dialog. A failed read, a missing entry or
    // another value counts as not agreed, so the rules are shown.
    if (!again && secure) {
        bool ok = false;
        const std::optional<QString> value = secure->read(key, &ok);
        if (ok && value && *value == QLatin1String("1")) co_return true;
    }
    if (!stillShown(context)) co_return false;
    QVariantMap props;
    props.insert(QStringLiteral("withButtons"), !again);
    const std::optional<QVariant> answer = co_await runDialogOf(context, QStringLiteral("qrc:/quel/qml/RulesScreen.qml"), props);
    // The type is tested as well because toBool() also converts other types: a non-empty string
    // such as "closed" would otherwise count as agreement.
    const bool agreed = answer && answer->typeId() == QMetaType::Bool && answer->toBool();
    // The key was made before the dialog opened, so the agreement is stored for the user who was
    // shown the rules.
    if (agreed && store && store->secure) store->secure->write(key, QStringLiteral("1")); // a failed write asks again next time
    co_return again ? true : agreed;
}

} // namespace feed

// ---- the comments sheet's state

QVariant CommentListModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows, so only the upper end needs a test of its own.
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const CommentRow &r = rows_.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case AuthorIdRole: return r.authorId;
    case AuthorNameRole: return r.authorName;
    case AuthorPhotoRole: return r.authorPhoto;
    case TextRole: return r.text;
    case AgeRole: return r.age;
    case CanDeleteRole: return r.canDelete;
    default: return {};
    }
}

// Delegates reach the fields by these names, so a rename here has to be made in the QML as well.
QHash<int, QByteArray> CommentListModel::roleNames() const
{
    return {{IdRole, "commentId"}, {AuthorIdRole, "authorId"}, {AuthorNameRole, "authorName"},
            {AuthorPhotoRole, "authorPhoto"}, {TextRole, "commentText"}, {AgeRole, "age"}, {CanDeleteRole, "canDelete"}};
}

// The rows must change between the two reset calls, because views drop what they know at the first
// and read the model afresh after the second.
void CommentListModel::setRows(const QList<CommentRow> &rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

CommentsSheetState::CommentsSheetState(QObject *parent) : QObject(parent) {}

QObject *CommentsSheetState::storeObject() const { return store_; }

void CommentsSheetState::setStore(QObject *store)
{
    // An object of another type becomes null here, and start() and send() then do nothing.
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void CommentsSheetState::start()
{
    // started_ is set only when the store and post are both there, so a call made too early does
    // no harm and a later one still loads. After that, further calls do nothing.
    if (started_ || !store_ || postId_.isEmpty()) return;
    started_ = true;
    load();
}

void CommentsSheetState::show()
{
    QList<CommentRow> rows;
    // The time is read once, so all ages in the list are measured from the same moment. Without a
    // store the system clock stands in for the store's.
    const qint64 now = store_ ? store_->clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    for (const FeedComment &c : comments_.value_or(QList<FeedComment>())) {
        CommentRow r;
        r.id = c.id;
        r.authorId = c.authorId;
        r.authorName = capital(c.authorName);
        r.authorPhoto = c.authorPhoto.value_or(QString());
        r.text = c.text;
        r.age = feed::ago(c.at, now, QTimeZone::systemTimeZone());
        r.canDelete = feed::canDeleteComment(c.mine, postMine_);
        rows << r;
    }
    model_.setRows(rows);
    emit shownChanged();
}

QCoro::Task<void> CommentsSheetState::load()
{
    // The sheet may be closed while the store answers, which destroys this object. After the
    // co_await, members are reached only through self, and only once it has been found non-null.
    QPointer<CommentsSheetState> self(this);
    QPointer<QuelStore> store = store_;
    const QString postId = postId_;
    QList<FeedComment> loaded;
    try {
        if (store) loaded = co_await store->feedComments(postId);
    } catch (...) {
        loaded.clear(); // a failed load shows "No comments yet."
    }
    if (!self) co_return;
    // A comment sent while the load ran stays.
    for (const FeedComment &c : self->sentEarly_) {
        bool there = false;
        for (const FeedComment &l : loaded) there = there || l.id == c.id;
        if (!there) loaded.append(c);
    }
    self->sentEarly_.clear();
    self->comments_ = loaded;
    self->show();
}

void CommentsSheetState::send(const QString &text, QQuickItem *context)
{
    const QString words = text.trimmed();
    if (words.isEmpty() || sending_ || !store_) return;
    runSend(words, context);
}

QCoro::Task<void> CommentsSheetState::runSend(QString text, QPointer<QQuickItem> context)
{
    QPointer<CommentsSheetState> self(this);
    // Set before the first wait, so that send() turns away a second press while this one is under
    // way. It is cleared after the answer whether or not the comment was added.
    sending_ = true;
    emit shownChanged();
    const QuelStore::CommentAdded added = co_await store_->addComment(postId_, text);
    if (!self) co_return;
    self->sending_ = false;
    if (added.comment) {
        QList<FeedComment> list = self->comments_.value_or(QList<FeedComment>());
        list.append(*added.comment);
        if (!self->comments_) self->sentEarly_.append(*added.comment);
        self->comments_ = list;
        emit self->sent();
    }
    self->show();
    if (added.error && context && context->window()) toast(context, *added.error);
}

void CommentsSheetState::askDelete(int row, QQuickItem *context)
{
    // show() makes one row for each comment in the same order, so a model row is also an index
    // into comments_. The range is tested because the row comes from QML.
    if (!comments_ || row < 0 || row >= comments_->size()) return;
    // A copy, since the list can change or be replaced while the confirmation is open.
    const FeedComment c = comments_->at(row);
    if (!feed::canDeleteComment(c.mine, postMine_)) return;
    runDelete(c, context);
}

QCoro::Task<void> CommentsSheetState::runDelete(FeedComment comment, QPointer<QQuickItem> context)
{
    QPointer<CommentsSheetState> self(this);
    const bool sure = co_await confirmIt(context, QStringLiteral("Delete this comment?"), QString(), QStringLiteral("Delete"));
    if (!sure || !self || !self->store_) co_return;
    const std::optional<QString> error = co_await self->store_->deleteComment(self->postId_, comment.id);
    if (!self) co_return;
    if (error) {
        if (context && context->window()) toast(context, *error);
        co_return;
    }
    // Removed by id and not by row, because a comment may have been added or removed since the
    // long press. A failed deletion returned above, so the row stays.
    if (self->comments_) self->comments_->removeIf([&](const FeedComment &c) { return c.id == comment.id; });
    self->show();
}

// ---- the author sheet's state

AuthorSheetState::AuthorSheetState(QObject *parent) : QObject(parent) {}

QObject *AuthorSheetState::storeObject() const { return store_; }

void AuthorSheetState::setStore(QObject *store)
{
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void AuthorSheetState::message(QQuickItem *sheet, QObject *answer)
{
    // opening_ blocks a second press until openDirect has answered; run() sets it before its first
    // wait.
    if (opening_ || !store_ || authorId_.isEmpty()) return;
    run(sheet, answer);
}

QCoro::Task<void> AuthorSheetState::run(QPointer<QQuickItem> sheet, QPointer<QObject> answer)
{
    QPointer<AuthorSheetState> self(this);
    opening_ = true;
    emit changed();
    const QuelStore::DirectChat chat = co_await store_->openDirect(authorId_);
    if (!self) co_return;
    self->opening_ = false;
    emit self->changed();
    // No id means the chat could not be opened. The sheet stays open with a notice, and opening_
    // is already false, so the user can try again.
    if (!chat.id) {
        if (sheet && sheet->window())
            toast(sheet, chat.error.value_or(QStringLiteral("That chat could not be opened. Please try again.")));
        co_return;
    }
    // If the sheet was closed meanwhile the pointer is null, the cast gives null too, and the id
    // is dropped.
    if (auto *a = qobject_cast<DialogAnswer *>(answer.data())) a->give(*chat.id);
}

} // namespace quel

#include "post_actions.moc"
