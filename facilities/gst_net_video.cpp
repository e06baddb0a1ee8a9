#include "facilities/gst_net_video.h"

#include "facilities/gst_audio.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

// Qt's `signals` keyword clashes with a member name in GIO's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <gst/gst.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace quel {

namespace {

void watch(GstElement *pipeline, GstNetworkVideo *owner)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *m, gpointer data) -> GstBusSyncReply {
            auto *o = static_cast<GstNetworkVideo *>(data);
            std::shared_ptr<GstMessage> held(gst_message_ref(m), gst_message_unref);
            QMetaObject::invokeMethod(o, [o, held] { o->onMessage(held.get()); }, Qt::QueuedConnection);
            return GST_BUS_DROP;
        },
        owner, nullptr);
    gst_object_unref(bus);
}

void unwatch(GstElement *pipeline)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

// Opening and closing a pipeline can wait for its streaming threads, and those
// for the network: seconds on a slow server. Those state changes run on one
// worker of their own, in the order asked, never on the UI thread.
QThreadPool &stateWorker()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// A refused opening is told on the bus, as any other failure of the pipeline.
void changeStateAway(GstElement *bin, GstState to)
{
    gst_object_ref(bin);
    stateWorker().start([bin, to] {
        if (gst_element_set_state(bin, to) == GST_STATE_CHANGE_FAILURE && to != GST_STATE_NULL) {
            GError *err = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE, "the video could not be opened");
            gst_element_post_message(bin, gst_message_new_error(GST_OBJECT(bin), err, nullptr));
            g_error_free(err);
        }
        gst_object_unref(bin);
    });
}

bool hasProperty(GstElement *e, const char *name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(e), name) != nullptr;
}

} // namespace

GstNetworkVideo::GstNetworkVideo(QUrl url, QMap<QString, QString> headers, QString caFile, QByteArray audioSink,
                                 QObject *parent)
    : NetworkVideoPlayer(parent), url_(std::move(url)), headers_(std::move(headers)), caFile_(std::move(caFile)),
      audioSink_(std::move(audioSink))
{
}

GstNetworkVideo::~GstNetworkVideo()
{
    if (!bin_) return;
    unwatch(bin_);
    g_signal_handlers_disconnect_by_data(bin_, this);
    // The worker holds the pipeline until it is closed.
    changeStateAway(bin_, GST_STATE_NULL);
    gst_object_unref(bin_);
}

void GstNetworkVideo::setUpSource(GstElement *source)
{
    if (!source) return;
    QMap<QString, QString> headers = headers_;
    // The source's own cookie jar replaces a "cookie" header (and drops it when
    // empty), so the sign-in cookie goes into that jar instead.
    const QString cookie = headers.take(QStringLiteral("cookie"));
    if (!cookie.isEmpty() && hasProperty(source, "cookies")) {
        QList<QByteArray> parts;
        for (const QString &part : cookie.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!part.trimmed().isEmpty()) parts << part.trimmed().toUtf8();
        std::vector<char *> strv;
        for (QByteArray &p : parts) strv.push_back(p.data());
        strv.push_back(nullptr);
        g_object_set(source, "cookies", strv.data(), nullptr);
    } else if (!cookie.isEmpty()) {
        headers.insert(QStringLiteral("cookie"), cookie);
    }
    if (hasProperty(source, "extra-headers") && !headers.isEmpty()) {
        GstStructure *extra = gst_structure_new_empty("extra-headers");
        for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
            gst_structure_set(extra, it.key().toUtf8().constData(), G_TYPE_STRING, it.value().toUtf8().constData(),
                              nullptr);
        g_object_set(source, "extra-headers", extra, nullptr);
        gst_structure_free(extra);
    }
    if (!caFile_.isEmpty()) {
        // The HTTP source of this GStreamer ignores "ssl-ca-file"; a database
        // made from the file is what it checks the service's certificate with.
        GError *err = nullptr;
        GTlsDatabase *db = g_tls_file_database_new(caFile_.toUtf8().constData(), &err);
        if (err) g_error_free(err);
        if (db && hasProperty(source, "tls-database")) g_object_set(source, "tls-database", db, nullptr);
        else if (hasProperty(source, "ssl-ca-file")) g_object_set(source, "ssl-ca-file", caFile_.toUtf8().constData(), nullptr);
        if (db) g_object_unref(db);
    }
    if (hasProperty(source, "ssl-strict")) g_object_set(source, "ssl-strict", TRUE, nullptr);
}

