#pragma once
// The ring page and the call page: their states (the pages' QML only lays out and
// binds), the video item that draws a call's renderer, the looped ring tone and
// the picture-in-picture clamp.
#include "calls/call.h"
#include "facilities/audio.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

namespace quel {

class ActiveCall;
class Calls;
class CallRenderer;
class QuelStore;

// The picture-in-picture offset after a drag by (dx, dy): distance from the right
// edge (x) within 8 and width - 120, distance from the top (y) within 40 and
// height - 280. On a page too small for those bounds the preview (108 x 156)
// keeps as close to them as the page allows, never outside it.
QPointF pipAfterDrag(QPointF offset, double dx, double dy, QSizeF page);

// What pushing the two pages takes.
QVariantMap ringScreenProperties(Calls *calls, const QString &id, const QString &name, const QString &chatId,
                                 const QString &from, bool video);
QVariantMap callScreenProperties(ActiveCall *call);

// The call pages' QML types and resources; once per run.
void registerCallTypes();

// The ring: one sound file played over and over until stopped.
class RingTone : public QObject {
    Q_OBJECT
public:
    explicit RingTone(std::unique_ptr<AudioPlayer> player, QObject *parent = nullptr);
    ~RingTone() override;
    // Loops the file; a failure is ignored.
    void start(const QString &path);
    void stop();
    bool ringing() const { return looping_; }
    int rounds() const { return rounds_; }

private:
    void round();

    std::unique_ptr<AudioPlayer> player_;
    QString path_;
    bool looping_ = false;
    int rounds_ = 0;
};

// The ring sound as a file the player can open (written once per run from the
// app's resources); empty when it could not be written.
QString ringFile();

class RingScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *calls READ callsObject WRITE setCalls NOTIFY changed)
    Q_PROPERTY(QString callId MEMBER callId_ NOTIFY changed)
    Q_PROPERTY(QString callerName MEMBER callerName_ NOTIFY changed)
    Q_PROPERTY(QString chatId MEMBER chatId_ NOTIFY changed)
    Q_PROPERTY(QString from MEMBER from_ NOTIFY changed)
    Q_PROPERTY(bool video MEMBER video_ NOTIFY changed)
    Q_PROPERTY(QQuickItem *page MEMBER page_ NOTIFY changed)
    Q_PROPERTY(QString kindLine READ kindLine NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
public:
    explicit RingScreenState(QObject *parent = nullptr);
    ~RingScreenState() override;

    QObject *callsObject() const;
    void setCalls(QObject *calls);
    QString kindLine() const;
    bool closed() const { return closed_; }
    RingTone *tone() const { return tone_.get(); }

    // The page opened: ring, listen for the call going away, start the time limit.
    Q_INVOKABLE void open();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void close();

    // The ring's time limit; tests shorten it.
    static std::chrono::milliseconds timeout;
    // The ring's player; the desktop's speaker unless a test sets another.
    static std::function<std::unique_ptr<AudioPlayer>()> makePlayer;

signals:
    void changed();

private:
    QPointer<Calls> calls_;
    QString callId_, callerName_, chatId_, from_;
    bool video_ = false;
    QPointer<QQuickItem> page_;
    std::unique_ptr<RingTone> tone_;
    QMetaObject::Connection wentAway_;
    QTimer limit_;
    bool opened_ = false;
    bool closed_ = false;
};

class CallScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *call READ callObject WRITE setCall NOTIFY changed)
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QQuickItem *page MEMBER page_ NOTIFY changed)
    Q_PROPERTY(quel::CallRenderer *localView READ localView NOTIFY changed)
    Q_PROPERTY(quel::CallRenderer *remoteView READ remoteView NOTIFY changed)
    Q_PROPERTY(bool video READ video NOTIFY changed)
    Q_PROPERTY(bool inCall READ inCall NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    Q_PROPERTY(bool remoteShows READ remoteShows NOTIFY changed)
    // "remote", "gradient" or "local".
    Q_PROPERTY(QString background READ background NOTIFY changed)
    Q_PROPERTY(bool mirrored READ mirrored NOTIFY changed)
    Q_PROPERTY(bool pipShows READ pipShows NOTIFY changed)
    Q_PROPERTY(double pipRight READ pipRight NOTIFY changed)
    Q_PROPERTY(double pipTop READ pipTop NOTIFY changed)
    Q_PROPERTY(bool cameraFailedChip READ cameraFailedChip NOTIFY changed)
    Q_PROPERTY(bool weakChip READ weakChip NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString peerId READ peerId NOTIFY changed)
    Q_PROPERTY(QString photo READ photo NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString kindLine READ kindLine NOTIFY changed)
    Q_PROPERTY(bool cameraButton READ cameraButton NOTIFY changed)
    Q_PROPERTY(bool cameraOff READ cameraOff NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ ended NOTIFY changed)
public:
    explicit CallScreenState(QObject *parent = nullptr);
    ~CallScreenState() override;

    QObject *callObject() const;
    void setCall(QObject *call);
    QObject *storeObject() const;
    void setStore(QObject *store);
    ActiveCall *call() const { return call_; }

    CallRenderer *localView() const;
    CallRenderer *remoteView() const;
    bool video() const;
    bool inCall() const;
    bool ended() const;
    bool remoteShows() const;
    QString background() const;
    bool mirrored() const;
    bool pipShows() const;
    double pipRight() const { return pip_.x(); }
    double pipTop() const { return pip_.y(); }
    bool cameraFailedChip() const;
    bool weakChip() const;
    QString name() const;
    QString peerId() const;
    QString photo() const;
    QString statusLine() const;
    QString kindLine() const;
    bool cameraButton() const;
    bool cameraOff() const;
    bool muted() const;
    bool closing() const { return closing_; }

    // Moves the picture-in-picture by a drag on a page of that size.
    Q_INVOKABLE void dragPip(double dx, double dy, double pageWidth, double pageHeight);
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void hangUp();
    // Back navigation from this page; refused while the call runs.
    Q_INVOKABLE bool goBack();

    // How long an ended call's page stays; tests read it, the rule is 1400 ms.
    static std::chrono::milliseconds closeAfter;

signals:
    void changed();

private:
    void callChanged();

    QPointer<ActiveCall> call_;
    QPointer<QuelStore> store_;
    QPointer<QQuickItem> page_;
    QPointF pip_{16, 90};
    bool closing_ = false;
};

// Draws the latest picture of a call's renderer, covering the item (cropped, not
// stretched), mirrored when asked, with rounded corners when given a radius.
class CallVideo : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(quel::CallRenderer *renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY framesChanged)
    Q_PROPERTY(int frames READ frames NOTIFY framesChanged)
public:
    explicit CallVideo(QQuickItem *parent = nullptr);
    CallRenderer *renderer() const;
    void setRenderer(CallRenderer *r);
    bool mirrored() const { return mirrored_; }
    void setMirrored(bool m);
    double radius() const { return radius_; }
    void setRadius(double r);
    bool hasFrame() const;
    // Pictures drawn so far.
    int frames() const { return frames_; }

signals:
    void rendererChanged();
    void mirroredChanged();
    void radiusChanged();
    void framesChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QPointer<CallRenderer> renderer_;
    QMetaObject::Connection frameConn_;
    bool mirrored_ = false;
    double radius_ = 0;
    int frames_ = 0;
};

} // namespace quel
