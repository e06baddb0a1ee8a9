/*
 * Plays one tile's network video while three switches agree: active, not covered, app not paused.
 * A switch that really changes calls apply(), which starts or pauses the player; an unchanged
 * value is ignored. The cover switch is worked out again from the window's pop-up layer and the
 * navigator's depth when either signals a change. The player is made on the first start from the
 * address and store held at that moment, so both must be set before the video first turns on.
 */
#include "feed/video_playback.h"

#include "core/api.h"
#include "core/store.h"
#include "ui/navigator.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace quel {

namespace {

// The window's layer of pop-ups (sheets, dialogs, menus) when it has one.
QQuickItem *overlayOf(QQuickWindow *window)
{
    if (!window) return nullptr;
    // Qt Quick Controls keeps this class private, so it is found by its meta-object name instead
    // of a cast.
    for (QQuickItem *child : window->contentItem()->childItems())
        if (qstrcmp(child->metaObject()->className(), "QQuickOverlay") == 0) return child;
    return nullptr;
}

} // namespace

bool coveredOver(QQuickItem *item, const Navigator *navigator)
{
    // Without an item nothing counts as covered, even when the navigator holds several pages.
    if (!item) return false;
    if (QQuickItem *overlay = overlayOf(item->window()))
        for (QQuickItem *popup : overlay->childItems())
            if (popup->isVisible()) return true;
    return navigator && navigator->depth() > 1;
}

bool pausedIn(Qt::ApplicationState state)
{
    // Inactive is left out: a window that merely lost focus may still be in view, so its video
    // keeps playing.
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
}

VideoPlayback::VideoPlayback(QObject *parent) : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        paused_ = pausedIn(app->applicationState());
        connect(app, &QGuiApplication::applicationStateChanged, this, &VideoPlayback::appState);
    }
}

VideoPlayback::~VideoPlayback()
{
    for (const auto &c : coverLinks_) disconnect(c);
}

NetworkVideoFactory &VideoPlayback::factory()
{
    static NetworkVideoFactory make;
    return make;
}

QObject *VideoPlayback::storeObject() const { return store_; }

void VideoPlayback::setStore(QObject *store)
{
    store_ = qobject_cast<QuelStore *>(store);
    emit inputsChanged();
}

QObject *VideoPlayback::navigatorObject() const { return navigator_; }

void VideoPlayback::setNavigator(QObject *navigator)
{
    if (navigator_) disconnect(navigator_, nullptr, this, nullptr);
    navigator_ = qobject_cast<Navigator *>(navigator);
    if (navigator_) connect(navigator_, &Navigator::depthChanged, this, &VideoPlayback::checkCovered);
    emit inputsChanged();
    checkCovered();
}

void VideoPlayback::setItem(QQuickItem *item)
{
    if (item == item_) return;
    if (item_) disconnect(item_, nullptr, this, nullptr);
    item_ = item;
    if (item_) connect(item_, &QQuickItem::windowChanged, this, &VideoPlayback::watchCover);
    emit inputsChanged();
    watchCover();
}

void VideoPlayback::watchCover()
{
    // The links are rebuilt from nothing, since the pop-ups present now may differ from those
    // linked before, and links left in place would double the calls.
    for (const auto &c : coverLinks_) disconnect(c);
    coverLinks_.clear();
    QQuickWindow *window = item_ ? item_->window() : nullptr;
    if (window) {
        // The overlay may join the window later, so the content item's children are watched too.
        coverLinks_ << connect(window->contentItem(), &QQuickItem::childrenChanged, this, &VideoPlayback::watchCover);
        if (QQuickItem *overlay = overlayOf(window)) {
            coverLinks_ << connect(overlay, &QQuickItem::childrenChanged, this, &VideoPlayback::watchCover);
            for (QQuickItem *popup : overlay->childItems())
                coverLinks_ << connect(popup, &QQuickItem::visibleChanged, this, &VideoPlayback::checkCovered);
        }
    }
    checkCovered();
}

void VideoPlayback::checkCovered() { setCovered(coveredOver(item_, navigator_)); }

void VideoPlayback::setCovered(bool on)
{
    if (on == covered_) return;
    covered_ = on;
    emit inputsChanged();
    apply();
}

void VideoPlayback::setActive(bool on)
{
    if (on == active_) return;
    active_ = on;
    emit inputsChanged();
    apply();
}

void VideoPlayback::appState(Qt::ApplicationState state)
{
    const bool paused = pausedIn(state);
    if (paused == paused_) return;
    paused_ = paused;
    emit inputsChanged();
    apply();
}

QString VideoPlayback::state() const
{
    // Failure is tested first because a failed start can leave its player in place.
    if (failed_) return QStringLiteral("failed");
    if (!player_) return QStringLiteral("none");
    if (!ready_) return QStringLiteral("starting");
    return player_->playing() ? QStringLiteral("playing") : QStringLiteral("paused");
}

void VideoPlayback::apply()
{
    if (on()) {
        start();
    } else if (player_) {
        player_->pause();
        emit stateChanged();
    }
}

QCoro::Task<void> VideoPlayback::start()
{
    QPointer<VideoPlayback> self(this);
    if (failed_) co_return;
    if (!player_) {
        if (!factory()) {
            failed_ = true;
            emit stateChanged();
            co_return;
        }
        QMap<QString, QString> headers;
        if (store_) headers = store_->api->signInHeaders(QUrl(url_));
        // Kept at once, so a second start while this one waits makes no second player.
        player_ = factory()(QUrl(url_), headers);
        emit stateChanged();
        NetworkVideoPlayer *player = player_.get();
        bool ok = false;
        if (player) ok = co_await player->start();
        // The tile may be destroyed during the wait, and its player with it, so members are
        // touched only after this check.
        if (!self) co_return;
        if (ok) {
            ok = co_await player->setLooping(true);
            if (!self) co_return;
        }
        if (!ok) {
            self->failed_ = true;
            emit self->stateChanged();
            co_return;
        }
        self->ready_ = true;
    }
    if (!self->ready_) co_return; // the first start plays when it is done
    // on() is asked again because the switches may have changed during the wait: a tile turned off
    // meanwhile becomes ready but is not played.
    if (self->on()) self->player_->play();
    emit self->stateChanged();
}

} // namespace quel
