/*
 * Records sound to an AAC track in an MP4 file and plays local audio files, both through GStreamer
 * pipelines. Pipeline messages are moved from GStreamer's threads to the owner's thread, where
 * onMessage turns them into flags and signals. The coroutines start, stop and play wait for those
 * in short sleeps under a time limit, so the owner's thread must keep its event loop running. An
 * owner may be deleted during such a sleep, hence the QPointer test before members are touched
 * again. A recording must be ended with stop to give a playable file.
 */
#include "facilities/gst_audio.h"

#include <QFile>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>

#include <gst/gst.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace quel {

namespace {

// Bus messages arrive on GStreamer's threads; they are handed to the owner's
// thread, and the owner takes the handler off before it goes.
template <typename Owner>
void watchBus(GstElement *pipeline, Owner *owner) {
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *m, gpointer data) -> GstBusSyncReply {
            auto *o = static_cast<Owner *>(data);
            // Freed with the call, also when the owner went before it ran.
            std::shared_ptr<GstMessage> held(gst_message_ref(m), gst_message_unref);
            // Queued, so that flags and signals change on the owner's thread alone and need no
            // lock. The owner is also the context object: Qt discards the call if the owner is
            // deleted first.
            QMetaObject::invokeMethod(
                o, [o, held] { o->onMessage(held.get()); }, Qt::QueuedConnection);
            // Nothing reads the bus's own queue, so messages are kept out of it; otherwise they
            // would pile up there.
            return GST_BUS_DROP;
        },
        owner, nullptr);
    gst_object_unref(bus);
}

void unwatchBus(GstElement *pipeline) {
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

// Looks the element up in the registry without creating one. The lookup returns a reference, which
// is given back.
bool hasElement(const char *name) {
    GstElementFactory *f = gst_element_factory_find(name);
    if (!f) return false;
    gst_object_unref(f);
    return true;
}

// The loudest channel's RMS of a "level" message, in dB.
std::optional<double> rmsOf(const GstStructure *s) {
    const GValue *v = gst_structure_get_value(s, "rms");
    if (!v) return std::nullopt;
    // Starts from no value, not from 0: levels in dB are normally negative, so 0 would win.
    // Channels at -35 and -20 give -20; without a single double the result stays empty.
    std::optional<double> best;
    auto take = [&best](const GValue *d) {
        if (d && G_VALUE_HOLDS_DOUBLE(d)) {
            const double x = g_value_get_double(d);
            if (!best || x > *best) best = x;
        }
    };
    // The channel values may come in GStreamer's own array type or in GLib's deprecated
    // GValueArray, so both are read.
    if (GST_VALUE_HOLDS_ARRAY(v)) {
        for (guint i = 0; i < gst_value_array_get_size(v); ++i) take(gst_value_array_get_value(v, i));
    } else if (G_VALUE_HOLDS(v, G_TYPE_VALUE_ARRAY)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto *a = static_cast<GValueArray *>(g_value_get_boxed(v));
        for (guint i = 0; a && i < a->n_values; ++i) take(g_value_array_get_nth(a, i));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return best;
}

} // namespace

// The static is initialised once, even with several threads calling, and a failure is remembered
// too: later calls do not try again.
bool gstReady() {
    static const bool ok = [] {
        GError *err = nullptr;
        const bool done = gst_init_check(nullptr, nullptr, &err);
        if (err) g_error_free(err);
        return done;
    }();
    return ok;
}

QByteArray aacEncoder() {
    // The registry can be searched only after initialisation. The order of the names below is the
    // order of preference.
    if (!gstReady()) return {};
    for (const char *name : {"avenc_aac", "voaacenc"})
        if (hasElement(name)) return name;
    return {};
}

// ---- recorder

GstRecorder::GstRecorder(QByteArray source, QObject *parent) : AudioRecorder(parent), source_(std::move(source)) {}

GstRecorder::~GstRecorder() { teardown(); }

// The handler comes off first, so no new message is posted to an owner that is going. An element
// must be in the NULL state before its last reference is dropped; this also closes the device and
// the file. Clearing the pointer makes a repeated call do nothing.
void GstRecorder::teardown() {
    if (!pipeline_) return;
    unwatchBus(pipeline_);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
}

QCoro::Task<bool> GstRecorder::hasPermission() {
    // The desktop asks no permission for the microphone; a missing or busy
    // device shows when the recording starts.
    co_return true;
}

QCoro::Task<bool> GstRecorder::start(QString path, RecordSettings settings) {
    // A recording still running is dropped here without an end of stream; call stop first to keep
    // it.
    teardown();
    failed_ = false;
    ended_ = false;
    flowing_ = false;
    level_.reset();
    const QByteArray encoder = aacEncoder();
    if (encoder.isEmpty() || path.isEmpty()) co_return false;
    // The meter sits behind the rate and channel filter, so it measures what the encoder gets. Its
    // interval is in nanoseconds: 100000000 is 0.1 s, ten readings a second. The names "encoder"
    // and "file" are looked up below and must match.
    const QByteArray description = source_ + " ! audioconvert ! audioresample ! audio/x-raw,rate=" +
                                   QByteArray::number(settings.sampleRate) +
                                   ",channels=" + QByteArray::number(settings.channels) +
                                   " ! level name=meter interval=100000000 post-messages=true ! " + encoder +
                                   " name=encoder ! mp4mux name=mux ! filesink name=file";
    GError *err = nullptr;
    GstElement *p = gst_parse_launch(description.constData(), &err);
    // The parser can return a partly built pipeline together with an error, so both are released.
    if (err) {
        g_error_free(err);
        if (p) gst_object_unref(p);
        co_return false;
    }
    if (!p) co_return false;
    pipeline_ = p;
    // Lookup by name returns new references; they are released below while the pipeline keeps its
    // own.
    GstElement *enc = gst_bin_get_by_name(GST_BIN(p), "encoder");
    GstElement *file = gst_bin_get_by_name(GST_BIN(p), "file");
    // The path is set as a property, never spliced into the description.
    const QByteArray local = QFile::encodeName(path);
    g_object_set(file, "location", local.constData(), nullptr);
    g_object_set(enc, "bitrate", gint(settings.bitRate), nullptr);
    gst_object_unref(enc);
    gst_object_unref(file);

    // Watching begins before the state change, so that an early error or the first meter reading
    // is not missed.
    watchBus(p, this);

    if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        teardown();
        co_return false;
    }
    // A device that cannot be opened often says so only on the bus, a moment
    // later; a recording counts as started once sound reaches the meter.
    QPointer<GstRecorder> self(this);
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(startWait);
    while (!flowing_ && !failed_ && !ended_ && limit.isActive()) {
        co_await QCoro::sleepFor(10ms);
        if (!self) co_return false;
    }
    // A failure or end that arrived in the same sleep as the first sound still counts as a failed
    // start.
    if (!flowing_ || failed_ || ended_) {
        teardown();
        co_return false;
    }
    co_return true;
}

