// The message road out of this device: a local echo at once, then in the
// background the virus check, the key, the sealed upload and the sealed post,
// and the service's message in the echo's place. Edits and forwarding use the
// same road.
#include "core/store.h"

#include "core/content.h"
#include "core/crypto.h"
#include "core/json_read.h"
#include "core/key_ring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>
#include <stdexcept>

namespace quel {

namespace {

// Searched for inside the error text of an ApiError in deliver. A match is the sole reason for
// another try there, so this wording must stay a part of what the service answers.
const QString kPeopleChanged = QStringLiteral("people in this chat changed");
const QString kNoConnection = QStringLiteral("Not sent: no connection. Tap to send it again.");
const QString kNotSent = QStringLiteral("That message could not be sent. Tap to send it again.");

QString chatPath(const QString &chatId) { return QStringLiteral("/api/quel/chats/") + seg(chatId); }

// Wraps bytes that are already here in a task, because mediaCache holds shared tasks and not plain
// bytes. The argument is taken by value so that the coroutine keeps its own copy.
QCoro::Task<std::optional<QByteArray>> readyBytes(std::optional<QByteArray> bytes)
{
    co_return bytes;
}

// The service's "error" text of an answer, else `fallback`.
QString errorOf(const QJsonValue &answer, const QString &fallback)
{
    const QJsonValue e = answer.isObject() ? answer.toObject().value(QLatin1String("error")) : QJsonValue();
    return e.isString() ? e.toString() : fallback;
}

// The "f" object of the body. A message with no body, or with an "f" that is not an object, gives
// an empty object, so callers can look a field up without a check first.
QJsonObject fileInfoOf(const Msg &m)
{
    const QJsonValue f = m.body ? m.body->value(QLatin1String("f")) : QJsonValue();
    return f.isObject() ? f.toObject() : QJsonObject();
}

// The kinds whose bytes go into mediaCache. deliver and forward ask here, while sendPhoto,
// sendVoice and sendFile pass the matching choice to addEcho themselves.
bool cachedKind(const QString &kind)
{
    return kind == QLatin1String("photo") || kind == QLatin1String("voice");
}

// A message that cannot be sent for a reason of its own (no key held).
struct NoKey : std::runtime_error {
    // Not an ApiError on purpose of flow: the retry branch in deliver catches ApiError alone, so a
    // missing key ends the send at once and the echo gets the general kNotSent text.
    NoKey() : std::runtime_error("no chat key") {}
};

} // namespace

// Builds a nine character id from random bytes, 16 at a time. The outer loop draws again when too
// many bytes of a batch were thrown away to fill all nine places.
QString QuelStore::newId() const
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString out;
    while (out.size() < 9) {
        // 252 = 7 x 36: bytes above it are drawn again, so no letter is favoured.
        for (const char c : randomBytes(16)) {
            const quint8 b = quint8(c);
            // 256 is 7 x 36 + 4, so without this the values 252 to 255 would give a, b, c and d an
            // eighth chance. A byte of 251 is kept: 251 % 36 is 35, the letter '9'.
            if (b >= 252) continue;
            out += letters.at(b % 36);
            if (out.size() == 9) break;
        }
    }
    return out;
}

// The name under which deliver hands bytes to the virus check. Photo, voice and video get fixed
// names; a voice message of type audio/mp4 matches neither ogg nor wav and becomes voice.m4a.
// Other kinds use the name in their file info, or "file" without one.
QString QuelStore::scanName(const Msg &m)
{
    if (m.kind == QLatin1String("photo")) return QStringLiteral("photo.jpg");
    if (m.kind == QLatin1String("voice")) {
        const QString mime = m.mime();
        if (mime.contains(QLatin1String("ogg"))) return QStringLiteral("voice.ogg");
        if (mime.contains(QLatin1String("wav"))) return QStringLiteral("voice.wav");
        return QStringLiteral("voice.m4a");
    }
    if (m.kind == QLatin1String("video")) return QStringLiteral("video.mp4");
    return json::textOf(fileInfoOf(m).value(QLatin1String("n"))).value_or(QStringLiteral("file"));
}

