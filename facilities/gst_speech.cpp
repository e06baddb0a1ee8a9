/*
 * Turns speech into text by running one GStreamer pipeline over and over, a pass for each
 * successful listen call. initialize must succeed first: it builds the pipeline on a worker thread
 * and leaves it in READY. After that, listen posts jobs to the same worker, which set up the pass
 * and play it. GStreamer's streaming threads time the audio on a shared, locked Clock and send bus
 * messages, stamped with the pass number, to onMessage on the owner's thread. Silence, time limit,
 * end of file, error, stop and cancel all lead to finish, which settles the state, sends the
 * pipeline back to READY and then runs the callbacks.
 */
#include "facilities/gst_speech.h"

#include "facilities/gst_audio.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <mutex>

#include <gst/gst.h>
#include <qcoro/qcorosignal.h>

using namespace std::chrono_literals;

namespace quel {

namespace {

// Debian's US English model (pocketsphinx-en-us).
const char *const kModel = "/usr/share/pocketsphinx/model/en-us/en-us";
const char *const kLm = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin";
const char *const kDict = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
// The recogniser's own end of an utterance comes this long after the last word.
constexpr qint64 kUtteranceTailNs = 500'000'000;

bool hasElement(const char *name) {
    GstElementFactory *f = gst_element_factory_find(name);
    if (!f) return false;
    gst_object_unref(f);
    return true;
}

} // namespace

// What the streaming threads share: the pass's audio clock, when speech was last
// heard, and when the pass has had its silence or its time.
struct GstSpeech::Clock {
    // Guards every field below: the buffer probe, the bus handler and the worker's reset run on
    // different threads.
    std::mutex lock;
    // The number of the pass now playing. onBus copies it onto each message so that the owner can
    // tell a late message from a current one.
    quint64 gen = 0;
    qint64 listenForNs = 60'000'000'000;
    qint64 pauseForNs = 3'000'000'000;
    // Timestamp of the pass's first buffer, -1 until one comes. Positions are counted from it, so
    // a source whose timestamps do not begin at zero still starts its pass at 0.
    qint64 firstPts = -1;
    qint64 pos = 0;          // audio time of the pass so far
    qint64 lastSpeech = 0;   // audio time when speech was last heard
    bool inUtterance = false;
    bool endPosted = false;