void GstRecorder::onMessage(GstMessage *m) {
    switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(m);
        if (s && gst_structure_has_name(s, "level")) {
            if (auto db = rmsOf(s)) level_ = db;
            // Announced once per recording; start clears the flag.
            if (!flowing_) {
                flowing_ = true;
                emit flowing();
            }
        }
        break;
    }
    case GST_MESSAGE_ERROR:
        failed_ = true;
        emit brokeOff();
        break;
    case GST_MESSAGE_EOS:
        ended_ = true;
        emit finishedStream();
        break;
    default: break;
    }
}

// Gives the latest reading, not a fresh measurement; empty before the first one and after a
// failure.
std::optional<double> GstRecorder::levelDb() {
    if (!pipeline_ || failed_) return std::nullopt;
    return level_;
}

QCoro::Task<bool> GstRecorder::stop() {
    QPointer<GstRecorder> self(this);
    if (!pipeline_) co_return false;
    // Skipped when the stream has already ended or failed, since the signals awaited below would
    // not come again.
    if (!failed_ && !ended_) {
        // The end of stream lets the muxer write its index: without it the file
        // cannot be played.
        gst_element_send_event(pipeline_, gst_event_new_eos());
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(5s);
        bool done = false;
        auto onDone = [&done] { done = true; };
        // The timer is the context object, so both connections end with it and cannot reach the
        // local flag after this coroutine is gone.
        QObject::connect(this, &GstRecorder::finishedStream, &limit, onDone);
        QObject::connect(this, &GstRecorder::brokeOff, &limit, onDone);
        while (!done && limit.isActive()) {
            co_await QCoro::sleepFor(10ms);
            if (!self) co_return false;
        }
    }
    // A time-out leaves ended_ false and so counts as failure: the file may lack its index.
    const bool ok = !failed_ && ended_;
    teardown();
    co_return ok;
}

// ---- player

GstPlayer::GstPlayer(QByteArray sink, QObject *parent) : AudioPlayer(parent), sink_(std::move(sink)) {
    // GStreamer does not announce the playing position, so it is asked for every 100 ms.
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &GstPlayer::poll);
}

GstPlayer::~GstPlayer() {
    if (!bin_) return;
    unwatchBus(bin_);
    gst_element_set_state(bin_, GST_STATE_NULL);
    gst_object_unref(bin_);
}

