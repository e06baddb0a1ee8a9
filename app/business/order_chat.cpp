/*
 * Runs the chat of one order: it polls the service for messages, opens the sealed ones with the
 * order's keys, and seals and posts what is typed or recorded. `begin()` starts the polling, and
 * each answer goes through `take()`, which puts the new messages into the model and moves `last_`,
 * the number the next request continues from. A send first puts a pending row at the end of the
 * model, then posts and pulls; the numbered message in the answer takes the pending row's place.
 * The waiting is done in coroutines, so `closed_`, `pulling_`, `sending_`, `starting_` and
 * `recording_` keep steps from overlapping, and a resumed coroutine checks that the page still
 * exists before it touches members.
 */
#include "business/order_chat.h"

#include "business/popup.h"
#include "core/api.h"
#include "core/json_read.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/gst_audio.h"
#include "ui/blocks.h"
#include "ui/ui_helpers.h"

#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorosignal.h>

namespace quel {

namespace {

// A missing key and a value that gives no text both come back as an empty string, so callers test
// only for empty.
QString textIn(const QJsonObject &o, const char *key) {
    return json::textOf(o.value(QLatin1String(key))).value_or(QString());
}

QString chatPath(const QString &order) { return QStringLiteral("/api/jobs/") + seg(order) + QStringLiteral("/chat"); }

// Wakes whoever waits for a download that may never finish.
class Latch : public QObject {
    Q_OBJECT
signals:
    void done();
};

// Shared by the download and the one waiting for it. Both hold it through a shared_ptr, so a
// download that ends after the wait was given up still has a place to write to.
struct Fetched {
    std::optional<QByteArray> bytes;
    bool done = false;
    Latch latch;
};

// Turns a failed download into empty `bytes`, so no exception leaves a task that nobody awaits.
QCoro::Task<void> collect(QCoro::Task<QByteArray> task, std::shared_ptr<Fetched> into) {
    try {
        into->bytes = co_await std::move(task);
    } catch (...) {
        into->bytes.reset();
    }
    // Set before the signal, because the waiter reads it on waking, and because a task that ends
    // without suspending signals before anyone listens.
    into->done = true;
    emit into->latch.done();
}

// The bytes, or none when the download failed or took longer than `ms`; a
// stalled download is left to end by itself.
QCoro::Task<std::optional<QByteArray>> withinLimit(QCoro::Task<QByteArray> task, int ms) {
    auto state = std::make_shared<Fetched>();
    // The returned task is dropped on purpose: the coroutine starts at once and runs on by itself.
    // If it has already finished here, the wait below is skipped.
    collect(std::move(task), state);
    if (!state->done) co_await qCoro(&state->latch, &Latch::done, std::chrono::milliseconds(ms));
    // The wait ends the same way for the signal and for the timeout; `done` tells them apart.
    if (!state->done) co_return std::nullopt;
    co_return state->bytes;
}

// Deletes the recorder only after its cancel has finished. The pointer is tested again because the
// recorder may have gone during the wait.
QCoro::Task<void> dropRecorder(QPointer<VoiceRecorder> recorder) {
    if (!recorder) co_return;
    co_await recorder->cancel();
    if (recorder) recorder->deleteLater();
}

} // namespace

// ---------------------------------------------------------------- helpers

bool orderHasChat(const QJsonObject &order) {
    // These three statuses are enough by themselves. For other statuses the order's "chat" object
    // decides: open, or at least one message. So a closed chat with count 3 can still be read,
    // while one with count 0 is not offered.
    const QString status = textIn(order, "status");
    if (status == QLatin1String("awaiting_provider") || status == QLatin1String("accepted") ||
        status == QLatin1String("awaiting_acknowledgement"))
        return true;
    const QJsonValue chat = order.value(QLatin1String("chat"));
    if (!chat.isObject()) return false;
    const QJsonObject c = chat.toObject();
    // Only a real JSON true counts; the number 1 or the text "true" does not.
    if (c.value(QLatin1String("open")) == QJsonValue(true)) return true;
    const QJsonValue count = c.value(QLatin1String("count"));
    return count.isDouble() && count.toDouble() > 0;
}

QString mmssOf(double secs) {
    // Written as a negated test so that NaN becomes 0 too, not just negative values. The cap below
    // keeps infinity and huge values within qint64. 75.9 gives "1:15", and 3600 gives "60:00", as
    // there is no hours part.
    if (!(secs > 0)) secs = 0;
    const qint64 whole = qint64(std::floor(std::min(secs, 1e12)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The order of the tests matters: a message that was seen is usually within `got` as well, so
// `seen` is tested first. With seen 5 and got 8, message 5 is "seen", 7 is "got" and 9 is "sent".
// A pending message is decided before its number is looked at.
QString tickOf(qint64 n, bool pending, qint64 seen, qint64 got) {
    if (pending) return QStringLiteral("clock");
    if (n <= seen) return QStringLiteral("seen");
    if (n <= got) return QStringLiteral("got");
    return QStringLiteral("sent");
}

QString orderChatTitle(const std::optional<QJsonObject> &pulled) {
    const QString other = pulled ? textIn(*pulled, "other").trimmed() : QString();
    return other.isEmpty() ? QStringLiteral("Order chat") : capital(other);
}

QString orderChatSubtitle(const std::optional<QJsonObject> &pulled, const QJsonObject &order) {
    QString service;
    QString enquiry;
    const QJsonValue job = pulled ? pulled->value(QLatin1String("job")) : QJsonValue();
    if (job.isObject()) {
        service = textIn(job.toObject(), "serviceName");
        enquiry = textIn(job.toObject(), "enquiryNo");
        // Once the answer has a job, only the service name falls back to the order; a missing
        // enquiry number is left out of the subtitle.
        if (service.isEmpty()) service = textIn(order, "serviceName");
    } else {
        service = textIn(order, "serviceName");
        enquiry = textIn(order, "enquiryNo");
    }
    QStringList parts;
    if (!service.isEmpty()) parts << capital(service);
    if (!enquiry.isEmpty()) parts << QStringLiteral("#") + enquiry;
    return parts.join(QStringLiteral(" · "));
}

QString badgeOf(const QString &title) {
    if (title.isEmpty()) return QStringLiteral("?");
    // A first character outside the basic plane, such as an emoji, takes two UTF-16 units; cutting
    // after one would leave half of it.
    const qsizetype n = title.size() >= 2 && title.at(0).isHighSurrogate() && title.at(1).isLowSurrogate() ? 2 : 1;
    return title.left(n).toUpper();
}

// Counts characters as the reader sees them (graphemes), so an accent or a joined emoji is never
// cut apart. Text with no more UTF-16 units than the limit cannot have more graphemes and returns
// early. With a limit of 2, "abc" stops at boundary 2 and gives "ab".
QString clampDraft(const QString &text, int characters) {
    if (text.size() <= characters) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype at = 0;
    while (count < characters) {
        const qsizetype next = finder.toNextBoundary();
        // No further boundary: the text has fewer graphemes than the limit although it has more
        // units, so it is kept whole.
        if (next < 0) return text;
        at = next;
        ++count;
    }
    return at >= text.size() ? text : text.left(at);
}

// ---------------------------------------------------------------- model

int OrderMessagesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// The QML delegates reach the roles by these names, so a name changed here must be changed there
// too.
QHash<int, QByteArray> OrderMessagesModel::roleNames() const {
    return {{KindRole, "kind"},       {MineRole, "mine"},         {TextRole, "text"},   {TimeRole, "time"},
            {TickRole, "tick"},       {DayRole, "day"},           {FirstRole, "first"}, {PendingRole, "pending"},
            {VoiceKeyRole, "voiceKey"}, {SecsRole, "secs"}, {NumberRole, "n"}};
}

QString OrderMessagesModel::dayAt(qsizetype row) const {
    const qint64 at = rows_.at(row).at;
    return dayOf ? dayOf(at) : dayLabel(at);
}

QVariant OrderMessagesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const qsizetype i = index.row();
    const OM &m = rows_.at(i);
    const bool system = m.from == QLatin1String("system");
    // A system message is never the user's own, whatever the role is.
    const bool mine = !system && m.from == role_;
    switch (role) {
    case KindRole:
        if (system) return QStringLiteral("system");
        if (m.unreadable()) return QStringLiteral("locked");
        return m.voice ? QStringLiteral("voice") : QStringLiteral("text");
    case MineRole:
        return mine;
    case TextRole:
        return m.text.value_or(QString());
    case TimeRole:
        return clockText(m.at);
    case TickRole:
        return mine ? tickOf(m.n, m.pending, seen_, got_) : QString();
    case DayRole: {
        const QString day = dayAt(i);
        // The day is given only on the first row of each day and is empty on the others. Three
        // rows from Monday, Monday and Tuesday give "Monday", "", "Tuesday" if the label is the
        // weekday.
        return i == 0 || dayAt(i - 1) != day ? day : QString();
    }
    // True where a run of messages begins: at the top, on a new day, after a system message or
    // when the sender changes. Like the day, it depends on the row before, so a change in the
    // middle of the list affects the row that follows.
    case FirstRole: {
        if (i == 0) return true;
        const OM &prev = rows_.at(i - 1);
        if (dayAt(i - 1) != dayAt(i)) return true;
        return prev.from == QLatin1String("system") || prev.from != m.from;
    }
    case PendingRole:
        return m.pending;
    case VoiceKeyRole:
        // Must be built exactly as in `runPlay`, since it is how a row recognises the clip being
        // played. Order "7" and message 12 give "ov7-12".
        return QStringLiteral("ov") + order_ + QLatin1Char('-') + QString::number(m.n);
    case SecsRole:
        return m.voice ? int(json::wholeOf(m.voice->value(QLatin1String("secs"))).value_or(0)) : 0;
    case NumberRole:
        return m.n;
    }
    return {};
}

// Replaces everything from `from` on, as a removal followed by an insertion, each announced to the
// view around the actual change. With 5 rows, `from` 3 and a tail of 2, rows 3 to 4 are removed
// and rows 3 to 4 inserted. `from` equal to the size simply appends.
void OrderMessagesModel::replaceTail(qsizetype from, const QList<OM> &tail) {
    from = std::clamp<qsizetype>(from, 0, rows_.size());
    if (from < rows_.size()) {
        beginRemoveRows({}, int(from), int(rows_.size() - 1));
        rows_.resize(from);
        endRemoveRows();
    }
    if (!tail.isEmpty()) {
        beginInsertRows({}, int(from), int(from + tail.size() - 1));
        rows_.append(tail);
        endInsertRows();
    }
}

void OrderMessagesModel::setRow(qsizetype row, const OM &m) {
    if (row < 0 || row >= rows_.size()) return;
    rows_[row] = m;
    emit dataChanged(index(int(row)), index(int(row)));
}

// The new values are stored before the signals go out, because the view calls `data()` in
// response. A new role or order can change whose message a row is, so all roles are refreshed;
// moved seen or got numbers touch only the ticks.
void OrderMessagesModel::setContext(const QString &orderId, const QString &role, qint64 seen, qint64 got) {
    const bool roleMoved = role != role_ || orderId != order_;
    const bool ticksMoved = seen != seen_ || got != got_;
    order_ = orderId;
    role_ = role;
    seen_ = seen;
    got_ = got;
    if (rows_.isEmpty()) return;
    if (roleMoved)
        emit dataChanged(index(0), index(int(rows_.size() - 1)));
    else if (ticksMoved)
        emit dataChanged(index(0), index(int(rows_.size() - 1)), {TickRole});
}

// ---------------------------------------------------------------- page state

OrderChatScreenState::RecorderFactory &OrderChatScreenState::recorderFactory() {
    // One factory shared by all pages and returned by reference, so it can be replaced. A
    // replacement counts for recorders made afterwards.
    static RecorderFactory make = [] { return std::unique_ptr<AudioRecorder>(std::make_unique<GstRecorder>()); };
    return make;
}

OrderChatScreenState::PlayerFactory &OrderChatScreenState::playerFactory() {
    static PlayerFactory make = [] { return std::unique_ptr<AudioPlayer>(std::make_unique<GstPlayer>()); };
    return make;
}

OrderChatScreenState::OrderChatScreenState(QObject *parent) : QObject(parent) {
    pollTimer_.setInterval(pollMs);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        if (resumed_) pull();
    });
    connect(&recordTimer_, &QTimer::timeout, this, &OrderChatScreenState::tick);
}

OrderChatScreenState::~OrderChatScreenState() { end(); }

QObject *OrderChatScreenState::storeObject() const { return store_.data(); }

// The keys are bound to the store and the order, so both setters drop them and `keys()` builds
// them again on next use.
void OrderChatScreenState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    store_ = s;
    keys_.reset();
    emit sourceChanged();
}