    // Called by the worker while the pipeline is in READY, before it plays. Zeroing lastSpeech
    // means that the silence limit also runs from the start of the pass when nobody speaks at all.
    void reset(quint64 g, qint64 listenFor, qint64 pauseFor) {
        std::lock_guard<std::mutex> l(lock);
        gen = g;
        listenForNs = listenFor;
        pauseForNs = pauseFor;
        firstPts = -1;
        pos = lastSpeech = 0;
        inUtterance = endPosted = false;
    }
};

namespace {

// Every buffer into the recogniser moves the pass's clock; after the silence or
// at the time limit the pass is told to end, once.
GstPadProbeReturn onBuffer(GstPad *pad, GstPadProbeInfo *info, gpointer data) {
    auto *clock = static_cast<GstSpeech::Clock *>(data);
    GstBuffer *b = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!b) return GST_PAD_PROBE_OK;
    bool end = false;
    {
        std::lock_guard<std::mutex> l(clock->lock);
        const GstClockTime pts = GST_BUFFER_PTS(b);
        // A buffer without a timestamp leaves the clock where it stands, but the limits below are
        // still checked.
        if (GST_CLOCK_TIME_IS_VALID(pts)) {
            if (clock->firstPts < 0) clock->firstPts = qint64(pts);
            const GstClockTime dur = GST_BUFFER_DURATION(b);
            // The position is the end of this buffer: with a first timestamp of 2.0 s, a buffer at
            // 2.5 s that lasts 0.1 s gives 0.6 s.
            clock->pos = qint64(pts) - clock->firstPts + (GST_CLOCK_TIME_IS_VALID(dur) ? qint64(dur) : 0);
        }
        // Silence counts only between utterances. With a pause of 3 s and speech last heard at 4.2
        // s, the pass ends once the clock reaches 7.2 s; during an utterance only the time limit
        // can end it.
        const bool silent = !clock->inUtterance && clock->pos - clock->lastSpeech >= clock->pauseForNs;
        if (!clock->endPosted && (silent || clock->pos >= clock->listenForNs)) {
            // Buffers keep coming until the worker stops the pipeline, so the flag keeps the later
            // ones from posting the end again.
            clock->endPosted = true;
            end = true;
        }
    }
    // Posted only after the lock is released: the bus calls onBus at once on this same thread, and
    // onBus takes the same lock, so posting under it would deadlock.
    if (end) {
        if (GstObject *parent = gst_pad_get_parent(pad)) {
            gst_element_post_message(GST_ELEMENT(parent),
                                     gst_message_new_application(parent, gst_structure_new_empty("quel-speech-end")));
            gst_object_unref(parent);
        }
    }
    return GST_PAD_PROBE_OK;
}

// The decoder's new pad goes to the converter, pass after pass.
void linkDecoded(GstElement *, GstPad *pad, gpointer conv) {
    GstPad *sink = gst_element_get_static_pad(GST_ELEMENT(conv), "sink");
    // A file with several streams brings several pads. The first that links holds the converter; a
    // pad whose format does not fit fails to link and leaves the converter free for the next.
    if (sink && !gst_pad_is_linked(sink)) gst_pad_link(pad, sink);
    if (sink) gst_object_unref(sink);
}

// Given to the bus handler, which deletes it when the handler is removed. Its share of the clock
// keeps the Clock alive as long as messages can arrive.
struct BusData {
    QPointer<GstSpeech> owner;
    std::shared_ptr<GstSpeech::Clock> clock;
};

// Bus messages arrive on GStreamer's threads: the recogniser's words move the
// clock there, and every message goes on to the owner's thread with its pass.
GstBusSyncReply onBus(GstBus *, GstMessage *m, gpointer data) {
    auto *d = static_cast<BusData *>(data);
    quint64 gen = 0;
    {
        std::lock_guard<std::mutex> l(d->clock->lock);
        gen = d->clock->gen;
        const GstStructure *s = gst_message_get_structure(m);
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ELEMENT && s && gst_structure_has_name(s, "pocketsphinx")) {
            gboolean final = FALSE;
            gst_structure_get_boolean(s, "final", &final);
            if (final) {
                d->clock->inUtterance = false;
                // The final result comes after the recogniser's own wait, so the last word is
                // dated back by that tail: a final at 5.0 s puts the speech at 4.5 s, and a 3 s
                // pause then ends the pass at 7.5 s. The floor of 0 covers a final within the
                // first half second.
                d->clock->lastSpeech = std::max<qint64>(0, d->clock->pos - kUtteranceTailNs);
            } else {
                d->clock->inUtterance = true;
                // A result that is not final means that someone is still speaking, so the silence
                // starts over from here.
                d->clock->lastSpeech = d->clock->pos;
            }
        }
    }
    std::shared_ptr<GstMessage> held(gst_message_ref(m), gst_message_unref);
    QPointer<GstSpeech> owner = d->owner;
    if (GstSpeech *o = owner.data())
        QMetaObject::invokeMethod(
            o, [owner, held, gen] { if (owner) owner->onMessage(gen, held); }, Qt::QueuedConnection);
    return GST_BUS_DROP;
}

} // namespace

GstSpeech::GstSpeech(QByteArray source, QObject *parent)
    : QObject(parent), source_(std::move(source)), clock_(std::make_shared<Clock>()) {
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    // The thread's finished signal deletes it instead.
    jobs_ = new QObject;
    jobs_->moveToThread(&worker_);
    connect(&worker_, &QThread::finished, jobs_, &QObject::deleteLater);
    worker_.start();
}

std::unique_ptr<GstSpeech> GstSpeech::fromFile(const QString &path) {
    // No link is written after decodebin, since its pads appear only while it runs. initialize
    // looks for "name=dec" to know that it must link them itself, and finds the source by the name
    // "file".
    auto s = std::make_unique<GstSpeech>("filesrc name=file ! decodebin name=dec");
    s->file_ = path;
    return s;
}

GstSpeech::~GstSpeech() {
    // The worker must have ended before anything below: its jobs use the pipeline and write made_,
    // which is read here without the lock.
    worker_.quit();
    worker_.wait();
    // The held messages refer to pipeline elements, so they are let go before the pipeline is.
    early_.clear();
    if (!pipeline_) pipeline_ = std::exchange(made_, nullptr); // loaded, never handed over
    if (pipeline_) {
        // NULL stops the streaming threads. Only then is the bus handler removed, which deletes
        // its BusData, and the pipeline released.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline_);
    }
}

bool GstSpeech::installed() {
    // gstReady comes first, and a false answer stops the chain before the element is looked up.
    return gstReady() && hasElement("pocketsphinx") && QFileInfo::exists(QString::fromLatin1(kModel)) &&
           QFileInfo::exists(QString::fromLatin1(kLm)) && QFileInfo::exists(QString::fromLatin1(kDict));
}

