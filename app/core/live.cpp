#include "core/live.h"

#include "core/api_private.h"

namespace quel {

int LiveParser::feed(QByteArrayView chunk, QList<LiveEvent> &out)
{
    // One decoder for the whole stream, so a character split between chunks decodes.
    const QString text = decoder_.decode(chunk);
    if (decoder_.hasError()) throw StreamError(QStringLiteral("malformed UTF-8"));
    int lines = 0;
    const qsizetype n = text.size();
    qsizetype at = 0;
    while (at < n) {
        if (afterCR_) { // the LF of a CRLF, maybe at the start of the next chunk
            afterCR_ = false;
            if (text[at] == QLatin1Char('\n')) {
                ++at;
                continue;
            }
        }
        qsizetype end = at;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) ++end;
        pending_ += QStringView(text).mid(at, end - at);
        if (end == n) break;
        line(pending_, out);
        pending_.clear();
        ++lines;
        afterCR_ = text[end] == QLatin1Char('\r');
        at = end + 1;
    }
    return lines;
}

void LiveParser::finish()
{
    // A stateful decoder holds a cut character back; one more byte shows it.
    const QString rest = decoder_.decode(QByteArrayView("\n"));
    Q_UNUSED(rest);
    if (decoder_.hasError()) throw StreamError(QStringLiteral("malformed UTF-8"));
}

void LiveParser::line(const QString &text, QList<LiveEvent> &out)
{
    if (text.isEmpty()) {
        if (!data_.isEmpty()) {
            LiveEvent e;
            e.id = id_;
            e.event = name_;
            e.data = decodeJson(data_.toUtf8());
            out.append(e);
        }
        id_.clear();
        name_ = QStringLiteral("message");
        data_.clear();
        return;
    }
    if (text.startsWith(QLatin1Char(':'))) {
        LiveEvent ping;
        ping.event = QStringLiteral("ping");
        out.append(ping);
        return;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString field = colon < 0 ? text : text.left(colon);
    QString value = colon < 0 ? QString() : text.mid(colon + 1);
    if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
    if (field == QLatin1String("id")) {
        id_ = value;
    } else if (field == QLatin1String("event")) {
        name_ = value;
    } else if (field == QLatin1String("data")) {
        if (!data_.isEmpty()) data_ += QLatin1Char('\n');
        data_ += value;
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
    if (!lastEventId.isEmpty()) r.headers.append(qMakePair(QByteArray("Last-Event-ID"), QByteArray(lastEventId.toUtf8())));
    std::unique_ptr<ReplyWatch> w = co_await ApiPrivate::send(api, std::move(r), lim);

    if (w->status() != 200) {
        // Read the refusal to its end (within the body limit) and drop it.
        w->startLimit(ReplyWatch::Abort::Body, lim.body);
        while (!w->finished()) co_await w->next();
        throw ApiError(w->status(), texts::liveClosed);
    }

    LiveParser parser;
    QList<LiveEvent> ready;
    w->startLimit(ReplyWatch::Abort::Idle, lim.liveIdle);
    while (true) {
        const QByteArray chunk = w->reply() && w->reply()->isOpen() ? w->reply()->readAll() : QByteArray();
        if (!chunk.isEmpty()) {
            ready.clear();
            const int lines = parser.feed(chunk, ready);
            if (lines > 0) w->startLimit(ReplyWatch::Abort::Idle, lim.liveIdle);
            for (qsizetype i = 0; i < ready.size(); ++i) {
                LiveEvent e = ready[i];
                // The caller handles the event before asking for the next; its
                // time is not silence on the line.
                w->stopLimit();
                co_yield e;
                if (!w->finished()) w->startLimit(ReplyWatch::Abort::Idle, lim.liveIdle);
            }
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