// Messages and `last_` from an earlier order are not cleared, so the order has to be set before
// `begin()`.
void OrderChatScreenState::setOrder(const QVariantMap &order) {
    order_ = QJsonObject::fromVariantMap(order);
    id_ = textIn(order_, "id");
    keys_.reset();
    emit sourceChanged();
    emit changed();
}

OrderKeys &OrderChatScreenState::keys() {
    if (!keys_) keys_ = std::make_unique<OrderKeys>(store_, id_);
    return *keys_;
}

// Made on first use. Once the page has ended none is made, so a binding that reads it late gets
// null and not a new player.
VoicePlayer *OrderChatScreenState::player() const {
    if (!player_ && !closed_) player_ = std::make_unique<VoicePlayer>(playerFactory()());
    return player_.get();
}

QObject *OrderChatScreenState::playerObject() const { return player(); }

QString OrderChatScreenState::title() const { return orderChatTitle(pulled_); }
QString OrderChatScreenState::subtitle() const { return orderChatSubtitle(pulled_, order_); }
QString OrderChatScreenState::badge() const { return badgeOf(title()); }

// False until the first answer has arrived.
bool OrderChatScreenState::chatOpen() const {
    return pulled_ && pulled_->value(QLatin1String("open")) == QJsonValue(true);
}