bool GstSpeech::hasLocale(const QString &locale) const {
    // Only the English model is installed; English of any country is read with it.
    return locale == QLatin1String("en") || locale.startsWith(QLatin1String("en_")) ||
           locale.startsWith(QLatin1String("en-"));
}

QCoro::Task<bool> GstSpeech::initialize(Handlers handlers) {
    QPointer<GstSpeech> self(this);
    // The handlers are replaced on every call, also when the model is already loaded.
    handlers_ = std::move(handlers);
    if (ready_) co_return true;
    if (!installed()) co_return false;
    // One load at a time: a second caller skips the job and waits for the same loaded signal.
    // After a failed load the flag is false again, so a later call tries afresh.
    if (!loading_) {
        loading_ = true;
        // The model takes about a second to load: never on the UI thread. The
        // destructor waits for the worker, so `this` outlives every job.
        // A decoder's pads come and go with every pass: it is linked by hand each time.
        const bool decoded = source_.contains("name=dec");
        const QByteArray description = source_ + (decoded ? " " : " ! ") +
                                       "audioconvert name=conv ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=16000"
                                       " ! pocketsphinx name=asr ! fakesink sync=false async=false";
        const QString file = file_;
        auto clock = clock_;
        QMetaObject::invokeMethod(jobs_, [this, description, file, clock] {
            GError *err = nullptr;
            GstElement *p = gst_parse_launch(description.constData(), &err);
            // The parser can report an error and still return a partly built pipeline, so both are
            // released and the load counts as failed.
            if (err) {
                g_error_free(err);
                if (p) gst_object_unref(p);
                p = nullptr;
            }
            if (p && !file.isEmpty()) {
                // The path is a property, never part of the description.
                if (GstElement *src = gst_bin_get_by_name(GST_BIN(p), "file")) {
                    const QByteArray local = QFile::encodeName(file);
                    g_object_set(src, "location", local.constData(), nullptr);
                    gst_object_unref(src);
                }
            }
            if (p) {
                GstElement *dec = gst_bin_get_by_name(GST_BIN(p), "dec");
                GstElement *conv = gst_bin_get_by_name(GST_BIN(p), "conv");
                // The signal handler keeps its own reference to the converter, and the lambda
                // gives it back when the handler goes away. With a microphone there is no "dec",
                // and the description has already linked everything.
                if (dec && conv)
                    g_signal_connect_data(dec, "pad-added", G_CALLBACK(linkDecoded), gst_object_ref(conv),
                                          [](gpointer c, GClosure *) { gst_object_unref(c); }, GConnectFlags(0));
                if (dec) gst_object_unref(dec);
                if (conv) gst_object_unref(conv);
                GstElement *asr = gst_bin_get_by_name(GST_BIN(p), "asr");
                if (GstPad *sink = asr ? gst_element_get_static_pad(asr, "sink") : nullptr) {
                    // The probe gets a bare pointer; clock_ and the bus handler's BusData keep the
                    // Clock alive behind it.
                    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, clock.get(), nullptr);
                    gst_object_unref(sink);
                }
                if (asr) gst_object_unref(asr);
                GstBus *bus = gst_element_get_bus(p);
                gst_bus_set_sync_handler(bus, onBus, new BusData{QPointer<GstSpeech>(this), clock},
                                         [](gpointer d) { delete static_cast<BusData *>(d); });
                gst_object_unref(bus);
                if (gst_element_set_state(p, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
                    // An element must be in NULL before its last reference is dropped.
                    gst_element_set_state(p, GST_STATE_NULL);
                    gst_object_unref(p);
                    p = nullptr;
                }
            }
            {
                std::lock_guard<std::mutex> l(madeLock_);
                // The pipeline waits in made_ and not inside the queued call: if the object is
                // destroyed before that call runs, the destructor still finds it there and
                // releases it.
                made_ = p;
            }
            QMetaObject::invokeMethod(this, [this] {
                std::lock_guard<std::mutex> l(madeLock_);
                pipeline_ = std::exchange(made_, nullptr);
                ready_ = pipeline_ != nullptr;
                loading_ = false;
                emit loaded(ready_);
            }, Qt::QueuedConnection);
        });
    }
    // The signal is emitted from a queued call on this object's thread, so it cannot fire before
    // the wait begins.
    const bool ok = co_await qCoro(this, &GstSpeech::loaded);
    if (!self) co_return false;
    co_return ok;
}