// Moves the pending reply from the view into the message. The snippet goes into the body, which is
// sealed later, while the returned id travels beside it in the post. Call it after the last check
// that can refuse the message, or the user loses the chosen reply, and before Msg::local takes the
// body.
std::optional<QString> QuelStore::attachReply(QJsonObject &body, const QString &kind)
{
    if (!view || !view->replyTo) return std::nullopt;
    const Msg target = *view->replyTo;
    // The target was copied above because this destroys the original. Clearing it keeps the next
    // message from becoming a reply too.
    view->replyTo.reset();
    body.insert(QStringLiteral("r"), replySnippet(target, kind));
    return target.id;
}

// Shows the message before any network work. Needs an open view and an echo with a cid. The bytes
// stay in pendingBytes under that cid until the send succeeds or the failed message is dropped,
// which is what lets sendAgain work. The echo is moved into the list last, since its ids are read
// first.
void QuelStore::addEcho(Msg echo, const std::optional<QByteArray> &bytes, bool cacheIt)
{
    if (bytes) {
        pendingBytes.insert(*echo.cid, *bytes);
        if (cacheIt)
            mediaCache.put(QStringLiteral("m:") + echo.id, SharedTask<std::optional<QByteArray>>(readyBytes(bytes)));
    }
    view->msgs.append(std::move(echo));
    notifyListeners();
}

// Returns a text only when the content is refused. No value means it was sent, was handed on as an
// edit, or there was nothing to do: no view, a view still loading, or blank text. A later failure
// shows on the echo, or in notice for an edit.
std::optional<QString> QuelStore::sendText(const QString &text)
{
    if (!view || view->loading) return std::nullopt;
    // Only white space at the end is cut; leading space is kept. "  hi " has five characters, end
    // stops at 4, and "  hi" is sent.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    const QString cut = text.left(end);
    if (cut.trimmed().isEmpty()) return std::nullopt;
    // Checked before the view is touched, so a refused text leaves a pending edit or reply as it
    // was.
    if (auto problem = contentProblem(cut)) return problem;

    if (view->editing) {
        const Msg target = *view->editing;
        view->editing.reset();
        notifyListeners();
        // An edit starts from the whole old body and replaces just "t", so a file entry or a reply
        // snippet in it survives.
        QJsonObject body = target.body.value_or(QJsonObject());
        body.insert(QStringLiteral("t"), cut);
        change(view->chat, target.id, body);
        return std::nullopt;
    }
    QJsonObject body{{QStringLiteral("t"), cut}};
    const std::optional<QString> reply = attachReply(body, QStringLiteral("text"));
    const QString cid = newId();
    addEcho(Msg::local(view->chat, cid, userId, body, false, QStringLiteral("text"), reply, clock), std::nullopt, false);
    // Not awaited: the send goes on by itself and reports through the echo. addEcho has to come
    // first, because deliver looks for the echo at its start and stops when there is none.
    // viewTurn lets it find this same view again later.
    deliver(nullptr, viewTurn, cid, std::nullopt, false);
    return std::nullopt;
}

// Height comes before width in the arguments. The bytes are described as image/jpeg whatever the
// name says, so the caller must pass a JPEG.
std::optional<QString> QuelStore::sendPhoto(const QString &caption, int height, const QByteArray &bytes,
                                            const QString &thumb, int width, const QString &name)
{
    if (!view || view->loading) return QStringLiteral("Open the chat again and send the photo once more.");
    const QString said = caption.trimmed();
    // An empty caption is neither checked nor stored, so such a photo has no "t" in its body at
    // all.
    if (!said.isEmpty())
        if (auto problem = contentProblem(said)) return problem;
    QJsonObject body;
    if (!said.isEmpty()) body.insert(QStringLiteral("t"), said);
    body.insert(QStringLiteral("f"), QJsonObject{{QStringLiteral("m"), QStringLiteral("image/jpeg")},
                                                 {QStringLiteral("w"), width},
                                                 {QStringLiteral("h"), height},
                                                 {QStringLiteral("th"), thumb},
                                                 {QStringLiteral("s"), qint64(bytes.size())},
                                                 {QStringLiteral("n"), name}});
    const std::optional<QString> reply = attachReply(body, QStringLiteral("photo"));
    const QString cid = newId();
    addEcho(Msg::local(view->chat, cid, userId, body, false, QStringLiteral("photo"), reply, clock), bytes, true);
    deliver(nullptr, viewTurn, cid, bytes, false);
    return std::nullopt;
}

