#pragma once
// The player area of a finished video in the video maker: the first tap makes a
// network player for the job's file (with the sign-in cookie) and plays it; later
// taps pause and play. No picture is drawn; a player that cannot start leaves
// "This video could not be played." and takes no more taps.
#include "facilities/net_video.h"

#include <QObject>
#include <QPointer>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

class JobVideoState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QString jobId READ jobId WRITE setJobId NOTIFY changed)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
public:
    explicit JobVideoState(QObject *parent = nullptr);
    ~JobVideoState() override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QString jobId() const { return jobId_; }
    void setJobId(const QString &id);
    bool hasPlayer() const { return bool(player_); }
    bool failed() const { return failed_; }
    bool playing() const { return player_ && player_->playing(); }

    Q_INVOKABLE void play();
    QCoro::Task<void> runPlay();

signals:
    void changed();

private:
    QPointer<QuelStore> store_;
    QString jobId_;
    std::shared_ptr<NetworkVideoPlayer> player_;
    bool failed_ = false;
    bool starting_ = false;
};

} // namespace quel