QCoro::Task<bool> GstSpeech::listen(ListenOptions options, std::function<void(const QString &, bool)> onResult) {
    QPointer<GstSpeech> self(this);
    // A second listen is refused, not queued, while a pass runs.
    if (!ready_ || running_ || !pipeline_ || !hasLocale(options.locale)) co_return false;
    running_ = true;
    starting_ = true;
    early_.clear();
    heard_.clear();
    hearing_.clear();
    lastGiven_.clear();
    partials_ = options.partialResults;
    onResult_ = std::move(onResult);
    static quint64 next = 0;
    // Counted from 1 across all recognisers, which leaves 0 in active_ free to mean that no pass
    // runs.
    const quint64 gen = ++next;
    active_ = gen;
    // Milliseconds to nanoseconds, at least 1 ms: 3000 becomes 3'000'000'000, which would overflow
    // an int, hence the widening before the product.
    const qint64 listenFor = qint64(std::max(1, options.listenForMs)) * 1'000'000;
    const qint64 pauseFor = qint64(std::max(1, options.pauseForMs)) * 1'000'000;
    GstElement *p = pipeline_;
    auto clock = clock_;
    // Copied here, on the owner's thread, so that a setFile during the start affects the next pass
    // and not this one.
    const QByteArray file = QFile::encodeName(file_);
    QMetaObject::invokeMethod(jobs_, [this, p, clock, gen, listenFor, pauseFor, file] {
        // A new pass starts from READY: the last pass's thread has ended, so no
        // message of it carries this pass's number.
        gst_element_set_state(p, GST_STATE_READY);
        // The file source takes a new location only while it is stopped, so this stays between
        // READY and PLAYING.
        if (!file.isEmpty()) {
            if (GstElement *src = gst_bin_get_by_name(GST_BIN(p), "file")) {
                g_object_set(src, "location", file.constData(), nullptr);
                gst_object_unref(src);
            }
        }
        // Must come before PLAYING: a later reset would wipe out what the first buffers had
        // already counted.
        clock->reset(gen, listenFor, pauseFor);
        bool ok = gst_element_set_state(p, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
        if (ok) {
            GstState now = GST_STATE_NULL;
            // Going to PLAYING may finish later, so the worker waits up to 3 s. Running out of
            // time is not reported as a failure, which is why the state reached is checked too.
            ok = gst_element_get_state(p, &now, nullptr, 3 * GST_SECOND) != GST_STATE_CHANGE_FAILURE &&
                 now == GST_STATE_PLAYING;
        }
        if (!ok) gst_element_set_state(p, GST_STATE_READY);
        QMetaObject::invokeMethod(this, [this, gen, ok] { emit started(gen, ok); }, Qt::QueuedConnection);
    });
    bool ok = false;
    // A pass cancelled during its start still reports started. The loop skips such an answer and
    // waits for the one with this pass's number.
    for (;;) {
        const auto [g, done] = co_await qCoro(this, &GstSpeech::started);
        if (!self) co_return false;
        if (g == gen) {
            ok = done;
            break;
        }
    }
    starting_ = false;
    if (!running_ || active_ != gen) co_return false; // cancelled meanwhile
    // A pass that failed at once did not start.
    for (const auto &m : std::as_const(early_))
        if (GST_MESSAGE_TYPE(m.get()) == GST_MESSAGE_ERROR) ok = false;
    // The caller learns of this from the false result alone: finish is not called, so no status,
    // error or passEnded follows.
    if (!ok) {
        early_.clear();
        running_ = false;
        active_ = 0;
        toReady();
        co_return false;
    }
    // What came before the start was known is handed on once the caller has it.
    QMetaObject::invokeMethod(this, [self, gen] {
        if (!self) return;
        // The list is emptied first, because a callback run by onMessage may start another pass
        // that fills it anew. If one message ends the pass, onMessage ignores the rest by their
        // number.
        const auto early = std::exchange(self->early_, {});
        for (const auto &m : early) self->onMessage(gen, m);
    }, Qt::QueuedConnection);
    // Should the audio stop flowing, the pass still ends.
    QTimer::singleShot(std::chrono::milliseconds(options.listenForMs + 5000), this, [self, gen] {
        // Runs on real time, not audio time: a limit of 60000 ms gives 65 s. The number check
        // makes the timer of an ended pass do nothing.
        if (self && self->active_ == gen) self->finish(true, QStringLiteral("done"));
    });
    co_return true;
}

QString GstSpeech::words() const {
    // Finished utterances first, then the one under way: "open the" and "door" with "now" still
    // being heard give "open the door now".
    QStringList all = heard_;
    if (!hearing_.isEmpty()) all << hearing_;
    return all.join(QLatin1Char(' ')).trimmed();
}

void GstSpeech::onMessage(quint64 gen, const std::shared_ptr<GstMessage> &held) {
    // Messages are queued across threads, so some arrive after their pass has ended; they are
    // dropped here.
    if (!running_ || gen != active_) return;
    // The caller of listen has no answer yet, so results are held back. listen also searches them
    // for an error.
    if (starting_) {
        early_ << held;
        return;
    }
    GstMessage *m = held.get();
    switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(m);
        if (!s || !gst_structure_has_name(s, "pocketsphinx")) return;
        gboolean final = FALSE;
        gst_structure_get_boolean(s, "final", &final);
        const QString hyp = QString::fromUtf8(gst_structure_get_string(s, "hypothesis")).trimmed();
        // A final result closes the utterance under way, and an empty one discards its partial
        // words.
        if (final) {
            if (!hyp.isEmpty()) heard_ << hyp;
            hearing_.clear();
        } else {
            hearing_ = hyp;
        }
        const QString w = words();
        // A final that only confirms the last partial text is not handed out twice.
        if (partials_ && !w.isEmpty() && w != lastGiven_) {
            lastGiven_ = w;
            if (onResult_) onResult_(w, false);
        }
        return;
    }
    case GST_MESSAGE_APPLICATION:
        if (const GstStructure *s = gst_message_get_structure(m); s && gst_structure_has_name(s, "quel-speech-end"))
            finish(true, QStringLiteral("done"));
        return;
    case GST_MESSAGE_EOS:
        finish(true, QStringLiteral("done"));
        return;
    case GST_MESSAGE_ERROR: {
        GError *err = nullptr;
        gst_message_parse_error(m, &err, nullptr);
        const QString what = err ? QString::fromUtf8(err->message) : QStringLiteral("error_audio");
        if (err) g_error_free(err);
        // Copied because finish emits passEnded, and a receiver may destroy this object. finish
        // gets an empty status so that onError runs before "notListening".
        const Handlers h = handlers_;
        finish(false, QString());
        if (h.onError) h.onError(what);
        if (h.onStatus) h.onStatus(QStringLiteral("notListening"));
        return;
    }
    default:
        return;
    }
}