std::optional<QString> QuelStore::sendVoice(const QByteArray &bytes, int seconds, const QList<int> &waveform)
{
    if (!view || view->loading) return QStringLiteral("Open the chat again and record once more.");
    // The limit itself still passes; one byte more is refused. This comes before attachReply, so
    // the chosen reply is kept for a shorter recording.
    if (bytes.size() > kVoiceMax) return QStringLiteral("That voice message is too long.");
    QJsonArray wave;
    for (int bar : waveform) wave.append(bar);
    QJsonObject body{{QStringLiteral("f"), QJsonObject{{QStringLiteral("m"), QStringLiteral("audio/mp4")},
                                                       {QStringLiteral("d"), seconds},
                                                       {QStringLiteral("wf"), wave},
                                                       {QStringLiteral("s"), qint64(bytes.size())}}}};
    const std::optional<QString> reply = attachReply(body, QStringLiteral("voice"));
    const QString cid = newId();
    addEcho(Msg::local(view->chat, cid, userId, body, false, QStringLiteral("voice"), reply, clock), bytes, true);
    deliver(nullptr, viewTurn, cid, bytes, false);
    return std::nullopt;
}

// A "file" must bring a ticket from scanFile. Other kinds may come without one, and deliver then
// has the bytes checked before it uploads them.
std::optional<QString> QuelStore::sendFile(const QByteArray &bytes, const QString &kind, const QString &mime,
                                           const QString &name, const std::optional<QString> &ticket)
{
    if (!view || view->loading) return QStringLiteral("Open the chat again and send the file once more.");
    if (bytes.size() > kFileMax) return QStringLiteral("That file is too large. Files up to 16 MB can be sent.");
    if (kind == QLatin1String("file") && !ticket) return QStringLiteral("The file was not checked for viruses.");
    QJsonObject body{{QStringLiteral("f"), QJsonObject{{QStringLiteral("m"), mime},
                                                       {QStringLiteral("s"), qint64(bytes.size())},
                                                       {QStringLiteral("n"), name}}}};
    const std::optional<QString> reply = attachReply(body, kind);
    const QString cid = newId();
    // Stored before deliver starts, because deliver looks for a ticket under this cid and would
    // otherwise check the same bytes a second time.
    if (ticket) scanTickets.insert(cid, *ticket);
    addEcho(Msg::local(view->chat, cid, userId, body, false, kind, reply, clock), bytes, false);
    deliver(nullptr, viewTurn, cid, bytes, false);
    return std::nullopt;
}

// Gives the ticket that later goes into the post as "scan". A status outside 200 to 299 throws,
// and so does a good status whose answer has no text ticket, so a caller never goes on with an
// empty result.
QCoro::Task<QString> QuelStore::scanFile(QByteArray bytes, QString name)
{
    const Api::RawResult r = co_await api->raw(QStringLiteral("/api/quel/scan?name=") + qv(name), bytes);
    const QJsonValue ticket = r.data.isObject() ? r.data.toObject().value(QLatin1String("ticket")) : QJsonValue();
    if (r.status >= 200 && r.status <= 299 && ticket.isString()) co_return ticket.toString();
    throw ApiError(r.status, errorOf(r.data, QStringLiteral("The file could not be checked. Please try again.")), r.data);
}