QString OrderChatScreenState::closedText() const {
    const QJsonValue deal = pulled_ ? pulled_->value(QLatin1String("deal")) : QJsonValue();
    if (deal.isObject() && textIn(deal.toObject(), "status") == QLatin1String("done"))
        return QStringLiteral("This chat is closed — the deal is done.");
    return QStringLiteral("This chat is closed.");
}

QString OrderChatScreenState::role() const { return pulled_ ? textIn(*pulled_, "role") : QString(); }

void OrderChatScreenState::setActing(bool on) {
    if (on == acting_) return;
    acting_ = on;
    emit changed();
}

void OrderChatScreenState::setStripOpen(bool on) {
    if (on == stripOpen_) return;
    stripOpen_ = on;
    emit changed();
}

void OrderChatScreenState::setDraft(const QString &text) {
    const QString kept = clampDraft(text, kMaxChars);
    // Comes before the comparison with `draft_`: when the draft is already at the limit and one
    // more character is typed, the kept text equals the draft, yet the input field still has to be
    // set back.
    if (kept != text) emit draftSet(kept);
    if (kept == draft_) return;
    draft_ = kept;
    emit draftChanged();
    emit changed();
}

QString OrderChatScreenState::action() const {
    if (sending_) return QStringLiteral("busy");
    if (recording_ || !draft_.trimmed().isEmpty()) return QStringLiteral("send");
    return QStringLiteral("mic");
}