QCoro::Task<bool> GstPlayer::play(QString path) {
    QPointer<GstPlayer> self(this);
    // Marks this call as the latest. If play(A) takes turn 1 and play(B) then takes turn 2, A
    // wakes, sees 1 against 2 and returns false without touching the pipeline B now uses.
    const quint64 turn = ++turn_;
    if (!gstReady()) co_return false;
    // The playbin is built on the first call and reused for later files.
    if (!bin_) {
        bin_ = gst_element_factory_make("playbin", nullptr);
        if (!bin_) co_return false;
        GError *err = nullptr;
        // TRUE gives the described bin outer pads, so that playbin can link to it as one sink. If
        // the description fails, playbin picks its own output.
        GstElement *sink = gst_parse_bin_from_description(sink_.constData(), TRUE, &err);
        if (err) {
            g_error_free(err);
            if (sink) gst_object_unref(sink);
            sink = nullptr;
        }
        if (sink) g_object_set(bin_, "audio-sink", sink, nullptr);
        GstElement *video = gst_element_factory_make("fakesink", nullptr);
        if (video) g_object_set(bin_, "video-sink", video, nullptr);
        watchBus(bin_, this);
    }
    poll_.stop();
    // The old file must be closed before playbin takes a new uri. The -1 values mean unknown, so
    // the first reading of the new file differs and is announced.
    gst_element_set_state(bin_, GST_STATE_NULL);
    position_ = -1;
    duration_ = -1;
    started_ = false;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    g_object_set(bin_, "uri", uri.constData(), nullptr);
    if (gst_element_set_state(bin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(bin_, GST_STATE_NULL);
        co_return false;
    }
    // Playing counts once the file was opened and decoded far enough to start.
    bool ok = false;
    bool done = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(10s);
    QObject::connect(this, &GstPlayer::prerolled, &limit, [&] { ok = done = true; });
    QObject::connect(this, &GstPlayer::brokeOff, &limit, [&] { done = true; });
    while (!done && limit.isActive()) {
        co_await QCoro::sleepFor(5ms);
        // The object is tested first, because turn_ is a member and cannot be read once it is
        // gone.
        if (!self || turn != turn_) co_return false;
    }
    if (!ok) {
        gst_element_set_state(bin_, GST_STATE_NULL);
        co_return false;
    }
    started_ = true;
    queryDuration();
    poll_.start();
    co_return true;
}

void GstPlayer::onMessage(GstMessage *m) {
    if (!bin_ || GST_MESSAGE_SRC(m) == nullptr) return;
    switch (GST_MESSAGE_TYPE(m)) {
    // Posted when the pipeline has finished an asynchronous state change, here having decoded
    // enough to start; this ends the wait in play.
    case GST_MESSAGE_ASYNC_DONE:
        queryDuration();
        emit prerolled();
        break;
    case GST_MESSAGE_DURATION_CHANGED: queryDuration(); break;
    case GST_MESSAGE_EOS:
        poll_.stop();
        gst_element_set_state(bin_, GST_STATE_READY);
        started_ = false;
        position_ = 0;
        emit completed();
        break;
    case GST_MESSAGE_ERROR:
        poll_.stop();
        // Ends a play that is still waiting, which then returns false. Once playback has started,
        // failedWhilePlaying reports it instead, and clearing started_ keeps a second error from
        // being reported again.
        emit brokeOff();
        if (started_) {
            started_ = false;
            gst_element_set_state(bin_, GST_STATE_NULL);
            emit failedWhilePlaying();
        }
        break;
    default: break;
    }
}

void GstPlayer::queryDuration() {
    gint64 d = -1;
    if (bin_ && gst_element_query_duration(bin_, GST_FORMAT_TIME, &d) && d >= 0) {
        // Nanoseconds to whole milliseconds, rounded down: 2500900000 becomes 2500. A repeated
        // answer emits nothing, so this can be called freely.
        const qint64 ms = d / GST_MSECOND;
        if (ms != duration_) {
            duration_ = ms;
            emit durationChanged(ms);
        }
    }
}

void GstPlayer::poll() {
    gint64 p = -1;
    if (bin_ && gst_element_query_position(bin_, GST_FORMAT_TIME, &p) && p >= 0) {
        const qint64 ms = p / GST_MSECOND;
        if (ms != position_) {
            position_ = ms;
            emit positionChanged(ms);
        }
    }
    // Some files reveal their length only after playing for a while, so it is asked for again
    // until known.
    if (duration_ < 0) queryDuration();
}

void GstPlayer::pause() {
    if (!bin_) return;
    poll_.stop();
    gst_element_set_state(bin_, GST_STATE_PAUSED);
}

void GstPlayer::resume() {
    if (!bin_) return;
    gst_element_set_state(bin_, GST_STATE_PLAYING);
    poll_.start();
}

void GstPlayer::stop() {
    // Raised even without a pipeline, so that a play still waiting gives up at its next wake-up.
    ++turn_;
    if (!bin_) return;
    poll_.stop();
    started_ = false;
    gst_element_set_state(bin_, GST_STATE_NULL);
}

} // namespace quel