// Takes the echo of cid through the whole send. With side null the echo lives in the open view,
// found anew by turn; otherwise in side, which must outlive this task. With again set, it first
// looks for a copy the service already has. Failures end up on the echo and are not thrown.
QCoro::Task<void> QuelStore::deliver(ChatView *side, quint64 turn, QString cid, std::optional<QByteArray> bytes,
                                     bool fwd, bool again)
{
    QPointer<QuelStore> self(this);
    const qint64 g = gen;
    const QString me = userId;
    const QString echoId = QStringLiteral("l") + cid;
    // The store may be destroyed or change its gen during each co_await, so this is asked after
    // every one of them. The null test must come first, as gen is read through self.
    auto moved = [&] { return !self || self->gen != g; };
    // Looked up afresh at each use, since the view may have closed or changed while a request was
    // under way. A ChatView or Msg pointer must not be kept across a co_await.
    auto target = [&]() -> ChatView * { return moved() ? nullptr : side ? side : self->viewOf(turn); };
    auto echoIn = [&](ChatView *v) -> Msg * {
        if (!v) return nullptr;
        for (qsizetype i = v->msgs.size() - 1; i >= 0; --i)
            if (v->msgs.at(i).id == echoId) return &v->msgs[i];
        return nullptr;
    };
    const Msg *found = echoIn(target());
    if (!found || cid.isEmpty()) co_return;
    // A copy, because the list can change during the awaits and the message found above may move
    // or disappear.
    const Msg echo = *found;
    const QString chatId = echo.chat;
    // The newest stored message in front of the echo: the service's copy of the
    // echo, if it has one, is newer.
    std::optional<qint64> anchor;
    // Walks back from the echo to the nearest id that reads as a number. With ids 40, 41, lx and
    // then the echo, lx is skipped as a local id and the anchor is 41. With no such message the
    // anchor stays empty.
    if (ChatView *v = again ? target() : nullptr) {
        qsizetype i = v->msgs.size() - 1;
        while (i >= 0 && &v->msgs.at(i) != found) --i;
        while (--i >= 0 && !anchor) anchor = json::integerOfText(v->msgs.at(i).id);
    }

    std::optional<ApiError> failure;
    bool otherFailure = false;
    QJsonObject answer;
    std::optional<Msg> already;
    try {
        if (again) {
            // The answer to the last post may have been lost after the service
            // stored the message: look for it before posting a second copy.
            auto enough = [cid, anchor](const QList<Msg> &page) {
                // Tells pagesBack when to stop. With anchor 41, a page holding 60 to 42 asks for
                // more unless our cid is in it; a page that reaches 41 ends the search.
                return std::any_of(page.cbegin(), page.cend(), [&](const Msg &m) {
                    const std::optional<qint64> id = json::integerOfText(m.id);
                    return m.cid == cid || (anchor && id && *id <= *anchor);
                });
            };
            const PagesBack back = co_await pagesBack(chatId, enough);
            if (moved()) co_return;
            // The sender is compared as well as the cid, because cids are made on the devices and
            // the same one from another person would not be our message.
            for (const Msg &m : back.msgs)
                if (m.cid == cid && m.from == me && m.stored()) already = m;
        }
        // A ticket from the caller or from an earlier try is used again. It is stored as soon as
        // it arrives, so a failure later on does not cost another check.
        if (!already && bytes && !self->scanTickets.contains(cid)) {
            const QString ticket = co_await scanFile(*bytes, scanName(echo));
            if (moved()) co_return;
            self->scanTickets.insert(cid, ticket);
        }
        // Tries are 0, 1 and 2, and those after the first ask the ring for a fresh key. A copy
        // found on the service skips the loop, so nothing is posted twice.
        for (int attempt = 0; attempt < 3 && !already; ++attempt) {
            try {
                const QString kid = co_await self->ring->keyToWrite(chatId, attempt > 0);
                if (moved()) co_return;
                const std::optional<QByteArray> key = self->ring->keyOf(chatId, kid);
                if (!key) throw NoKey();
                // These fields travel outside the sealed body. clientId is what lets a later try
                // recognise a message whose answer was lost.
                QJsonObject post{{QStringLiteral("kind"), echo.kind},
                                 {QStringLiteral("clientId"), cid},
                                 {QStringLiteral("fwd"), fwd ? 1 : 0}};
                if (bytes) {
                    // Sealed and uploaded inside the loop, because the sealing takes the key and
                    // its kid, and both can differ on the next try. An upload from an earlier try
                    // would not fit the new key.
                    const QByteArray sealed = sealFile(*key, chatId, kid, me, *bytes);
                    const QString uploadPath = chatPath(chatId) + QStringLiteral("/media");
                    const Api::RawResult up = co_await self->api->raw(uploadPath, sealed);
                    if (moved()) co_return;
                    const QJsonValue mediaKey = up.data.isObject() ? up.data.toObject().value(QLatin1String("key")) : QJsonValue();
                    if (up.status < 200 || up.status > 299 || !mediaKey.isString())
                        throw ApiError(up.status, errorOf(up.data, QStringLiteral("The file did not arrive. Please try again.")),
                                       up.data);
                    post.insert(QStringLiteral("media"), mediaKey.toString());
                }
                const auto ticket = self->scanTickets.constFind(cid);
                if (ticket != self->scanTickets.constEnd()) post.insert(QStringLiteral("scan"), *ticket);
                if (echo.reply) post.insert(QStringLiteral("reply"), *echo.reply);
                const QString plain = QString::fromUtf8(
                    QJsonDocument(echo.body.value_or(QJsonObject())).toJson(QJsonDocument::Compact));
                const SealedText sealedBody = sealBody(*key, chatId, kid, me, plain);
                post.insert(QStringLiteral("kid"), kid);
                post.insert(QStringLiteral("iv"), sealedBody.iv);
                post.insert(QStringLiteral("ct"), sealedBody.ct);
                const QJsonValue stored =
                    co_await self->api->req(QStringLiteral("POST"), chatPath(chatId) + QStringLiteral("/messages"), post);
                if (moved()) co_return;
                // This is not an ApiError, so it leads to no new try and the echo shows kNotSent.
                // The message may be stored all the same, which the search in a later sendAgain
                // covers.
                if (!stored.isObject()) throw std::runtime_error("not a message");
                answer = stored.toObject();
                break;
            } catch (const ApiError &e) {
                // New people in the chat: a fresh key and a fresh upload, at most three tries.
                if (attempt < 2 && e.message.contains(kPeopleChanged) && !moved()) continue;
                throw;
            }
        }
    } catch (const ApiError &e) {
        failure = e;
    } catch (...) {
        otherFailure = true;
    }
    if (moved()) co_return;

    if (failure || otherFailure) {
        // A lost sign-in concerns the whole store and not this one message, so the echo is not
        // marked as failed.
        if (failure && failure->signedOut()) {
            self->signedOut();
            co_return;
        }
        // The service refuses this ticket. Without the removal, sendAgain would find it in
        // scanTickets, skip the check and be refused again.
        if (failure && failure->status == 409 && failure->message.contains(QLatin1String("not checked")))
            self->scanTickets.remove(cid);
        if (Msg *e = echoIn(target())) {
            e->sending = false;
            e->failed = true;
            // With no ApiError the general text is shown, status 0 means the service was not
            // reached, and otherwise its own message is shown. The bytes stay in pendingBytes for
            // another try.
            e->error = !failure ? kNotSent : failure->status == 0 ? kNoConnection : failure->message;
        }
        self->notifyListeners();
        co_return;
    }

    Msg got = already ? *already : Msg::fromJson(answer);
    // The plain body is known from the echo, so the stored message can be shown without opening
    // its sealed text.
    got.body = echo.body;
    // The same bytes go in under the stored id, so the photo or voice message need not be fetched
    // back. The entry under the echo's id is dropped next.
    if (bytes && cachedKind(echo.kind) && got.stored())
        self->mediaCache.put(QStringLiteral("m:") + got.id, SharedTask<std::optional<QByteArray>>(readyBytes(bytes)));
    self->mediaCache.remove(QStringLiteral("m:") + echoId);
    self->pendingBytes.remove(cid);
    self->scanTickets.remove(cid);
    if (ChatView *v = target()) {
        // The echo gives way to the stored message, in its place by the service's
        // order; the live line may have brought that one first.
        v->msgs.removeIf([&](const Msg &x) { return x.id == echoId; });
        self->place(*v, got);
    }
    // Runs even when the view has closed, since the chat list has to show the new message either
    // way.
    self->touchList(got, false);
    self->notifyListeners();
    self->listSoon();
}