void OrderChatScreenState::note(const QString &text) {
    if (page_ && !closed_) toast(page_, text);
}

// ---- life of the page

void OrderChatScreenState::begin(QQuickItem *page, QQuickItem *list) {
    // A later call only exchanges the page and the list; polling and the connection to the
    // application state are set up once.
    page_ = page;
    list_ = list;
    if (begun_ || closed_) return;
    begun_ = true;
    appLink_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                       &OrderChatScreenState::appStateChanged);
    QPointer<OrderChatScreenState> self(this);
    // Only this first pull asks for the scroll with true, and only if an answer came.
    QCoro::connect(pullNow(), this, [self] {
        if (self && !self->closed_ && self->pulled_) emit self->scrollToEnd(true);
    });
    pollTimer_.setInterval(pollMs);
    pollTimer_.start();
}

// May be called by the page and again by the destructor; the second call does nothing. `closed_`
// is set first, because coroutines still waiting test it when they resume.
void OrderChatScreenState::end() {
    if (closed_) return;
    closed_ = true;
    page_ = nullptr;
    disconnect(appLink_);
    pollTimer_.stop();
    recordTimer_.stop();
    recording_ = false;
    // The recorder is a child of this object. It is unparented first, or it would be deleted along
    // with the page state while its cancel is still running.
    if (recorder_) {
        // A recording under way goes with the page; nothing is sent.
        recorder_->setParent(nullptr);
        dropRecorder(recorder_);
        recorder_ = nullptr;
    }
    // The player deletes its clip files as it goes.
    emit changed();
    player_.reset();
}

// Pulls at once on coming back to the foreground, without waiting for the timer, whose pulls are
// skipped while the app is not active.
void OrderChatScreenState::appStateChanged(Qt::ApplicationState state) {
    const bool was = resumed_;
    resumed_ = state == Qt::ApplicationActive;
    if (resumed_ && !was) pull();
}

// ---- pulling

void OrderChatScreenState::pull() { pullNow(); }

