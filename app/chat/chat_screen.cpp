/*
 * Drives one chat page: it opens the chat in the store, works out title, status and closed reason
 * from the store's view, and carries out search, jumps, calls and menu choices. The open chat is
 * read through view(), which is null unless the store's view is of this very chat, so the getters
 * then fall back to empty or handed-over values. begin() starts the opening after a drawn frame;
 * later store changes refresh the row model and may reopen the chat through checkReopen(). The
 * coroutines hold a QPointer to the state and test it before using it again after a wait.
 */
#include "chat/chat_screen.h"

#include "calls/notify.h"
#include "chat/chat_actions.h"
#include "chat/chats_screen.h"
#include "chat/previews.h"
#include "chat/settings_screen.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickWindow>

#include <qcoro/qcorotimer.h>

namespace quel {

using namespace std::chrono_literals;

namespace {

const QString kNotHere = QStringLiteral("That message is not here any more.");
const QString kNothingFound = QStringLiteral("Nothing found in this chat.");
// One jump asks for at most this many older pages, then ends without a toast.
constexpr int kJumpPasses = 60;
constexpr int kLitMs = 1600;

// Runs `step` after the window of `item` has drawn its next frame (at once on
// the next turn when it has no window yet).
void afterFrame(QQuickItem *item, QObject *context, std::function<void()> step) {
    QQuickWindow *w = item ? item->window() : nullptr;
    if (!w) {
        QTimer::singleShot(0, context, std::move(step));
        return;
    }
    // Queued, so the step runs from the event loop of the context's thread and not inside the
    // signal, which a threaded render loop emits from its own thread. Single-shot, or the step
    // would run again on later frames. If the context dies first, the connection goes with it and
    // the step is dropped.
    QObject::connect(w, &QQuickWindow::frameSwapped, context, std::move(step),
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // An idle window draws nothing by itself, so a frame is asked for; otherwise the step could
    // wait without end.
    w->update();
}

} // namespace

// Pads with one zero: 7 gives "07", while 10 and above stay as they are.
QString twoDigits(qint64 n) { return n > 9 ? QString::number(n) : QStringLiteral("0") + QString::number(n); }

QString seenLine(qint64 ms) {
    return QStringLiteral("last seen ") + dayLabel(ms).toLower() + QStringLiteral(" at ") + clockText(ms);
}

// Counts from the end of the list, with `hit` a zero-based index: of 5 hits, index 4 reads "1 of
// 5" and index 0 reads "5 of 5". Empty when there are no hits.
QString hitCounter(int hits, int hit) {
    if (hits <= 0) return {};
    return QString::number(hits - hit) + QStringLiteral(" of ") + QString::number(hits);
}

// One placer shared by all chat states. It is empty until someone assigns it, and call() does
// nothing as long as it is.
ChatScreenState::CallPlacer &ChatScreenState::callPlacer() {
    static CallPlacer placer;
    return placer;
}

ChatScreenState::ChatScreenState(QObject *parent) : QObject(parent) {
    litTimer_.setSingleShot(true);
    litTimer_.setInterval(kLitMs);
    connect(&litTimer_, &QTimer::timeout, this, [this] {
        if (shown()) model_.setLit(QString());
    });
    typingTimer_.setSingleShot(true);
    // The end of typing is a moment on the clock, not a store change, so this timer makes the page
    // read typing() again.
    connect(&typingTimer_, &QTimer::timeout, this, &ChatScreenState::shownChanged);
}

ChatScreenState::~ChatScreenState() {
    // The links are cut before the chat is closed, so a change signalled by the closing cannot
    // call back into a state that is being destroyed.
    disconnect(noticeLink_);
    disconnect(storeLink_);
    if (store_) store_->closeChat(chatId_);
}

QObject *ChatScreenState::storeObject() const { return store_; }

void ChatScreenState::setStore(QObject *store) {
    // An object of another type casts to null and is handled as having no store.
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    // Without this, changes of the former store would still refresh this page.
    disconnect(storeLink_);
    disconnect(noticeLink_);
    store_ = s;
    if (store_) {
        storeLink_ = connect(store_, &QuelStore::changed, this, &ChatScreenState::storeChanged);
        if (store_->notice) noticeLink_ = connect(store_->notice, &NotifyingText::changed, this, &ChatScreenState::noticeChanged);
    }
    model_.setSource(store_, chatId_, isGroup_);
    emit sourceChanged();
    emit shownChanged();
}

QObject *ChatScreenState::navigatorObject() const { return navigator_; }

void ChatScreenState::setNavigator(QObject *navigator) {
    auto *n = qobject_cast<Navigator *>(navigator);
    if (navigator_ == n) return;
    navigator_ = n;
    emit sourceChanged();
}

void ChatScreenState::setChatId(const QString &id) {
    if (chatId_ == id) return;
    chatId_ = id;
    model_.setSource(store_, chatId_, isGroup_);
    emit sourceChanged();
    emit shownChanged();
}

void ChatScreenState::setTitle(const QString &t) {
    if (title_ == t) return;
    title_ = t;
    emit sourceChanged();
    emit shownChanged();
}

void ChatScreenState::setIsGroup(bool on) {
    if (isGroup_ == on) return;
    isGroup_ = on;
    model_.setSource(store_, chatId_, isGroup_);
    emit sourceChanged();
    emit shownChanged();
}

void ChatScreenState::setCurrent(bool on) {
    if (current_ == on) return;
    current_ = on;
    emit currentChanged();
    // Coming back to the front is one of the moments when the store's view may belong to another
    // chat, so the reopening is checked here too.
    checkReopen();
}

// The pointer leads into the store's own view, so it holds only as long as the store keeps that
// view. Fetch it again after a wait and do not keep it in a field.
const ChatView *ChatScreenState::view() const {
    if (!store_ || !store_->view || chatId_.isEmpty() || store_->view->chat != chatId_) return nullptr;
    return &*store_->view;
}

// The view's title wins. The title the page was given stands in while there is no view, or when
// the view's title comes out empty.
QString ChatScreenState::shownTitle() const {
    const ChatView *v = view();
    const QString title = v ? peerLine(v->title) : QString();
    if (!title.isEmpty()) return capital(title);
    return peerLine(title_);
}

bool ChatScreenState::groupChat() const {
    const ChatView *v = view();
    return isGroup_ || (v && v->isGroup());
}

bool ChatScreenState::typing() const {
    const ChatView *v = view();
    // Compared with the clock on each read, so typing ends by itself without a store change.
    return v && store_->clock->nowMs() < v->typingUntil;
}

// The first case that fits wins: typing comes before all others, a group shows its member count
// and never online or last seen, and a blocked or removed contact shows nothing.
QString ChatScreenState::statusLine() const {
    const ChatView *v = view();
    if (!v) return {};
    if (typing()) return QStringLiteral("typing …");
    if (groupChat()) {
        int members = 0;
        const QJsonValue list = v->info ? v->info->value(QLatin1String("members")) : QJsonValue();
        // A member counts unless "left" is exactly true: entries with true, with false and without
        // the key give 2. Entries that are not objects are skipped.
        if (list.isArray())
            for (const QJsonValue &m : list.toArray())
                if (m.isObject() && m.toObject().value(QLatin1String("left")) != QJsonValue(true)) ++members;
        return members >= 1 ? QString::number(members) + QStringLiteral(" members") : QString();
    }
    if (v->iBlocked() || v->gone()) return {};
    if (v->online) return QStringLiteral("online");
    if (v->lastSeen >= 1) return seenLine(v->lastSeen);
    return {};
}

QString ChatScreenState::avatarPhoto() const {
    const Chat *c = store_ ? store_->chatOf(chatId_) : nullptr;
    if (c && c->photo) return *c->photo;
    return photo_;
}

bool ChatScreenState::loading() const {
    const ChatView *v = view();
    // A missing view counts as loading, which covers the time before the chat is opened.
    return !v || v->loading;
}

bool ChatScreenState::loadingOlder() const {
    const ChatView *v = view();
    return v && v->loadingOlder;
}

QString ChatScreenState::errorText() const {
    const ChatView *v = view();
    return v && v->error ? *v->error : QString();
}

// notice() and canUnblock() compare these exact words, so a word changed here must be changed
// there as well.
QString ChatScreenState::closedAs() const {
    const ChatView *v = view();
    if (!v) return {};
    // Blocked first: a blocked contact whose account is gone still reads as blocked.
    if (v->iBlocked()) return QStringLiteral("blocked");
    if (v->gone()) return QStringLiteral("gone");
    if (v->left()) return QStringLiteral("left");
    return {};
}

QString ChatScreenState::notice() const {
    const QString why = closedAs();
    if (why == QLatin1String("blocked")) return QStringLiteral("You blocked this contact.");
    if (why == QLatin1String("gone")) return QStringLiteral("This account has been removed.");
    if (why == QLatin1String("left")) return QStringLiteral("You are no longer in this group.");
    return {};
}

bool ChatScreenState::canUnblock() const {
    const ChatView *v = view();
    // The other person must be known as well, since unblock() dereferences other() on the strength
    // of this check.
    return closedAs() == QLatin1String("blocked") && v && v->other();
}

void ChatScreenState::unblock() {
    const ChatView *v = view();
    if (!canUnblock() || !v) return;
    blockPerson(page_, store_, *v->other(), v->title, false);
}

void ChatScreenState::storeChanged() {
    model_.refresh();
    if (const ChatView *v = view(); v && v->typingUntil > store_->clock->nowMs())
        typingTimer_.start(int(std::min<qint64>(v->typingUntil - store_->clock->nowMs() + 20, 60000)));
    emit shownChanged();
    checkReopen();
}

void ChatScreenState::noticeChanged() {
    // Only the page in front takes the notice; the others leave it in the store.
    if (!store_ || !store_->notice || !shown() || !current_) return;
    const std::optional<QString> text = store_->notice->value();
    if (!text) return;
    // Taken out before it is shown, so it appears once. If clearing it signals again, that nested
    // call finds no text and returns.
    store_->notice->set(std::nullopt);
    toast(page_, *text);
}

void ChatScreenState::begin(QQuickItem *page) {
    // A second call does nothing; the first page stays the one that toasts and menus use.
    if (page_) return;
    page_ = page;
    if (!chatId_.isEmpty()) clearChatPush(chatId_);
    // Keeps checkReopen() from starting an opening of its own while the first one waits for its
    // frame.
    opening_ = true;
    QPointer<ChatScreenState> self(this);
    afterFrame(page, this, [self] {
        if (!self || !self->shown()) return;
        self->opening_ = false;
        self->openFirst();
    });
}

QCoro::Task<void> ChatScreenState::openFirst() {
    QPointer<ChatScreenState> self(this);
    QPointer<QuelStore> store = store_;
    // Set even when there is no store or chat id yet, so that checkReopen() can open the chat once
    // they are there.
    begun_ = true;
    if (!store || chatId_.isEmpty()) co_return;
    co_await store->openChat(chatId_);
    if (!self || !self->shown()) co_return;
    self->model_.refresh();
    emit self->shownChanged();
    if (!self->jumpTarget_.isEmpty()) {
        const QString target = self->jumpTarget_;
        // One more frame lets the list take up the refreshed rows before the jump asks it to
        // reveal one.
        afterFrame(self->page_, self, [self, target] {
            if (self && self->shown()) self->jump(target);
        });
    }
    // Runs only when the chat really came up as the store's view, not after an opening that left
    // none.
    if (self->onOpen_.isCallable() && self->view()) {
        QJSValue action = self->onOpen_;
        action.call();
    }
}

// Opens the chat again when the page in front has lost its view, for example after the store's
// view moved to another chat. It does nothing before the first opening has begun, while one is
// waiting, or until the store is ready.
void ChatScreenState::checkReopen() {
    if (!begun_ || opening_ || !current_ || !shown() || !store_ || view()) return;
    if (store_->phase != Phase::ready) return;
    // Set before the wait, so several store changes within one frame lead to a single reopening.
    opening_ = true;
    QPointer<ChatScreenState> self(this);
    afterFrame(page_, this, [self] {
        if (self) self->reopen();
    });
}

QCoro::Task<void> ChatScreenState::reopen() {
    QPointer<ChatScreenState> self(this);
    QPointer<QuelStore> store = store_;
    // These conditions may have changed during the frame. The flag must be cleared on this way out
    // too, or no later reopening could start.
    if (!shown() || !store || view()) {
        opening_ = false;
        co_return;
    }
    co_await store->openChat(chatId_);
    if (!self) co_return;
    self->opening_ = false;
    self->model_.refresh();
    emit self->shownChanged();
}

void ChatScreenState::scrolled(qreal fromNewest, qreal maxFromNewest) {
    if (!store_ || !view()) return;
    // Within 200 of the oldest end the next older page is asked for: with a maximum of 1000, 801
    // asks and 800 does not. A list with less than 200 to scroll asks already at its newest end.
    if (fromNewest > maxFromNewest - 200) store_->loadOlder();
}

void ChatScreenState::jump(const QString &msgId) {
    if (!msgId.isEmpty()) runJump(msgId);
}

// Looks for the row and, while it is missing, loads one older page and looks again. The id is
// taken by value because the coroutine outlives the caller's reference.
QCoro::Task<void> ChatScreenState::runJump(QString msgId) {
    QPointer<ChatScreenState> self(this);
    // Measured from the start of the jump, so the time spent in its own loads counts towards the
    // one-minute limit on waiting.
    QElapsedTimer waited;
    waited.start();
    // `pass` goes up only after a load made here, which is why the loop header does not raise it.
    for (int pass = 0; pass < kJumpPasses;) {
        if (!self || !self->shown() || !self->store_) co_return;
        const ChatView *v = self->view();
        if (!v) co_return;
        self->model_.refresh();
        const int row = self->model_.rowOf(msgId);
        if (row >= 0) {
            emit self->revealRow(row, true);
            self->light(msgId);
            co_return;
        }
        // Tested after the row lookup, so a message on the last page is still found when nothing
        // older remains.
        if (!v->more) {
            toast(self->page_, kNotHere);
            co_return;
        }
        if (v->loadingOlder) {
            // Another load of the older page is on its way: wait for it, not counted.
            if (waited.elapsed() > 60000) co_return;
            co_await QCoro::sleepFor(30ms);
            continue;
        }
        QPointer<QuelStore> store = self->store_;
        co_await store->loadOlder();
        ++pass;
    }
}

void ChatScreenState::light(const QString &msgId) {
    // Restarting gives the newest row its full time; otherwise the timer of an earlier jump would
    // put it out too soon.
    litTimer_.stop();
    model_.setLit(msgId);
    litTimer_.start();
}

void ChatScreenState::setSearching(bool on) {
    if (searching_ == on) return;
    searching_ = on;
    emit searchChanged();
}

void ChatScreenState::setSearchText(const QString &t) {
    if (searchText_ == t) return;
    searchText_ = t;
    emit searchChanged();
}

QString ChatScreenState::counter() const { return searchBusy_ ? QString() : hitCounter(int(hits_.size()), hit_); }

void ChatScreenState::clearHits() {
    hits_.clear();
    hit_ = 0;
}

void ChatScreenState::search() { runSearch(); }

QCoro::Task<void> ChatScreenState::runSearch() {
    QPointer<ChatScreenState> self(this);
    const QString query = searchText_.trimmed();
    if (query.isEmpty()) {
        clearHits();
        emit searchChanged();
        co_return;
    }
    if (!store_) co_return;
    QPointer<QuelStore> store = store_;
    // Numbers this search. If search 2 starts while 1 is waiting, the answer to 1 finds the number
    // changed and leaves the busy flag and hits of 2 alone.
    const quint64 turn = ++searchTurn_;
    searchBusy_ = true;
    emit searchChanged();
    const QList<Msg> answer = co_await store->searchOpen(query);
    if (!self || !self->shown()) co_return;
    // A later search, or leaving the search, owns the bar now.
    if (turn != self->searchTurn_) co_return;
    if (self->searchText_.trimmed() != query) {
        // The text changed under this answer: drop it, and let no spinner or hit stay behind.
        self->searchBusy_ = false;
        self->clearHits();
        emit self->searchChanged();
        co_return;
    }
    self->searchBusy_ = false;
    self->hits_ = answer;
    // Starts at the last hit, which the counter shows as the first: 4 answers give index 3 and "1
    // of 4".
    self->hit_ = int(answer.size()) - 1;
    // An empty answer would leave -1 here; 0 is the resting value clearHits() uses too.
    if (answer.isEmpty()) self->hit_ = 0;
    emit self->searchChanged();
    if (answer.isEmpty()) {
        toast(self->page_, kNothingFound);
        co_return;
    }
    self->jump(answer.at(self->hit_).id);
}

void ChatScreenState::step(int delta) {
    if (hits_.isEmpty()) return;
    // Stops at both ends instead of wrapping round: with 5 hits, a step of +1 from index 4 stays
    // at 4 and jumps to the same message again.
    hit_ = std::clamp(hit_ + delta, 0, int(hits_.size()) - 1);
    emit searchChanged();
    jump(hits_.at(hit_).id);
}

void ChatScreenState::leaveSearch() {
    // Makes the answer to a search still under way count as outdated. setSearching(false) changes
    // only the flag and does not do this.
    ++searchTurn_;
    searching_ = false;
    searchBusy_ = false;
    searchText_.clear();
    clearHits();
    emit searchChanged();
}

void ChatScreenState::openMenu(QQuickItem *anchor) { runMenu(anchor); }

QCoro::Task<void> ChatScreenState::runMenu(QPointer<QQuickItem> anchor) {
    QPointer<ChatScreenState> self(this);
    if (!store_) co_return;
    const QColor ink = QColor::fromRgba(0xFF3B4A54);
    const bool group = groupChat();
    QList<GlassItem> items;
    // The entry is offered only when its page is built into the resources; info() makes the same
    // test before it opens the page.
    if (QFile::exists(QStringLiteral(":/quel/qml/ChatInfoScreen.qml")))
        items << GlassItem{QStringLiteral("info"), group ? QStringLiteral("Group info") : QStringLiteral("Contact info"),
                           QStringLiteral("ⓘ"), ink};
    items << GlassItem{QStringLiteral("search"), QStringLiteral("Search"), QStringLiteral("⌕"), QColor::fromRgba(0xFF0E7490)};
    if (const Chat *c = store_->chatOf(chatId_))
        items << GlassItem{QStringLiteral("mute"),
                           c->muted ? QStringLiteral("Unmute notifications") : QStringLiteral("Mute notifications"),
                           QStringLiteral("🔕"), QColor::fromRgba(0xFF7C3AED)};
    items << GlassItem{QStringLiteral("font"), QStringLiteral("Font size"), QStringLiteral("Aa"), QColor::fromRgba(0xFF1D4ED8)};
    items << GlassItem{QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("⚙"), QColor::fromRgba(0xFF0F7B5F)};
    const ChatView *v = view();
    // Needs the view to tell whether the group was already left, so the entry is missing until the
    // view is there.
    if (group && v && !v->left())
        items << GlassItem{QStringLiteral("exit"), QStringLiteral("Exit group"), QStringLiteral("⇥"), kDanger};
    const std::optional<QString> chosen = co_await glassMenu(anchor, items);
    // The page may have closed while the menu was up, and no choice means it was dismissed.
    if (!self || !self->shown() || !chosen) co_return;
    if (*chosen == QLatin1String("info")) {
        self->info();
    } else if (*chosen == QLatin1String("search")) {
        self->setSearching(true);
    } else if (*chosen == QLatin1String("mute")) {
        // The chat as the list holds it when the menu closed: that decides mute or unmute.
        if (const Chat *c = self->store_->chatOf(self->chatId_)) co_await muteChat(self->page_, self->store_, *c);
    } else if (*chosen == QLatin1String("font")) {
        co_await pickFontSize(self->page_, self->store_);
    } else if (*chosen == QLatin1String("settings")) {
        if (self->navigator_)
            self->navigator_->pushNear(self->page_, QUrl(QStringLiteral("qrc:/quel/qml/QuelSettingsScreen.qml")),
                                       {{QStringLiteral("store"), QVariant::fromValue<QObject *>(self->store_.data())}});
    } else if (*chosen == QLatin1String("exit")) {
        co_await exitGroup(self->page_, self->store_, self->chatId_, self->shownTitle());
    }
}

void ChatScreenState::call(bool video) {
    CallPlacer &placer = callPlacer();
    if (!placer || !store_) return;
    const Chat *c = store_->chatOf(chatId_);
    // The person in the chat list's entry wins over the one the page was given. With neither there
    // is nobody to ring and the call ends here.
    const QString userId = c && c->other ? *c->other : peer_;
    if (userId.isEmpty()) return;
    const QString name = c && !c->title.isEmpty() ? capital(c->title) : title_;
    // Same order as avatarPhoto(), but when neither source has a photo it stays unset instead of
    // becoming an empty text.
    std::optional<QString> photo;
    if (c && c->photo) photo = *c->photo;
    else if (!photo_.isEmpty()) photo = photo_;
    placer(chatId_, name, userId, photo, video);
}

void ChatScreenState::info() {
    if (!navigator_ || !page_ || !QFile::exists(QStringLiteral(":/quel/qml/ChatInfoScreen.qml"))) return;
    navigator_->pushNear(page_, kInfoPage,
                         {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data())},
                          {QStringLiteral("chatId"), chatId_},
                          {QStringLiteral("title"), title_},
                          {QStringLiteral("peer"), peer_},
                          {QStringLiteral("isGroup"), isGroup_},
                          {QStringLiteral("photo"), photo_}});
}

