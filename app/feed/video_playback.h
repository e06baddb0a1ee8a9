#pragma once
// The playback rule of a feed video (the Community feed's video tiles, the POST
// page's video pages): the video is on while it is the active one, nothing lies
// over its page and the app is in front. One player per tile, made the first
// time the video is switched on and kept; a start that fails is final.
#include "facilities/net_video.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

// Whether anything lies over `item`'s page: an open sheet, dialog or menu in its
// window, or a page pushed over the first one.
bool coveredOver(QQuickItem *item, const Navigator *navigator);
// Whether an app in this state counts as paused (hidden, suspended).
bool pausedIn(Qt::ApplicationState state);

class VideoPlayback : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY inputsChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY inputsChanged)
    // The item whose page decides whether the video is covered.
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY inputsChanged)
    // The video file's address.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY inputsChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY inputsChanged)
    Q_PROPERTY(bool covered READ covered NOTIFY inputsChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY inputsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    // "none", "starting", "playing", "paused" or "failed".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
public:
    explicit VideoPlayback(QObject *parent = nullptr);
    ~VideoPlayback() override;

    // How players are made; the app installs the platform's, tests a double.
    static NetworkVideoFactory &factory();

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    QQuickItem *item() const { return item_; }
    void setItem(QQuickItem *item);
    QString url() const { return url_; }
    void setUrl(const QString &url) { url_ = url; }
    bool active() const { return active_; }
    void setActive(bool on);
    bool covered() const { return covered_; }
    void setCovered(bool on);
    bool paused() const { return paused_; }
    bool failed() const { return failed_; }
    QString state() const;
    bool on() const { return active_ && !covered_ && !paused_; }
    NetworkVideoPlayer *player() const { return player_.get(); }

    // The app's life cycle moved on.
    void appState(Qt::ApplicationState state);
    // Looks again at what lies over the page.
    void checkCovered();

signals:
    void inputsChanged();
    void stateChanged();

private:
    void apply();
    QCoro::Task<void> start();
    void watchCover();

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QPointer<QQuickItem> item_;
    QString url_;
    bool active_ = false;
    bool covered_ = false;
    bool paused_ = false;
    bool failed_ = false;
    bool ready_ = false;
    std::unique_ptr<NetworkVideoPlayer> player_;
    QList<QMetaObject::Connection> coverLinks_;
};

} // namespace quel