QCoro::Task<void> OrderChatScreenState::pullNow() {
    if (closed_ || !store_) co_return;
    // One request at a time, since two would ask for the same messages with the same `last_`. A
    // call made meanwhile returns immediately and is remembered as one repeat, however many there
    // were.
    if (pulling_) {
        pullAgain_ = true;
        co_return;
    }
    pulling_ = true;
    QPointer<OrderChatScreenState> self(this);
    QPointer<QuelStore> store = store_;
    QString path = chatPath(id_) + QStringLiteral("?after=") + QString::number(last_);
    if (store->ring && store->ring->device) path += QStringLiteral("&device=") + qv(store->ring->device->id);
    std::optional<QString> failure;
    try {
        const QJsonValue answer = co_await store->api->req(QStringLiteral("GET"), path);
        if (self && !self->closed_ && answer.isObject()) self->take(answer.toObject());
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (...) {
        failure = kOrderChatNotOpened;
    }
    if (!self) co_return;
    // An error is shown only while there is nothing else to show. After the first answer a failed
    // pull stays silent and the next one asks again from the same `last_`.
    if (failure && !closed_ && !pulled_) {
        error_ = *failure;
        emit changed();
    }
    // Cleared before the repeat, otherwise `pull()` would only set `pullAgain_` again and no
    // request would go out.
    pulling_ = false;
    if (pullAgain_ && !closed_) {
        pullAgain_ = false;
        pull();
    }
}

// Without a list the answer is yes. With origin 0, content height 1000 and view height 600 the
// lowest position is 400, so a `contentY` of 380 leaves 20 to compare with `kNearEnd`. Content
// shorter than the view gives a negative distance.
bool OrderChatScreenState::atEnd() const {
    if (!list_) return true;
    const double contentY = QQmlProperty::read(list_, QStringLiteral("contentY")).toDouble();
    const double originY = QQmlProperty::read(list_, QStringLiteral("originY")).toDouble();
    const double contentHeight = QQmlProperty::read(list_, QStringLiteral("contentHeight")).toDouble();
    const double maxY = originY + contentHeight - list_->height();
    return maxY - contentY < kNearEnd;
}

// Works one answer into the page. The keys are synced first because the messages are opened with
// them; then the new messages are read, the locked ones tried again, and only then is the model
// changed.
void OrderChatScreenState::take(const QJsonObject &response) {
    const QString role = textIn(response, "role");
    const QJsonValue e2e = response.value(QLatin1String("e2e"));
    if (store_ && store_->ring && store_->ring->device && e2e.isObject()) {
        try {
            // A failed sync must not hold back the messages: they are taken anyway, and those that
            // stay locked are tried again with each later answer.
            keys().sync(e2e.toObject(), role);
        } catch (...) {
        }
    }
    const qint64 now = store_ ? store_->clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    QList<OM> fresh;
    QSet<qint64> taken;
    const QJsonValue list = response.value(QLatin1String("messages"));
    if (list.isArray())
        for (const QJsonValue &v : list.toArray()) {
            if (!v.isObject()) continue;
            OM m = OM::of(v.toObject(), keys(), now);
            // `last_` moves only at the end, so it cannot catch a number that comes twice in one
            // answer; `taken` does. With `last_` 12 and an answer of 12, 13, 13, one message is
            // added.
            if (m.n <= last_ || taken.contains(m.n)) continue;
            taken.insert(m.n);
            fresh.append(m);
        }

    // Messages shown already get another chance to open.
    const QList<OM> &shown = model_.rows();
    // Pending rows always stand behind the numbered ones, so this index splits the list in two; it
    // is the row count when nothing is pending.
    qsizetype firstPending = shown.size();
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown.at(i).pending) {
            firstPending = i;
            break;
        }
    QList<qsizetype> reopened;
    // A copy, so that opening does not change model rows behind the view's back; the results go in
    // through `setRow`.
    QList<OM> head = shown.mid(0, firstPending);
    for (qsizetype i = 0; i < head.size(); ++i) {
        OM &m = head[i];
        const bool sealedText = m.enc && !m.text;
        const bool lockedClip = m.voice && !m.pending && !m.canOpen;
        if (!sealedText && !lockedClip) continue;
        m.tryOpen(keys());
        if (bool(m.text) != !sealedText || m.canOpen != !lockedClip) reopened.append(i);
    }

    // Measured before the model changes, because new rows make the content taller and the reader
    // would then seem to be away from the end.
    const bool wasAtEnd = atEnd();
    pulled_ = response;
    error_.reset();
    // A new message of one's own in the answer is taken to be the one that was pending, so the
    // pending rows are dropped; otherwise they move behind the new ones. Rows 1, 2, pending plus
    // message 3 from the other side give 1, 2, 3, pending; if 3 is one's own, they give 1, 2, 3.
    bool ownNew = false;
    for (const OM &m : fresh) ownNew = ownNew || m.from == role;
    QList<OM> tail = fresh;
    if (!ownNew) tail.append(shown.mid(firstPending));
    for (qsizetype i : reopened) model_.setRow(i, head.at(i));
    if (!fresh.isEmpty() || ownNew) model_.replaceTail(firstPending, tail);
    // The highest number actually taken: a paged answer leaves no hole.
    for (const OM &m : fresh) last_ = std::max(last_, m.n);
    // Comes after the insertion, so rows just added under an old role are refreshed as well.
    model_.setContext(id_, role, json::wholeOf(response.value(QLatin1String("seen"))).value_or(0),
                      json::wholeOf(response.value(QLatin1String("got"))).value_or(0));
    emit changed();
    emit pulledNow();
    // Someone reading further up is not pulled down by a new message.
    if (!fresh.isEmpty() && wasAtEnd) emit scrollToEnd(false);
}

