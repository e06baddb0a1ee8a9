/*
 * Sends one photo or video to the feed's media address and turns the answer into either a key or
 * an error text. The request runs as an operation inside the store's ask: it writes the key on
 * success and throws ApiError otherwise. The caller sees no exception from those throws, just the
 * Upload pair.
 */
#include "feed/upload_file.h"

#include "core/api_private.h"
#include "core/json_read.h"

namespace quel::feed {

namespace {
const QString kUploadFailed = QStringLiteral("The file could not be put up. Please try again.");
} // namespace

QCoro::Task<QuelStore::Upload> uploadFeedFileFrom(QPointer<QuelStore> store, QString path, bool video)
{
    if (!store) co_return QuelStore::Upload{QStringLiteral("Something went wrong. Please try again."), std::nullopt};
    QPointer<Api> api = store->api;
    std::optional<QString> key;
    // The operation writes to key by reference; this coroutine's frame holds it and stays alive
    // while ask is awaited.
    QuelStore::Operation op = [api, path, video, &key]() -> QCoro::Task<void> {
        if (!api) throw ApiError(0, texts::lost);
        const ApiLimits limits = api->limits;
        ApiPrivate::Request r;
        r.method = "POST";
        r.path = QStringLiteral("/api/cv/feed/media?type=") + (video ? QStringLiteral("video") : QStringLiteral("photo"));
        r.bodyFile = path;
        r.type = video ? QByteArrayLiteral("video/mp4") : QByteArrayLiteral("image/jpeg");
        r.headers.append(qMakePair(QByteArray("accept"), QByteArray("application/json")));
        std::unique_ptr<ReplyWatch> w = co_await ApiPrivate::send(api, std::move(r), limits);
        const QByteArray body = co_await ApiPrivate::readBody(w.get(), limits.rawBody);
        // Checked before the status, so an answer that is not valid UTF-8 counts as a lost
        // connection even with status 200 or 401.
        if (!readUtf8Strict(body)) throw ApiError(0, texts::lost);
        const QJsonValue data = decodeJson(body);
        const int status = w->status();
        if (status == 401) throw ApiError(401, QStringLiteral("Please sign in again."));
        if (status == 200 && data.isObject()) {
            // An answer without a key is no upload: a post must never point at "null".
            const std::optional<QString> got = json::textOf(data.toObject().value(QLatin1String("key")));
            if (got && !got->isEmpty()) {
                key = *got;
                co_return;
            }
            throw ApiError(status, kUploadFailed, data);
        }
        QString message = kUploadFailed;
        // The service's own error text, where it gives one, replaces the general one.
        if (data.isObject())
            if (const auto said = json::textOf(data.toObject().value(QLatin1String("error")))) message = *said;
        throw ApiError(status, message, data);
    };
    const std::optional<QString> error = co_await store->ask(std::move(op));
    // Keeps the result one-sided: an error never comes with a key.
    if (error) key.reset();
    co_return QuelStore::Upload{error, key};
}

} // namespace quel::feed
