#pragma once
// A video played from a web address with request headers of the caller's (the
// sign-in cookie), for the feed's video posts. Nothing of the picture is drawn:
// the page shows the video's poster while the sound plays. The start is
// asynchronous and may fail (no such file, refused, not a video, no player on
// this platform); a failed player stays failed.
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel {

class NetworkVideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkVideoPlayer() override = default;

    // True once the video is open and ready to play; false when it cannot be.
    virtual QCoro::Task<bool> start() = 0;
    // Plays again from the start at its end.
    virtual QCoro::Task<bool> setLooping(bool on) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool playing() const = 0;

signals:
    // Playing began or stopped, also by itself (the video ended or broke off).
    void playingChanged();
};

// Makes a player for an address with its request headers ("cookie" -> value).
using NetworkVideoFactory =
    std::function<std::unique_ptr<NetworkVideoPlayer>(const QUrl &url, const QMap<QString, QString> &headers)>;

} // namespace quel
