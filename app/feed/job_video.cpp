#include "feed/job_video.h"

#include "core/api.h"
#include "core/store.h"
#include "feed/video_playback.h"

namespace quel {

JobVideoState::JobVideoState(QObject *parent) : QObject(parent) {}

// The area is gone: its player goes with it.
JobVideoState::~JobVideoState() = default;

QObject *JobVideoState::storeObject() const { return store_; }

void JobVideoState::setStore(QObject *store)
{
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void JobVideoState::setJobId(const QString &id)
{
    jobId_ = id;
    emit changed();
}

void JobVideoState::play() { runPlay(); }

QCoro::Task<void> JobVideoState::runPlay()
{
    QPointer<JobVideoState> self(this);
    if (failed_ || starting_ || !store_) co_return;
    if (!player_) {
        const QUrl url(store_->videoUrl(jobId_));
        if (!VideoPlayback::factory()) {
            failed_ = true;
            emit changed();
            co_return;
        }
        player_ = std::shared_ptr<NetworkVideoPlayer>(VideoPlayback::factory()(url, store_->api->signInHeaders(url)));
        starting_ = true;
        // Every later change of the player (it ended, broke off) is shown.
        if (player_) connect(player_.get(), &NetworkVideoPlayer::playingChanged, this, &JobVideoState::changed);
        emit changed();
        // Held here too: the area may go while the player starts.
        std::shared_ptr<NetworkVideoPlayer> player = player_;
        bool ok = false;
        if (player) ok = co_await player->start();
        if (!self) co_return;
        self->starting_ = false;
        if (ok) player->play();
        else self->failed_ = true;
        emit self->changed();
        co_return;
    }
    if (player_->playing()) player_->pause();
    else player_->play();
    emit changed();
}

} // namespace quel