// ---- sending

void OrderChatScreenState::addPending(OM m) {
    QList<OM> tail{m};
    model_.replaceTail(model_.rows().size(), tail);
}

// Finds the row by its local serial, as it has no number from the service yet. The rows after it
// are put in anew, so their day and run start are worked out against their new neighbour. Nothing
// happens if a pull has already removed it.
void OrderChatScreenState::dropPending(quint64 local) {
    const QList<OM> &rows = model_.rows();
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (rows.at(i).pending && rows.at(i).local == local) {
            QList<OM> tail = rows.mid(i + 1);
            model_.replaceTail(i, tail);
            return;
        }
}

void OrderChatScreenState::press() {
    // `starting_` covers the time in which the recorder is still opening, so a second press cannot
    // start another recording.
    if (sending_ || starting_) return;
    if (recording_ || !draft_.trimmed().isEmpty())
        send();
    else
        startRecording();
}

void OrderChatScreenState::send() {
    // A recording under way goes first: it is stopped and sent, and a typed draft stays where it
    // is.
    if (recording_) {
        runStop(true);
        return;
    }
    const QString text = draft_.trimmed();
    // An answer is needed first, since the role and the key state used for sealing come from it.
    if (text.isEmpty() || sending_ || !pulled_ || closed_) return;
    // Counts UTF-16 units where `clampDraft` counts graphemes, so a draft full of emoji can pass
    // there and be stopped here; the draft is kept.
    if (text.size() > kMaxChars) {
        note(kOrderTextTooLong);
        return;
    }
    if (!store_ || !store_->ring || !store_->ring->device) {
        note(kOrderNotReady);
        return;
    }
    runSend(text);
}

// Registers this device's public key with the service, once per page after it has succeeded. A
// failure does not stop the send that called it.
QCoro::Task<void> OrderChatScreenState::ensureDevice() {
    if (registered_ || !store_ || !store_->ring || !store_->ring->device) co_return;
    QPointer<OrderChatScreenState> self(this);
    QPointer<QuelStore> store = store_;
    const QJsonObject body{{QStringLiteral("pub"), store->ring->device->pub}};
    try {
        co_await store->api->req(QStringLiteral("POST"), QStringLiteral("/api/jobs/chat/device"), body);
        if (self) self->registered_ = true;
    } catch (...) {
        // the next send tries again
    }
}

