#include "core/live.h"

#include "core/api_private.h"
#include "core/live_socket.h"

#include <QtEndian>
#include <QtAlgorithms>
#include <cstring>
#include <exception>

namespace quel {

namespace {

const QString kMalformed = QStringLiteral("malformed UTF-8");
const QString kTooLong = QStringLiteral("line too long");

// The first CR or LF in [p, end), or nullptr. Most lines are short: the first
// bytes are looked at eight at a time for either, the rest of a long line with memchr.
const char *lineEnd(const char *p, const char *end)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    for (int n = 0; n < 16 && end - p >= 8; ++n, p += 8) {
        const quint64 x = qFromLittleEndian<quint64>(p);
        const quint64 lf = x ^ (ones * '\n');
        const quint64 cr = x ^ (ones * '\r');
        // A zero byte in lf or cr is a line end; the lowest flag is the first one.
        const quint64 hit = ((lf - ones) & ~lf & highs) | ((cr - ones) & ~cr & highs);
        if (hit) return p + (qCountTrailingZeroBits(hit) >> 3);
    }
    if (end - p < 8) {
        for (; p < end; ++p)
            if (*p == '\n' || *p == '\r') return p;
        return nullptr;
    }
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
    const char *upTo = nl ? nl : end;
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(upTo - p)));
    return cr ? cr : nl;
}

// Replaces or extends a buffer that keeps its room between events.
void setBytes(QByteArray &to, QByteArrayView from)
{
    to.resize(from.size());
    if (!from.isEmpty()) std::memcpy(to.data(), from.data(), size_t(from.size()));
}

void addBytes(QByteArray &to, QByteArrayView from)
{
    const qsizetype at = to.size();
    to.resize(at + from.size());
    if (!from.isEmpty()) std::memcpy(to.data() + at, from.data(), size_t(from.size()));
}

} // namespace

bool isUtf8(QByteArrayView bytes)
{
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            // Plain ASCII eight bytes at a time, a short tail in one load.
            while (end - p >= 8) {
                quint64 word;
                std::memcpy(&word, p, 8);
                if (word & highs) break;
                p += 8;
            }
            if (end - p < 8) {
                quint64 word = 0;
                std::memcpy(&word, p, size_t(end - p));
                if (!(word & highs)) return true;
            }
            while (*p < 0x80) ++p; // a byte above 0x7F lies ahead
            continue;
        }
        int more;
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        if (c < 0xE0) {
            if (c < 0xC2) return false; // a continuation byte, or an overlong lead
            more = 1;
        } else if (c < 0xF0) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;      // overlong
            else if (c == 0xED) hi = 0x9F; // surrogates
        } else if (c < 0xF5) {
            more = 3;
            if (c == 0xF0) lo = 0x90;      // overlong
            else if (c == 0xF4) hi = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        if (end - p <= more) return false;
        if (p[1] < lo || p[1] > hi) return false;
        if (more > 1 && (p[2] & 0xC0) != 0x80) return false;
        if (more > 2 && (p[3] & 0xC0) != 0x80) return false;
        p += more + 1;
    }
    return true;
}