QCoro::Task<bool> GstNetworkVideo::start()
{
    QPointer<GstNetworkVideo> self(this);
    if (started_) co_return true;
    if (failed_ || !gstReady()) {
        failed_ = true;
        co_return false;
    }
    const QString scheme = url_.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        failed_ = true;
        co_return false;
    }
    bin_ = gst_element_factory_make("playbin", nullptr);
    if (!bin_) {
        failed_ = true;
        co_return false;
    }
    GError *err = nullptr;
    GstElement *sink = gst_parse_bin_from_description(audioSink_.constData(), TRUE, &err);
    if (err) {
        g_error_free(err);
        if (sink) gst_object_unref(sink);
        sink = nullptr;
    }
    if (sink) g_object_set(bin_, "audio-sink", sink, nullptr);
    // No picture is drawn: the page keeps showing the poster. The frames still
    // follow the clock, so the video is not decoded ahead all at once.
    if (GstElement *video = gst_element_factory_make("fakesink", nullptr)) {
        g_object_set(video, "sync", TRUE, nullptr);
        g_object_set(bin_, "video-sink", video, nullptr);
    }
    g_signal_connect(bin_, "source-setup",
                     G_CALLBACK(+[](GstElement *, GstElement *source, gpointer data) {
                         static_cast<GstNetworkVideo *>(data)->setUpSource(source);
                     }),
                     this);
    watch(bin_, this);
    const QByteArray uri = url_.toEncoded();
    g_object_set(bin_, "uri", uri.constData(), nullptr);
    changeStateAway(bin_, GST_STATE_PAUSED);
    bool ok = false;
    bool done = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(startWaitMs);
    QObject::connect(this, &GstNetworkVideo::opened, &limit, [&] { ok = done = true; });
    QObject::connect(this, &GstNetworkVideo::brokeOff, &limit, [&] { done = true; });
    while (!done && limit.isActive()) {
        co_await QCoro::sleepFor(5ms);
        if (!self) co_return false;
    }
    if (!ok) {
        failed_ = true;
        changeStateAway(bin_, GST_STATE_NULL);
        co_return false;
    }
    started_ = true;
    co_return true;
}

QCoro::Task<bool> GstNetworkVideo::setLooping(bool on)
{
    looping_ = on;
    co_return started_;
}

void GstNetworkVideo::play()
{
    if (!started_ || failed_ || !bin_ || playing_) return;
    if (gst_element_set_state(bin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return;
    playing_ = true;
    emit playingChanged();
}

void GstNetworkVideo::pause()
{
    if (!started_ || !bin_) return;
    gst_element_set_state(bin_, GST_STATE_PAUSED);
    if (!playing_) return;
    playing_ = false;
    emit playingChanged();
}

void GstNetworkVideo::onMessage(GstMessage *m)
{
    if (!bin_) return;
    switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_ASYNC_DONE:
        if (!started_) emit opened();
        break;
    case GST_MESSAGE_EOS:
        if (looping_) {
            ++loops_;
            gst_element_seek_simple(bin_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
        } else if (playing_) {
            // At its end it waits at the start, so the next play shows it again.
            gst_element_set_state(bin_, GST_STATE_PAUSED);
            gst_element_seek_simple(bin_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
            playing_ = false;
            emit playingChanged();
        }
        break;
    case GST_MESSAGE_ERROR: {
        const bool was = playing_;
        playing_ = false;
        if (!started_) {
            emit brokeOff();
        } else {
            failed_ = true;
            changeStateAway(bin_, GST_STATE_NULL);
        }
        if (was) emit playingChanged();
        break;
    }
    default: break;
    }
}

} // namespace quel