void GstSpeech::finish(bool withResult, const QString &status) {
    // Several endings can meet, such as the silence message and the end of the file; the first one
    // wins and the others return here.
    if (!running_) return;
    running_ = false;
    active_ = 0;
    // Gathered before any callback, since the next listen clears the words.
    const QString result = words();
    auto onResult = std::move(onResult_);
    onResult_ = nullptr;
    // The worker runs its jobs in order, so this READY is done before the jobs of a pass that a
    // callback below starts.
    toReady();
    // The callbacks may start the next pass: the state is settled before them.
    QPointer<GstSpeech> self(this);
    emit passEnded();
    if (!self) return;
    if (withResult && !result.isEmpty() && onResult) onResult(result, true);
    if (self && !status.isEmpty() && handlers_.onStatus) handlers_.onStatus(status);
}

void GstSpeech::toReady() {
    if (!pipeline_) return;
    GstElement *p = pipeline_;
    // Stopping can block until the streaming threads finish, so it is left to the worker. The job
    // needs only the pointer, which stays valid because the destructor ends the worker before
    // releasing the pipeline.
    QMetaObject::invokeMethod(jobs_, [p] { gst_element_set_state(p, GST_STATE_READY); });
}

QCoro::Task<void> GstSpeech::stop() {
    QPointer<GstSpeech> self(this);
    if (!running_) co_return;
    // The end of the audio lets the recogniser finish the utterance under way.
    if (active_ && pipeline_) gst_element_send_event(pipeline_, gst_event_new_eos());
    // The end event comes back as an EOS message, which calls finish and so emits passEnded. If
    // that takes over 2 s, the next line ends the pass with the words heard so far.
    if (running_) co_await qCoro(this, &GstSpeech::passEnded, 2000ms);
    if (self && running_) finish(true, QStringLiteral("done"));
}

void GstSpeech::cancel() {
    if (!running_) return;
    // Unlike stop, this gives no final result and does not wait for the recogniser.
    onResult_ = nullptr;
    finish(false, QStringLiteral("notListening"));
}

} // namespace quel