bool headerSafeEventId(const QString &id)
{
    if (id.size() > 1024) return false;
    for (const QChar c : id)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

void LiveParser::take(QByteArrayView part)
{
    if (pending_.size() + part.size() > kLineMax) throw StreamError(kTooLong);
    pending_.append(part);
}

int LiveParser::feed(QByteArrayView chunk, QList<LiveEvent> &out)
{
    const char *p = chunk.data();
    const char *const end = p + chunk.size();
    if (p == end) return 0;
    if (afterCR_) { // the LF of a CRLF, maybe at the start of the next chunk
        afterCR_ = false;
        if (*p == '\n') ++p;
    }
    int lines = 0;
    while (p < end) {
        const char *e = lineEnd(p, end);
        if (!e) {
            take(QByteArrayView(p, end - p));
            break;
        }
        if (pending_.isEmpty()) {
            if (e - p > kLineMax) throw StreamError(kTooLong);
            line(QByteArrayView(p, e - p), out);
        } else {
            take(QByteArrayView(p, e - p));
            line(pending_, out);
            // Keep a small buffer for the next split line; let a large one go.
            if (pending_.capacity() > 65536) pending_ = QByteArray();
            else pending_.resize(0);
        }
        ++lines;
        p = e + 1;
        if (*e == '\r') {
            if (p == end) afterCR_ = true;
            else if (*p == '\n') ++p;
        }
    }
    return lines;
}

void LiveParser::finish()
{
    // The unended line is dropped, but a character cut at the end of the body
    // is still a malformed body.
    QByteArrayView rest(pending_);
    if (first_ && rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
    if (!isUtf8(rest)) throw StreamError(kMalformed);
}

void LiveParser::line(QByteArrayView text, QList<LiveEvent> &out)
{
    if (first_) {
        first_ = false;
        if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
    }
    if (!isUtf8(text)) throw StreamError(kMalformed);
    if (text.isEmpty()) {
        if (!data_.isEmpty()) {
            LiveEvent e;
            if (!id_.isEmpty()) e.id = QString::fromUtf8(id_);
            if (named_) {
                if (name_.size() != lastName_.size()
                    || std::memcmp(name_.constData(), lastName_.constData(), size_t(name_.size())) != 0) {
                    lastName_ = name_;
                    lastNameText_ = QString::fromUtf8(name_);
                }
                e.event = lastNameText_;
            }
            e.data = decodeJson(data_);
            out.append(std::move(e));
        }
        id_.resize(0);
        named_ = false;
        data_.resize(0);
        return;
    }
    const char *const p = text.data();
    if (p[0] == ':') {
        LiveEvent ping;
        ping.event = QStringLiteral("ping");
        out.append(std::move(ping));
        return;
    }
    // Field names are short: look for the colon by hand.
    const qsizetype n = text.size();
    qsizetype fieldSize = 0;
    while (fieldSize < n && p[fieldSize] != ':') ++fieldSize;
    QByteArrayView value = fieldSize < n ? text.sliced(fieldSize + 1) : QByteArrayView();
    if (!value.isEmpty() && value.front() == ' ') value = value.sliced(1);
    if (fieldSize == 4 && std::memcmp(p, "data", 4) == 0) {
        if (data_.size() + value.size() + 1 > kLineMax) throw StreamError(kTooLong);
        if (!data_.isEmpty()) addBytes(data_, "\n");
        addBytes(data_, value);
    } else if (fieldSize == 2 && p[0] == 'i' && p[1] == 'd') {
        setBytes(id_, value);
    } else if (fieldSize == 5 && std::memcmp(p, "event", 5) == 0) {
        setBytes(name_, value);
        named_ = true;
    }
}

namespace {

QCoro::AsyncGenerator<LiveEvent> liveLine(QPointer<Api> api, QString path, QString lastEventId)
{
    if (!api) throw ApiError(0, texts::lost);
    const ApiLimits lim = api->limits;
    ApiPrivate::Request r;
    r.method = "GET";
    r.path = path;
    r.headers.append(qMakePair(QByteArray("accept"), QByteArray("text/event-stream")));
    r.headers.append(qMakePair(QByteArray("cache-control"), QByteArray("no-cache")));
    // An id that a strict server or proxy would refuse as a header value is never sent.
    if (!lastEventId.isEmpty() && headerSafeEventId(lastEventId))
        r.headers.append(qMakePair(QByteArray("Last-Event-ID"), lastEventId.toLatin1()));
    std::unique_ptr<LiveSocket> w = co_await ApiPrivate::openLine(api, std::move(r), lim);

    if (w->status() != 200) {
        // Read the refusal to its end (within the body limit) and drop it.
        w->startLimit(ReplyWatch::Abort::Body, lim.body);
        while (!w->finished()) {
            w->readAll();
            co_await w->next();
        }
        throw ApiError(w->status(), texts::liveClosed);
    }

    LiveParser parser;
    QList<LiveEvent> ready;
    w->startLimit(ReplyWatch::Abort::Idle, lim.liveIdle);
    while (true) {
        const QByteArray chunk = w->readAll();
        if (!chunk.isEmpty()) {
            ready.clear();
            int lines = 0;
            // A bad line fails the line, but the events completed before it are
            // delivered first.
            std::exception_ptr bad;
            try {
                lines = parser.feed(chunk, ready);
            } catch (...) {
                bad = std::current_exception();
                w->stopLimit();
            }
            if (lines > 0 && !bad) w->startLimit(ReplyWatch::Abort::Idle, lim.liveIdle);
            for (qsizetype i = 0; i < ready.size(); ++i) {
                LiveEvent e = ready[i];
                // The caller handles the event before asking for the next; its
                // time is not silence on the line.
                w->stopLimit();
                co_yield e;
                if (!w->finished() && !bad) w->startLimit(ReplyWatch::Abort::Idle, lim.liveIdle);
            }
            if (bad) std::rethrow_exception(bad);
            continue;
        }
        if (w->finished()) break;
        co_await w->next();
    }
    if (w->aborted() == ReplyWatch::Abort::Idle) throw LiveTimeout();
    if (w->transportFailed())
        throw StreamError(w->errorString().isEmpty() ? texts::lost : w->errorString());
    parser.finish();
}

} // namespace

QCoro::AsyncGenerator<LiveEvent> Api::live(QString path, QString lastEventId)
{
    // Not a coroutine itself: the sequence holds a guarded pointer, never `this`.
    return liveLine(QPointer<Api>(this), std::move(path), std::move(lastEventId));
}

} // namespace quel
