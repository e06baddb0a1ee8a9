// The store's video-maker operations: the maker's state, jobs, the voice sample
// and posting a finished video to the feed.
#include "core/json_read.h"
#include "core/store.h"

#include <QPointer>

namespace quel {

namespace {

// jobId is encoded and rest is added unchanged. It is left out for the job itself, while "/file"
// gives the finished video.
QString jobPath(const QString &jobId, const QString &rest = {})
{
    return QStringLiteral("/api/video/jobs/") + seg(jobId) + rest;
}

} // namespace

void QuelStore::keepVideoForUser()
{
    // Jobs of one account are never shown to another; a sign-out and a sign-in of
    // the same account keep them.
    if (userId.isEmpty() || userId == videoUser) return;
    // Worked out before the fields are cleared, so listeners are called only when there was
    // something to take off the screen.
    const bool held = videoLoaded || videoReady || gvoice || !voices.isEmpty() || !videoJobs.isEmpty();
    videoUser = userId;
    videoLoaded = false;
    videoReady = false;
    gvoice = false;
    voices.clear();
    videoJobs.clear();
    if (held) notifyListeners();
}

// Replaces voices and jobs as a whole with what the service lists. Errors come back as the text
// from ask, and the earlier state then stays.
QCoro::Task<std::optional<QString>> QuelStore::loadVideo()
{
    keepVideoForUser();
    QPointer<QuelStore> self(this);
    const QString owner = userId;
    Api *client = api;
    Operation op = [self, client, owner]() -> QCoro::Task<void> {
        const QJsonValue answer = co_await client->req(QStringLiteral("GET"), QStringLiteral("/api/video"));
        // The account is compared here and not gen, so an answer still counts after the same
        // person signed out and in again, but not for someone else.
        if (!self || self->userId != owner) co_return;
        // An answer that is not an object leaves the lists alone, yet the state below is still
        // marked as loaded.
        if (answer.isObject()) {
            const json::Reader r(answer.toObject());
            const auto ready = r.object("ready");
            // All three must be the JSON value true. {"ffmpeg": true, "magick": true} gives false
            // because "voice" is missing, and the text "true" would not count either.
            self->videoReady = ready && ready->value(QLatin1String("ffmpeg")) == QJsonValue(true)
                && ready->value(QLatin1String("magick")) == QJsonValue(true)
                && ready->value(QLatin1String("voice")) == QJsonValue(true);
            self->gvoice = r.isTrue("gvoice");
            QList<Voice> voices;
            for (const QJsonObject &o : json::objectsOf(r.listOr("voices"))) {
                const json::Reader v(o);
                // An entry without an id is kept under the id "null", and one without a name shows
                // its id instead.
                const QString id = v.text("id", QStringLiteral("null"));
                voices.append(Voice{id, v.text("name", id)});
            }
            self->voices = voices;
            QList<VideoJob> jobs;
            for (const QJsonObject &o : json::objectsOf(r.listOr("videos"))) jobs.append(VideoJob::fromJson(o));
            self->videoJobs = jobs;
        }
        self->videoUser = owner;
        self->videoLoaded = true;
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

// Starts a job and returns it, or the error text. The operation writes job by reference, which
// holds because it is awaited before this coroutine ends.
QCoro::Task<QuelStore::VideoMade> QuelStore::makeVideo(QString format, QStringList photos, QString text, QJsonObject voice)
{
    keepVideoForUser();
    QPointer<QuelStore> self(this);
    const QString owner = userId;
    Api *client = api;
    std::optional<VideoJob> job;
    Operation op = [self, client, owner, format, photos, text, voice, &job]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("text"), text);
        body.insert(QStringLiteral("custom"), true);
        body.insert(QStringLiteral("format"), format);
        body.insert(QStringLiteral("photos"), QJsonArray::fromStringList(photos));
        body.insert(QStringLiteral("voice"), voice);
        const QJsonValue answer = co_await client->req(QStringLiteral("POST"), QStringLiteral("/api/video/auto"), body);
        if (!answer.isObject()) throw BadRecord();
        // Set before the account check, so the caller learns of the job even when it no longer
        // belongs in the list on screen.
        job = VideoJob::fromJson(answer.toObject());
        if (!self || self->userId != owner) co_return;
        // The new job goes first and an older entry with the same id is left out, so no id appears
        // twice. The list is then cut from the end: when it was already full of other jobs, the
        // last one falls off.
        QList<VideoJob> jobs{*job};
        for (const VideoJob &j : self->videoJobs)
            if (j.id != job->id) jobs.append(j);
        while (jobs.size() > kVideoJobsKept) jobs.removeLast();
        self->videoJobs = jobs;
        self->videoUser = owner;
        self->notifyListeners();
    };
    const std::optional<QString> error = co_await ask(std::move(op));
    if (error) job.reset();
    co_return VideoMade{error, job};
}

// Asks for one job and updates its entry. The caller gets only an error text or nothing; the new
// state is read from videoJobs. Listeners are called even when no entry matched.
QCoro::Task<std::optional<QString>> QuelStore::videoStatus(QString jobId)
{
    keepVideoForUser();
    QPointer<QuelStore> self(this);
    const QString owner = userId;
    Api *client = api;
    Operation op = [self, client, owner, jobId]() -> QCoro::Task<void> {
        const QJsonValue answer = co_await client->req(QStringLiteral("GET"), jobPath(jobId));
        if (!answer.isObject()) throw BadRecord();
        const VideoJob job = VideoJob::fromJson(answer.toObject());
        if (!self || self->userId != owner) co_return;
        // Replaced in place; a job deleted meanwhile does not come back.
        for (VideoJob &j : self->videoJobs)
            if (j.id == job.id) j = job;
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

// The entry goes only after the service has deleted the job. A failed request leaves it in the
// list and returns the text to show.
QCoro::Task<std::optional<QString>> QuelStore::deleteVideo(QString jobId)
{
    keepVideoForUser();
    QPointer<QuelStore> self(this);
    const QString owner = userId;
    Api *client = api;
    Operation op = [self, client, owner, jobId]() -> QCoro::Task<void> {
        co_await client->req(QStringLiteral("DELETE"), jobPath(jobId));
        if (!self || self->userId != owner) co_return;
        self->videoJobs.removeIf([&](const VideoJob &j) { return j.id == jobId; });
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

// Downloads the finished video, uploads it as a feed file and creates a post with the key of that
// upload. A failed step ends the chain with its text, and no value means it was posted.
QCoro::Task<std::optional<QString>> QuelStore::shareVideoToPost(VideoJob job, QString text)
{
    QPointer<QuelStore> self(this);
    const QString owner = userId;
    const QString lost = QStringLiteral("Something went wrong. Please try again.");
    QByteArray bytes;
    std::optional<QString> failure;
    try {
        bytes = co_await api->bytes(jobPath(job.id, QStringLiteral("/file")));
    } catch (const ApiError &e) {
        // Status 0 stands for a request that did not reach the service, so the user is told about
        // the connection rather than shown a service message.
        failure = e.status == 0 ? QStringLiteral("No connection. Please try again.") : e.message;
    } catch (...) {
        failure = QStringLiteral("The video could not be got. Please try again.");
    }
    if (failure) co_return failure;
    // Another account signed in meanwhile: never post one account's video as another's.
    if (!self || self->userId != owner) co_return lost;
    const Upload up = co_await self->uploadFeedFile(bytes, true);
    if (!up.key) co_return up.error;
    // Asked again because the account can change during the upload as well. Without it, the post
    // would be created under whoever is signed in by then.
    if (!self || self->userId != owner) co_return lost;
    QStringList keys;
    keys.append(*up.key);
    const std::optional<QString> posted = co_await self->createPost(text, keys);
    co_return posted;
}

// Gives back the sound for the chosen voice settings and keeps nothing in the store. Errors are
// thrown to the caller, unlike the operations here that go through ask.
QCoro::Task<QByteArray> QuelStore::voiceSample(QJsonObject voice)
{
    const QByteArray sound = co_await api->postBytes(voice);
    co_return sound;
}

// The address of the same file that shareVideoToPost downloads, for use outside the store. It is
// only put together here; no request is made and the job is not looked up.
QString QuelStore::videoUrl(const QString &jobId) const
{
    return api->base() + jobPath(jobId, QStringLiteral("/file"));
}

} // namespace quel
