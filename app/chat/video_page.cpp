/*
 * Gets a video message's bytes from the store, writes them to a temporary file and gives the
 * player its URL. The store and message must be set before `open`, which runs the load once. Each
 * wait in the load can outlast the page, so the object is checked again after it. The outcome is
 * either a source or an error text, announced through the one `changed` signal.
 */
#include "chat/video_page.h"

#include "media/files.h"
#include "core/private_dir.h"
#include "core/store.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace quel {

VideoScreenState::VideoScreenState(QObject *parent) : QObject(parent) {}

VideoScreenState::~VideoScreenState() {
    // The video in the clear lives exactly as long as the page.
    if (!file_.isEmpty()) QFile::remove(file_);
}

QObject *VideoScreenState::storeObject() const { return store_; }

void VideoScreenState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void VideoScreenState::setMessage(const QVariant &m) {
    if (m.canConvert<Msg>()) msg_ = m.value<Msg>();
    emit changed();
}

void VideoScreenState::setPage(QQuickItem *page) {
    page_ = page;
    emit changed();
}

QString VideoScreenState::title() const {
    const QString caption = msg_.text();
    return caption.isEmpty() ? QStringLiteral("Video") : caption;
}

QVariantMap VideoScreenState::pageProperties(QuelStore *store, const Msg &m) {
    return {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store)},
            {QStringLiteral("message"), QVariant::fromValue(m)}};
}

void VideoScreenState::open() {
    if (opened_) return;
    // Set before the load, so a call made without a store also uses up the one attempt.
    opened_ = true;
    load();
}

QCoro::Task<void> VideoScreenState::load() {
    QPointer<VideoScreenState> self(this);
    if (!store_) co_return;
    const std::optional<QByteArray> bytes = co_await store_->fileOf(msg_);
    // The page closed meanwhile: nothing is written.
    if (!self) co_return;
    if (!bytes) {
        error_ = kVideoGone;
        emit changed();
        co_return;
    }
    const QString path = videoTempPath(msg_.id);
    // Written on a worker, for this user alone; the page may close meanwhile, and then the file goes.
    QFuture<bool> writing = QtConcurrent::run([path, data = *bytes] { return writePrivateFile(path, data); });
    const bool written = co_await writing;
    // `file_` is not set yet, so the destructor could not have removed this file; the coroutine
    // has to do it.
    if (!self) {
        if (written) QFile::remove(path);
        co_return;
    }
    if (!written) {
        error_ = kVideoCannotPlay;
        emit changed();
        co_return;
    }
    file_ = path;
    source_ = QUrl::fromLocalFile(path);
    emit changed();
}

void VideoScreenState::playerFailed() {
    // The first error stays, so a player failure does not replace the message that the video is
    // gone.
    if (!error_.isEmpty()) return;
    error_ = kVideoCannotPlay;
    emit changed();
}

void VideoScreenState::download() { downloadMsg(page_, store_, msg_); }

} // namespace quel