// Runs changeNow through ask and puts the text ask returns, if there is one, into notice. The
// message on screen keeps its old words until the service has accepted the new ones.
QCoro::Task<void> QuelStore::change(QString chatId, QString msgId, QJsonObject body)
{
    QPointer<QuelStore> self(this);
    Operation op = [this, chatId, msgId, body] { return changeNow(chatId, msgId, body); };
    QCoro::Task<std::optional<QString>> asked = ask(op);
    const std::optional<QString> text = co_await std::move(asked);
    if (self && text) self->notice->set(text);
}

// Seals the complete new body, not a difference, under the chat's current key. It throws on a
// missing key or a refused request and leaves the reporting to change.
QCoro::Task<void> QuelStore::changeNow(QString chatId, QString msgId, QJsonObject body)
{
    QPointer<QuelStore> self(this);
    const qint64 g = gen;
    const QString me = userId;
    const QString kid = co_await ring->keyToWrite(chatId);
    if (!self || self->gen != g) co_return;
    const std::optional<QByteArray> key = self->ring->keyOf(chatId, kid);
    if (!key) throw NoKey();
    const SealedText sealed =
        sealBody(*key, chatId, kid, me, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    const QJsonObject put{{QStringLiteral("kid"), kid}, {QStringLiteral("iv"), sealed.iv}, {QStringLiteral("ct"), sealed.ct}};
    const QJsonValue answer = co_await self->api->req(QStringLiteral("PUT"), QStringLiteral("/api/quel/messages/") + seg(msgId), put);
    if (!self || self->gen != g) co_return;
    Msg got = Msg::fromJson(answer.toObject());
    got.body = body;
    // The user may have opened another chat meanwhile. Then no message is replaced here, but the
    // chat list is still refreshed.
    if (self->view && self->view->chat == chatId)
        for (Msg &m : self->view->msgs)
            if (m.id == msgId) m = got;
    self->notifyListeners();
    self->listSoon();
}

// m may be an older copy, so the message in the view decides. After a first tap that one is no
// longer failed, and a second tap with the same m does nothing instead of sending twice.
void QuelStore::sendAgain(const Msg &m)
{
    if (!view || !m.failed || !m.cid) return;
    Msg *mine = nullptr;
    for (Msg &x : view->msgs)
        if (x.id == m.id) mine = &x;
    if (!mine || !mine->failed) return;
    mine->failed = false;
    mine->sending = true;
    mine->error.reset();
    notifyListeners();
    // A text message has no entry here and goes without bytes. The last argument below makes
    // deliver look for a stored copy before it posts.
    const auto held = pendingBytes.constFind(*m.cid);
    const std::optional<QByteArray> bytes = held == pendingBytes.constEnd() ? std::nullopt : std::optional<QByteArray>(*held);
    deliver(nullptr, viewTurn, *m.cid, bytes, false, true);
}

// Gives up a failed message and everything kept for it: bytes, ticket and cached media. After this
// sendAgain has nothing left to send.
void QuelStore::dropFailed(const Msg &m)
{
    if (!view || !m.failed) return;
    if (m.cid) {
        pendingBytes.remove(*m.cid);
        scanTickets.remove(*m.cid);
    }
    mediaCache.remove(QStringLiteral("m:") + m.id);
    view->msgs.removeIf([&](const Msg &x) { return x.id == m.id; });
    notifyListeners();
}

// Sends to a chat that is not open, using a ChatView that exists only in this coroutine. deliver
// must be awaited here because it holds a pointer to that view; its turn of 0 is not looked at
// when a side is given.
QCoro::Task<void> QuelStore::sendTo(QString chatId, QString kind, QJsonObject body, std::optional<QByteArray> bytes,
                                    std::optional<QString> ticket)
{
    QPointer<QuelStore> self(this);
    ChatView side(chatId, QString());
    const QString cid = newId();
    side.msgs.append(Msg::local(chatId, cid, userId, body, true, kind, std::nullopt, clock));
    if (bytes) pendingBytes.insert(cid, *bytes);
    if (ticket) scanTickets.insert(cid, *ticket);
    co_await deliver(&side, 0, cid, bytes, true);
    if (!self) co_return;
    // deliver does not throw, so the outcome is read from the list: on success the echo has been
    // replaced, on failure it is still there and marked. The exception lets forward count it.
    for (const Msg &m : side.msgs)
        if (m.id == QStringLiteral("l") + cid && m.failed) {
            // Nobody can send this copy again: its bytes are not kept.
            self->pendingBytes.remove(cid);
            self->scanTickets.remove(cid);
            throw ApiError(0, m.error.value_or(QStringLiteral("Not sent.")));
        }
}

// Sends a copy to the chats one after another; a failure in one does not stop the rest. No value
// means no failure was counted, or the store moved on meanwhile.
QCoro::Task<std::optional<QString>> QuelStore::forward(Msg m, QStringList chatIds)
{
    QPointer<QuelStore> self(this);
    const qint64 g = gen;
    if (!m.body) co_return QStringLiteral("That message is not open on this phone.");
    std::optional<QByteArray> bytes;
    const bool asFile = m.kind == QLatin1String("file") || m.kind == QLatin1String("video");
    // The bytes are fetched once and used for every chat. Without them nothing is sent at all,
    // rather than a message with no file.
    if (m.media) {
        if (asFile) {
            bytes = co_await fileOf(m);
        } else {
            const SharedTask<std::optional<QByteArray>> photo = photoOf(m);
            bytes = co_await photo;
        }
        if (!self) co_return std::nullopt;
        if (!bytes) co_return QStringLiteral("That file is not there any more.");
    }
    QJsonObject body = *m.body;
    // The reply snippet quotes a message of the old chat, so it does not go along.
    body.remove(QStringLiteral("r"));
    const QJsonValue n = fileInfoOf(m).value(QLatin1String("n"));
    const QString name = json::textOf(n).value_or(QStringLiteral("file"));

    int failures = 0;
    std::optional<QString> checkError;
    for (const QString &chatId : chatIds) {
        if (!self || self->gen != g) co_return std::nullopt;
        std::optional<QString> ticket;
        // One check for each chat, so every post carries a ticket of its own. Photos, voice
        // messages and videos get theirs in deliver.
        if (m.kind == QLatin1String("file") && bytes) {
            try {
                const QString t = co_await self->scanFile(*bytes, name);
                ticket = t;
            } catch (const ApiError &e) {
                ++failures;
                checkError = e.message;
                continue;
            } catch (...) {
                ++failures;
                continue;
            }
            if (!self || self->gen != g) co_return std::nullopt;
        }
        // The open chat shows an echo at once and its send is not awaited. A failure there appears
        // on the echo and is not part of the count below.
        if (self->view && self->view->chat == chatId) {
            const QString cid = self->newId();
            Msg echo = Msg::local(chatId, cid, self->userId, body, true, m.kind, std::nullopt, self->clock);
            if (ticket) self->scanTickets.insert(cid, *ticket);
            self->addEcho(echo, bytes, bytes && cachedKind(m.kind));
            self->deliver(nullptr, self->viewTurn, cid, bytes, true);
        } else {
            try {
                co_await self->sendTo(chatId, m.kind, body, bytes, ticket);
            } catch (...) {
                ++failures;
            }
            if (!self) co_return std::nullopt;
        }
    }
    if (!self) co_return std::nullopt;
    self->listSoon();
    // A failed check is reported by its own text, ahead of the count. Without one, two failed
    // chats out of five give "2 chats did not get it."
    if (checkError) co_return checkError;
    if (failures == 0) co_return std::nullopt;
    if (failures == 1) co_return QStringLiteral("One chat did not get it. Please try again.");
    co_return QString::number(failures) + QStringLiteral(" chats did not get it. Please try again.");
}

} // namespace quel