void ChatScreenState::retry(int row) {
    const std::optional<Msg> m = model_.msgAt(row);
    // The row may be gone or its message no longer failed by the time this is called, so both are
    // checked on the current model.
    if (m && m->failed && store_) store_->sendAgain(*m);
}

void ChatScreenState::removeFailed(int row) {
    const std::optional<Msg> m = model_.msgAt(row);
    if (m && m->failed && store_) store_->dropFailed(*m);
}

void ChatScreenState::react(int row, const QString &emoji) {
    const std::optional<Msg> m = model_.msgAt(row);
    if (!m || !store_) return;
    // My own emoji takes my reaction away; another one becomes mine.
    QString mine;
    // Without a view my reaction is unknown and stays empty, so the emoji is sent as it was given.
    if (const ChatView *v = view())
        for (const Reaction &r : v->reacts.value(m->id))
            if (r.user == store_->userId && !r.emoji.isEmpty()) mine = r.emoji;
    say(page_, store_->react(*m, emoji == mine ? QString() : emoji));
}

void ChatScreenState::callBack(int row) {
    const std::optional<Msg> m = model_.msgAt(row);
    if (!m || !m->sys || groupChat()) return;
    // Read through a variant, so the text "1" and the number 1 both call back with video; any
    // other value, or none, gives a voice call.
    const QVariant v = m->sys->value(QLatin1String("v")).toVariant();
    call(v.toString() == QLatin1String("1"));
}

void ChatScreenState::callLineMenu(int row) {
    const std::optional<Msg> m = model_.msgAt(row);
    // No menu opens for a line the store says cannot be hidden.
    if (!m || !store_ || !store_->canHide(*m)) return;
    callMenu(page_, store_, *m);
}

void ChatScreenState::closeDesk() {
    if (navigator_) navigator_->closeDeskChat();
}

} // namespace quel
