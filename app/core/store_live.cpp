// The store's live loop: one live line per generation, reconnection with a
// growing wait, repeat suppression over the last ids taken, and what each event
// does to the store.
#include "core/store.h"

#include "core/emoji.h"
#include "core/json_read.h"
#include "core/key_ring.h"
#include "core/live.h"
#include "core/net_watch.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include <coroutine>
#include <memory>


namespace quel {

namespace {

constexpr qint64 kHoldMs = 8;

QString textIn(const QJsonObject &data, const char *key)
{
    return json::textOf(data.value(QLatin1String(key))).value_or(QString());
}

// Resumes after `ms`, or as soon as `owner` is destroyed, whichever comes first:
// a wait on a free timer would never end when the store goes away with no
// further turn of the event loop, and its coroutine would be left behind.
class OwnedWait {
public:
    // `handle`, when given, points at the timer while the wait lasts: starting it
    // anew with 0 ends the wait early.
    OwnedWait(QObject *owner, std::chrono::milliseconds ms, QPointer<QTimer> *handle = nullptr)
        : timer_(new QTimer(owner)), ms_(ms)
    {
        timer_->setSingleShot(true);
        if (handle) *handle = timer_;
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        auto once = std::make_shared<bool>(false);
        auto resume = [h, once] {
            if (std::exchange(*once, true)) return;
            h.resume();
        };
        QPointer<QTimer> timer(timer_);
        QObject::connect(timer_, &QTimer::timeout, timer_, [timer, resume] {
            timer->deleteLater();
            resume();
        });
        QObject::connect(timer_, &QObject::destroyed, resume);
        timer_->start(ms_);
    }
    void await_resume() const noexcept {}

private:
    QTimer *timer_;
    std::chrono::milliseconds ms_;
};

QCoro::Task<void> sleepFor(QObject *owner, std::chrono::milliseconds ms, QPointer<QTimer> *handle = nullptr)
{
    co_await OwnedWait(owner, ms, handle);
}

constexpr int kPagesMax = 100;

// Runs a task to its end and forgets how it ended.
QCoro::Task<void> quietly(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

std::chrono::milliseconds QuelStore::liveRetryDelay(int n) const
{
    const qint64 step = std::max<qint64>(0, roadTimes.retryStep.count());
    const qint64 most = std::max<qint64>(0, roadTimes.retryMax.count());
    if (n <= 0) return std::chrono::milliseconds(0);
    // n x step without overflow: beyond the cap the cap holds.
    if (step > 0 && qint64(n) > most / step) return std::chrono::milliseconds(most);
    return std::chrono::milliseconds(std::min(qint64(n) * step, most));
}

bool QuelStore::takeEventId(const QString &id)
{
    // An id that could not go back as a header is applied but never kept: as the
    // last id it would have every reconnection refused.
    if (!headerSafeEventId(id)) return true;
    if (seenIds.index.contains(id)) return false;
    seenIds.order.append(id);
    seenIds.index.insert(id);
    lastEventId = id;
    while (seenIds.order.size() > kSeenMax) seenIds.index.remove(seenIds.order.takeFirst());
    return true;
}

std::chrono::milliseconds QuelStore::retryDelay(int n, bool noAnswer, int quick) const
{
    const std::chrono::milliseconds wait = liveRetryDelay(n);
    if (!noAnswer || quick > roadTimes.quickTries) return wait;
    return std::min(wait, std::max(roadTimes.quickRetry, std::chrono::milliseconds(0)));
}

void QuelStore::networkChanged()
{
    // A line opened over the network that was is dead without a word more often
    // than not: it is given up, and the next one opened at once.
    lineKicked = true;
    api->dropLines();
    if (lineWaitTimer) lineWaitTimer->start(0);
}

void QuelStore::watchNetwork(NetWatch *watch)
{
    connect(watch, &NetWatch::changed, this, [this] { networkChanged(); });
}

QCoro::Task<void> QuelStore::live(qint64 generation)
{
    QPointer<QuelStore> self(this);
    int failures = 0;   // failed connections since the last event
    int unanswered = 0; // of those, the last ones in a row that got no answer at all
    lineKicked = false;
    while (self && self->gen == generation) {
        bool signOut = false;
        bool noAnswer = false; // the service was not reached, or said nothing
        QElapsedTimer lived;   // since the line's first event
        try {
            QCoro::AsyncGenerator<LiveEvent> line =
                self->api->live(QStringLiteral("/api/quel/stream?sid=") + qv(self->sid), self->lastEventId);
            auto it = co_await line.begin();
            QElapsedTimer held; // time since the event loop last had a turn
            held.start();
            bool first = true;
            while (it != line.end()) {
                // Leaving the loop drops `line`, which releases the answer.
                if (!self || self->gen != generation) co_return;
                const LiveEvent event = *it;
                failures = 0;
                unanswered = 0;
                if (first) {
                    first = false;
                    ++self->liveLineNo;
                    self->liveUp = true;
                    lived.start();
                }
                if (event.event != QLatin1String("ping") && (event.id.isEmpty() || self->takeEventId(event.id))) {
                    try {
                        co_await self->onEvent(event);
                    } catch (...) {
                        // One bad event never stops the line.
                    }
                }
                if (!self) co_return;
                // Events already read are handled without a wait in between; give
                // the event loop a turn now and then so a burst does not hold it.
                if (held.elapsed() >= kHoldMs) {
                    co_await sleepFor(self, std::chrono::milliseconds(0));
                    if (!self) co_return;
                    held.restart();
                }
                co_await ++it;
            }
        } catch (const ApiError &e) {
            if (self) self->liveUp = false;
            if (!self || self->gen != generation) co_return;
            signOut = e.signedOut();
            noAnswer = e.status == 0;
        } catch (...) {
            // Silence past the idle limit, a lost connection, malformed text: reconnect.
        }
        if (self) self->liveUp = false;
        if (!self || self->gen != generation) co_return;
        if (signOut) {
            self->signedOut();
            co_return;
        }
        std::chrono::milliseconds wait{0};
        if (std::exchange(self->lineKicked, false)) {
            // The network changed: at once, and counting afresh.
            failures = 0;
            unanswered = 0;
        } else if (lived.isValid() && lived.elapsed() >= self->roadTimes.lineLived.count()) {
            // A line that worked for a while was closed, cut or found dead by its
            // keep-alive probes: the next one at once.
        } else {
            ++failures;
            unanswered = noAnswer && !lived.isValid() ? unanswered + 1 : 0;
            wait = self->retryDelay(failures, unanswered > 0, unanswered);
        }
        if (self->liveWait) {
            QCoro::Task<void> waiting = self->liveWait(wait);
            co_await std::move(waiting);
        } else {
            co_await sleepFor(self, wait, &self->lineWaitTimer);
        }
        if (self && std::exchange(self->lineKicked, false)) {
            // The network changed during the wait, which it ended: counting afresh.
            failures = 0;
            unanswered = 0;
        }
    }
}

void QuelStore::listSoon()
{
    cancelTimer(listTimer);
    listTimer = new QTimer(this);
    listTimer->setSingleShot(true);
    QTimer *timer = listTimer;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (listTimer == timer) listTimer = nullptr;
        timer->deleteLater();
        loadList();
    });
    listTimer->start(roadTimes.listSoon);
}

ChatView *QuelStore::viewOf(quint64 turn)
{
    return view && viewTurn == turn ? &*view : nullptr;
}

QCoro::Task<void> QuelStore::onEvent(LiveEvent event)
{
    QPointer<QuelStore> self(this);
    const QJsonObject data = event.data.isObject() ? event.data.toObject() : QJsonObject();
    const QString &name = event.event;
    // The open chat as it is now, before any wait.
    const quint64 turn = viewTurn;
    const QString openChat = view ? view->chat : QString();
    const bool isOpen = view && !openChat.isEmpty() && openChat == textIn(data, "chat");

    if (name == QLatin1String("hello")) {
        loadList();
        catchUp();
        const qint64 g = gen;
        QTimer::singleShot(roadTimes.healAfterHello, this, [this, g] {
            if (gen == g) quietly(ring->heal());
        });
    } else if (name == QLatin1String("msg")) {
        if (textIn(data, "id").isEmpty() || textIn(data, "chat").isEmpty()) {
            // A message the line could not carry whole: what this line brings after
            // it proves nothing about what is held, as if it were a new line. Fetch
            // what is missing.
            ++liveLineNo;
            if (view) view->heldLine = 0;
            catchUp();
            listSoon();
        } else {
            co_await receive(data);
        }
    } else if (name == QLatin1String("upd")) {
        co_await applyUpd(data, turn);
    } else if (name == QLatin1String("hide") || name == QLatin1String("gone")) {
        const QJsonValue ids = data.value(QLatin1String("ids"));
        if (isOpen && ids.isArray()) {
            QSet<QString> gone;
            for (const QJsonValue &v : ids.toArray())
                if (auto id = json::textOf(v)) gone.insert(*id);
            view->msgs.removeIf([&](const Msg &m) { return gone.contains(m.id); });
            notifyListeners();
        }
        listSoon();
    } else if (name == QLatin1String("keys")) {
        if (isOpen) quietly(retryWaiting());
        listSoon();
    } else if (name == QLatin1String("chat")) {
        if (isOpen) catchUp();
        listSoon();
    } else if (name == QLatin1String("heal")) {
        quietly(ring->heal());
    } else if (name == QLatin1String("react")) {
        const QString emoji = textIn(data, "emoji");
        // A reaction is one emoji or none: any other text is not taken.
        if (isOpen && (emoji.isEmpty() || isOneEmoji(emoji))) {
            const QString msgId = textIn(data, "msg");
            const QString user = textIn(data, "user");
            QList<Reaction> list = view->reacts.value(msgId);
            list.removeIf([&](const Reaction &r) { return r.user == user; });
            if (!emoji.isEmpty()) list.append(Reaction{user, emoji});
            view->reacts.insert(msgId, list);
            notifyListeners();
        }
    } else if (name == QLatin1String("typing")) {
        if (isOpen) typing(data, turn);
    } else if (name == QLatin1String("rcpt") || name == QLatin1String("mine") || name == QLatin1String("lists")) {
        listSoon();
    } else if (name == QLatin1String("call") || name == QLatin1String("callice") || name == QLatin1String("callsdp")) {
        if (callHook) callHook(name, data);
    }
    Q_UNUSED(self);
}

void QuelStore::typing(const QJsonObject &data, quint64 turn)
{
    ChatView *v = viewOf(turn);
    // Typing of my own other devices is not someone else typing.
    if (!v || textIn(data, "user") == userId) return;
    v->typingUntil = textIn(data, "kind") == QLatin1String("stop") ? 0 : clock->nowMs() + roadTimes.typingFor.count();
    v->online = true;
    notifyListeners();
    QTimer::singleShot(roadTimes.typingRepaint, this, [this, turn] {
        if (viewOf(turn)) notifyListeners();
    });
}

QCoro::Task<void> QuelStore::applyUpd(QJsonObject data, quint64 turn)
{
    QPointer<QuelStore> self(this);
    Msg m = Msg::fromJson(data);
    ChatView *v = viewOf(turn);
    if (v && v->chat == m.chat) {
        if (m.deleted) {
            v->msgs.removeIf([&](const Msg &x) { return x.id == m.id; });
            v->reacts.remove(m.id);
            if (v->replyTo && v->replyTo->id == m.id) v->replyTo.reset();
            if (v->editing && v->editing->id == m.id) v->editing.reset();
            notifyListeners();
        } else {
            const bool loaded = std::any_of(v->msgs.cbegin(), v->msgs.cend(), [&](const Msg &x) { return x.id == m.id; });
            if (loaded) {
                co_await openMsg(m, true);
                if (!self) co_return;
                if (ChatView *now = self->viewOf(turn)) {
                    for (Msg &x : now->msgs)
                        if (x.id == m.id) x = m;
                }
            }
            self->notifyListeners();
        }
    }
    self->listSoon();
}

QCoro::Task<void> QuelStore::catchUp()
{
    QPointer<QuelStore> self(this);
    if (!view || view->loading) co_return;
    const quint64 turn = viewTurn;
    if (catchUpTurn == turn) {
        // One runs for this chat already: it goes round once more when done.
        catchUpAgain = true;
        co_return;
    }
    catchUpTurn = turn;
    catchUpAgain = false;
    const qint64 g = gen;
    int failures = 0;
    int unanswered = 0;
    auto gone = [&] { return !self || self->gen != g || !self->viewOf(turn) || self->catchUpTurn != turn; };
    while (!gone()) {
        self->catchUpAgain = false;
        bool failed = false;
        bool noAnswer = false;
        try {
            co_await self->catchUpPass(turn);
        } catch (const ApiError &e) {
            // A signed-out answer is the live line's to act on.
            if (e.signedOut()) break;
            failed = true;
            noAnswer = e.status == 0;
        } catch (...) {
            failed = true;
        }
        if (gone()) break;
        if (failed) {
            // A catch-up that failed or timed out is tried again, waiting as the
            // live line does between reconnections.
            // A new request (the line's "hello" after a reconnection, say) ends the wait.
            ++failures;
            unanswered = noAnswer ? unanswered + 1 : 0;
            const qint64 wait = self->retryDelay(failures, noAnswer, unanswered).count();
            QElapsedTimer waited;
            waited.start();
            while (!gone() && !self->catchUpAgain && waited.elapsed() < wait)
                co_await sleepFor(self, std::chrono::milliseconds(std::clamp<qint64>(wait - waited.elapsed(), 0, 250)));
            continue;
        }
        failures = 0;
        if (!self->catchUpAgain) break;
    }
    if (self && self->catchUpTurn == turn) self->catchUpTurn = 0;
}

QCoro::Task<QuelStore::PagesBack> QuelStore::pagesBack(QString chatId, std::function<bool(const QList<Msg> &)> enough)
{
    QPointer<QuelStore> self(this);
    QList<QList<Msg>> pages; // newest first
    QString before;
    bool reached = false;
    for (int n = 0; n < kPagesMax; ++n) {
        QString path = QStringLiteral("/api/quel/chats/") + seg(chatId) + QStringLiteral("/messages?limit=80");
        if (!before.isEmpty()) path += QStringLiteral("&before=") + qv(before);
        const QJsonValue answer = co_await api->req(QStringLiteral("GET"), path);
        if (!self) co_return PagesBack();
        if (!answer.isObject()) throw std::runtime_error("not a page");
        const QJsonObject o = answer.toObject();
        const QList<Msg> page = msgsOf(o.value(QLatin1String("messages")));
        pages.append(page);
        if (page.isEmpty() || o.value(QLatin1String("more")) != QJsonValue(true) || enough(page)) {
            reached = true;
            break;
        }
        before = page.first().id;
    }
    PagesBack out;
    out.reached = reached;
    for (qsizetype i = pages.size() - 1; i >= 0; --i) out.msgs += pages.at(i);
    co_return out;
}

QCoro::Task<void> QuelStore::catchUpPass(quint64 turn)
{
    QPointer<QuelStore> self(this);
    ChatView *v = viewOf(turn);
    if (!v) co_return;
    // The line up now, if any: it vouches for what follows this pass.
    const quint64 line = liveUp ? liveLineNo : 0;
    // Back from the newest message to the last one held without a gap: a long
    // outage, a message posted from here meanwhile and a message lost in front of
    // a later one all leave a gap that only this fills.
    const qint64 upTo = v->heldUpTo;
    auto reached = [upTo](const QList<Msg> &page) {
        return std::any_of(page.cbegin(), page.cend(), [&](const Msg &m) {
            const std::optional<qint64> id = json::integerOfText(m.id);
            return id && *id <= upTo;
        });
    };
    const PagesBack got = co_await pagesBack(v->chat, reached);
    if (!self || !self->viewOf(turn)) co_return;
    qint64 newest = upTo;
    for (Msg m : got.msgs) {
        if (const std::optional<qint64> id = json::integerOfText(m.id)) newest = std::max(newest, *id);
        v = self->viewOf(turn);
        if (!v) co_return;
        auto has = [&](const ChatView *w) {
            for (qsizetype i = w->msgs.size() - 1; i >= 0; --i)
                if (w->msgs.at(i).id == m.id) return true;
            return false;
        };
        // A message taken back that is not shown was removed by its change: it
        // stays away.
        if (m.deleted || has(v)) continue;
        co_await self->openMsg(m, true);
        if (!self) co_return;
        v = self->viewOf(turn);
        if (!v) co_return;
        const qsizetype echo = self->echoFor(*v, m);
        if (echo >= 0) self->adoptEcho(*v, echo, m);
        else self->place(*v, m);
    }
    v = self->viewOf(turn);
    if (!v) co_return;
    if (got.reached) {
        v->heldUpTo = std::max(v->heldUpTo, newest);
        // Whatever that line brings from now on follows the page just read.
        if (line != 0 && self->liveUp && self->liveLineNo == line) v->heldLine = line;
    }
    self->notifyListeners();
    self->markOpenRead();
}

QCoro::Task<void> QuelStore::retryWaiting()
{
    QPointer<QuelStore> self(this);
    if (!view) co_return;
    const quint64 turn = viewTurn;
    const QString chatId = view->chat;
    try {
        co_await ring->syncChat(chatId, true);
    } catch (...) {
        co_return;
    }
    if (!self || !self->viewOf(turn)) co_return;
    QStringList waiting;
    for (const Msg &m : self->view->msgs)
        if (m.kid && !m.deleted && !m.body) waiting.append(m.id);
    bool opened = false;
    for (const QString &id : waiting) {
        ChatView *v = self->viewOf(turn);
        if (!v) co_return;
        const auto at = std::find_if(v->msgs.cbegin(), v->msgs.cend(), [&](const Msg &x) { return x.id == id; });
        if (at == v->msgs.cend()) continue;
        Msg m = *at;
        const bool ok = co_await self->openMsg(m, false);
        if (!self) co_return;
        v = self->viewOf(turn);
        if (!v) co_return;
        if (!ok) continue;
        for (Msg &x : v->msgs)
            if (x.id == id && !x.body) {
                x.takeBody(m.body);
                opened = true;
            }
    }
    if (opened) self->notifyListeners();
}

} // namespace quel
