#pragma once
// The network video player on GStreamer: a playbin whose HTTP source is handed
// the request headers (the sign-in cookie) and the app's extra CA file, with the
// picture going to a fake sink (none is drawn) and the sound to the speaker.
#include "facilities/net_video.h"

#include <QByteArray>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace quel {

class GstNetworkVideo final : public NetworkVideoPlayer {
    Q_OBJECT
public:
    // `audioSink`: a pipeline description of the speaker; tests pass "fakesink".
    GstNetworkVideo(QUrl url, QMap<QString, QString> headers, QString caFile = {},
                    QByteArray audioSink = "autoaudiosink", QObject *parent = nullptr);
    ~GstNetworkVideo() override;

    QCoro::Task<bool> start() override;
    QCoro::Task<bool> setLooping(bool on) override;
    void play() override;
    void pause() override;
    bool playing() const override { return playing_; }
    // Times the video began again from its start.
    int loops() const { return loops_; }

    // How long start waits for the video to open; tests shorten it.
    int startWaitMs = 15000;

    // A bus message, on this object's thread.
    void onMessage(GstMessage *m);
    // The HTTP source was made: headers and CA go to it.
    void setUpSource(GstElement *source);

signals:
    void opened();
    void brokeOff();

private:
    QUrl url_;
    QMap<QString, QString> headers_;
    QString caFile_;
    QByteArray audioSink_;
    GstElement *bin_ = nullptr;
    bool started_ = false;
    bool failed_ = false;
    bool looping_ = false;
    bool playing_ = false;
    int loops_ = 0;
};

} // namespace quel