// Everything up to the first wait happens at once: the field is emptied, the pending row appears
// and `sending_` blocks a second send. If it fails, the row is taken out and the text comes back.
QCoro::Task<void> OrderChatScreenState::runSend(QString text) {
    QPointer<OrderChatScreenState> self(this);
    QPointer<QuelStore> store = store_;
    const QString role = this->role();
    const QString id = id_;
    setDraft(QString());
    // `setDraft` signals the field only when it had to shorten the text, so emptying it needs its
    // own signal.
    emit draftSet(QString());
    OM m;
    m.from = role;
    m.at = store->clock->nowMs();
    m.text = text;
    m.pending = true;
    m.local = ++localSerial_;
    addPending(m);
    sending_ = true;
    emit changed();
    emit scrollToEnd(false);

    std::optional<QString> problem;
    try {
        co_await ensureDevice();
        if (!self || self->closed_ || !store) co_return;
        // Read only after the wait, because a pull in the meantime may have brought a newer key
        // state.
        const QJsonValue e2e = pulled_->value(QLatin1String("e2e"));
        if (!e2e.isObject()) throw std::runtime_error("no key state");
        // An own object and not `keys()`, which a changed store or order, or the end of the page,
        // could destroy while the sealing is waiting.
        const OrderKeys keys(store, id);
        const QJsonObject sealed = co_await keys.write(e2e.toObject(), role, text);
        // Only the store is needed from here to the post, so a message is still sent if the page
        // closes during sealing.
        if (!store) co_return;
        const QJsonObject body{{QStringLiteral("enc"), sealed}};
        co_await store->api->req(QStringLiteral("POST"), chatPath(id), body);
        if (!self || self->closed_) co_return;
        // If another pull is running, this returns at once; the message then arrives with the
        // repeat, and its pending row stays until then.
        co_await pullNow();
        if (!self || self->closed_) co_return;
        emit scrollToEnd(false);
    } catch (const ApiError &e) {
        problem = e.message;
    } catch (...) {
        problem = kOrderNotSent;
    }
    if (!self || closed_) co_return;
    if (problem) {
        dropPending(m.local);
        // The text is put back only if nothing new has been typed meanwhile.
        if (draft_.trimmed().isEmpty()) {
            setDraft(text);
            emit draftSet(draft_);
        }
        note(*problem);
    }
    sending_ = false;
    emit changed();
}

// ---- voice

void OrderChatScreenState::startRecording() { runStart(); }

void OrderChatScreenState::stopRecording(bool discard) { runStop(!discard); }

QCoro::Task<void> OrderChatScreenState::runStart() {
    if (recording_ || starting_ || sending_ || !pulled_ || closed_) co_return;
    // Kept for later recordings once made.
    if (!recorder_)
        recorder_ = new VoiceRecorder(recorderFactory()(), recorderClock ? recorderClock : SystemClock::instance(), this);
    starting_ = true;
    QPointer<OrderChatScreenState> self(this);
    QPointer<VoiceRecorder> recorder = recorder_;
    const std::optional<QString> error = co_await recorder->start();
    if (!self) co_return;
    starting_ = false;
    // The page closed while the recorder was starting, so whatever was started is cancelled.
    if (closed_) {
        if (recorder) co_await recorder->cancel();
        co_return;
    }
    if (error) {
        note(*error);
        co_return;
    }
    recording_ = true;
    recordSecs_ = 0;
    recordTimer_.setInterval(recordTickMs);
    recordTimer_.start();
    emit changed();
}

void OrderChatScreenState::tick() {
    if (closed_ || !recording_ || !recorder_) return;
    recordSecs_ = recorder_->secs();
    emit changed();
    // At the longest allowed length the recording stops by itself and is sent, not discarded.
    if (recordSecs_ >= kMaxVoiceSecs) runStop(true);
}

QCoro::Task<void> OrderChatScreenState::runStop(bool send) {
    recordTimer_.stop();
    if (!recording_) co_return;
    // Cleared before the wait, so the timer and a press arriving together cannot stop and send the
    // same recording twice.
    recording_ = false;
    emit changed();
    QPointer<OrderChatScreenState> self(this);
    QPointer<VoiceRecorder> recorder = recorder_;
    if (!recorder) co_return;
    if (!send) {
        co_await recorder->cancel();
        co_return;
    }
    const RecordingResult result = co_await recorder->stop();
    if (!self || closed_) co_return;
    if (!result.clip) {
        // No clip has two causes: the recording failed, or it was too short to send.
        note(result.failed ? kRecordFailed : kOrderVoiceTooShort);
        co_return;
    }
    if (result.clip->bytes.size() > kMaxVoiceBytes) {
        note(kOrderVoiceTooLong);
        co_return;
    }
    if (!pulled_ || !store_ || !store_->ring || !store_->ring->device) {
        note(kOrderNotReady);
        co_return;
    }
    co_await sendVoice(*result.clip);
}

// Follows the same path as `runSend`, with one difference on failure: the clip is not kept, so it
// has to be recorded again.
QCoro::Task<void> OrderChatScreenState::sendVoice(Recording clip) {
    QPointer<OrderChatScreenState> self(this);
    QPointer<QuelStore> store = store_;
    const QString role = this->role();
    const QString id = id_;
    // A clip shorter than a second is given as 1, so a row never shows a length of 0.
    const int secs = std::clamp(clip.seconds, 1, kMaxVoiceSecs);
    const QString mime = QStringLiteral("audio/mp4");
    OM m;
    m.from = role;
    m.at = store->clock->nowMs();
    // Enough to show the row; it holds no key or data, and `play` refuses pending rows.
    m.voice = QJsonObject{{QStringLiteral("secs"), secs}, {QStringLiteral("mime"), mime}};
    m.pending = true;
    m.local = ++localSerial_;
    addPending(m);
    sending_ = true;
    emit changed();
    emit scrollToEnd(false);

    std::optional<QString> problem;
    try {
        co_await ensureDevice();
        if (!self || self->closed_ || !store) co_return;
        const QJsonValue e2e = pulled_->value(QLatin1String("e2e"));
        if (!e2e.isObject()) throw std::runtime_error("no key state");
        const OrderKeys keys(store, id);
        const QJsonObject sealed = co_await keys.writeVoice(e2e.toObject(), role, clip.bytes);
        if (!store) co_return;
        // The length and type travel beside the sealed parts, so they can be read without opening
        // the clip.
        const QJsonObject voice{{QStringLiteral("k"), sealed.value(QLatin1String("k"))},
                                {QStringLiteral("iv"), sealed.value(QLatin1String("iv"))},
                                {QStringLiteral("data"), sealed.value(QLatin1String("data"))},
                                {QStringLiteral("secs"), secs},
                                {QStringLiteral("mime"), mime}};
        const QJsonObject body{{QStringLiteral("voice"), voice}};
        co_await store->api->req(QStringLiteral("POST"), chatPath(id) + QStringLiteral("/voice"), body);
        if (!self || self->closed_) co_return;
        co_await pullNow();
        if (!self || self->closed_) co_return;
        emit scrollToEnd(false);
    } catch (const ApiError &e) {
        problem = e.message;
    } catch (...) {
        problem = kOrderVoiceNotSent;
    }
    if (!self || closed_) co_return;
    if (problem) {
        dropPending(m.local);
        note(*problem);
    }
    sending_ = false;
    emit changed();
}

void OrderChatScreenState::play(int row) {
    const QList<OM> &rows = model_.rows();
    if (row < 0 || row >= rows.size() || closed_) return;
    const OM &m = rows.at(row);
    if (!m.voice || m.pending) return;
    // Passed as a copy, because a pull may replace the rows while the clip is loading.
    runPlay(m);
}

QCoro::Task<void> OrderChatScreenState::runPlay(OM m) {
    QPointer<OrderChatScreenState> self(this);
    QPointer<VoicePlayer> player = this->player();
    if (!player) co_return;
    const QString key = QStringLiteral("ov") + id_ + QLatin1Char('-') + QString::number(m.n);
    QString mime = textIn(*m.voice, "mime");
    if (mime.isEmpty()) mime = QStringLiteral("audio/mp4");
    const OrderKeys keys(store_, id_);
    QPointer<QuelStore> store = store_;
    const QString path = chatPath(id_) + QStringLiteral("/voice/") + seg(QString::number(m.n));
    const int limit = voiceFetchLimitMs;
    // Captures copies and a guarded store pointer, nothing of the page, so it stays valid if the
    // page goes during the download. The captures live in `fetch` itself, which as a local here
    // lasts until `toggle` has returned.
    VoicePlayer::Fetch fetch = [store, keys, path, m, limit]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!store) co_return std::nullopt;
        const std::optional<QByteArray> sealed = co_await withinLimit(store->api->bytes(path), limit);
        if (!sealed) co_return std::nullopt;
        co_return keys.readVoice(*m.voice, m.from, *sealed);
    };
    const std::optional<QString> problem = co_await player->toggle(key, mime, fetch);
    if (!self || closed_) co_return;
    // The reader gets one fixed message, whatever the cause was.
    if (problem) note(kOrderVoiceUnplayable);
}

// ---------------------------------------------------------------- opening

QCoro::Task<void> openOrderChat(QQuickItem *context, QuelStore *store, QJsonObject order) {
    // Has to come before the popup loads its QML, which uses these types.
    registerBusinessTypes();
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store));
    props.insert(QStringLiteral("order"), order.toVariantMap());
    co_await showPopup(context, QUrl(QStringLiteral("qrc:/quel/qml/OrderChatScreen.qml")), props, 580);
}

} // namespace quel

#include "order_chat.moc"
