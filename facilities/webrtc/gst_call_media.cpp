// GLib's headers name members "signals": they come before Qt's keywords.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "facilities/webrtc/gst_call_media.h"

#include <QCoreApplication>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <coroutine>
#include <mutex>

#include <qcoro/qcorotimer.h>

namespace quel {
namespace {

std::atomic<int> g_pipelines{0};

// One asynchronous step of webrtcbin, finished on the UI thread.
struct Op {
    std::coroutine_handle<> waiter;
    bool done = false;
    bool ok = false;
    QString text;
    CallStats stats;
    quint64 packets = 0;
};
using OpPtr = std::shared_ptr<Op>;

struct OpAwait {
    OpPtr op;
    bool await_ready() const noexcept { return op->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { op->waiter = h; }
    OpPtr await_resume() const noexcept { return op; }
};

void finish(const OpPtr &op, bool ok, const QString &text = {}) {
    if (!op || op->done) return;
    op->done = true;
    op->ok = ok;
    if (!text.isNull()) op->text = text;
    if (auto h = std::exchange(op->waiter, {})) h.resume();
}

// Runs on the UI thread, whatever thread asks.
template <class F>
void onUi(F &&f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::QueuedConnection);
}

enum class Kind { Offer, Answer, Set, Stats };

struct PromiseCtx {
    std::weak_ptr<Op> op;
    Kind kind;
};

void readStats(const GstStructure *reply, Op &out) {
    gst_structure_foreach(
        reply,
        [](GQuark, const GValue *value, gpointer data) -> gboolean {
            auto *op = static_cast<Op *>(data);
            if (!GST_VALUE_HOLDS_STRUCTURE(value)) return TRUE;
            const GstStructure *s = gst_value_get_structure(value);
            GstWebRTCStatsType type;
            if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr)) return TRUE;
            if (type == GST_WEBRTC_STATS_INBOUND_RTP) {
                guint64 n = 0;
                if (gst_structure_get_uint64(s, "packets-received", &n)) op->packets += n;
            } else if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP) {
                double rtt = 0;
                if (gst_structure_get_double(s, "round-trip-time", &rtt) && rtt > 0)
                    op->stats.rtt = std::max(op->stats.rtt.value_or(0), rtt);
            }
            return TRUE;
        },
        &out);
}

void promiseDone(GstPromise *promise, gpointer data) {
    auto *ctx = static_cast<PromiseCtx *>(data);
    bool ok = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    const GstStructure *reply = ok ? gst_promise_get_reply(promise) : nullptr;
    QString text;
    auto result = std::make_shared<Op>();
    if (reply && gst_structure_has_field(reply, "error")) ok = false;
    if (ok && (ctx->kind == Kind::Offer || ctx->kind == Kind::Answer)) {
        GstWebRTCSessionDescription *desc = nullptr;
        gst_structure_get(reply, ctx->kind == Kind::Offer ? "offer" : "answer",
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
        if (desc) {
            gchar *s = gst_sdp_message_as_text(desc->sdp);
            text = QString::fromUtf8(s);
            g_free(s);
            gst_webrtc_session_description_free(desc);
        } else {
            ok = false;
        }
    } else if (ok && ctx->kind == Kind::Stats && reply) {
        readStats(reply, *result);
    }
    gst_promise_unref(promise);
    onUi([weak = ctx->op, ok, text, stats = result->stats, packets = result->packets] {
        if (OpPtr op = weak.lock()) {
            op->stats = stats;
            op->packets = packets;
            finish(op, ok, text);
        }
    });
}

GstPromise *promiseFor(const OpPtr &op, Kind kind) {
    auto *ctx = new PromiseCtx{op, kind};
    return gst_promise_new_with_change_func(promiseDone, ctx, [](gpointer p) { delete static_cast<PromiseCtx *>(p); });
}

CallLink linkOf(GstWebRTCPeerConnectionState s) {
    switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return CallLink::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return CallLink::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return CallLink::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return CallLink::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return CallLink::Closed;
    default: return CallLink::New;
    }
}

// "stun:host:port" -> "stun://host:port"; "turn:host:port" with credentials ->
// "turn://user:pass@host:port". Anything else is skipped.
void applyIceServers(GstElement *webrtc, const QJsonArray &servers) {
    bool stunSet = false;
    for (const QJsonValue &v : servers) {
        const QJsonObject o = v.toObject();
        QStringList urls;
        const QJsonValue u = o.value(QLatin1String("urls"));
        if (u.isString()) urls << u.toString();
        for (const QJsonValue &x : u.toArray()) urls << x.toString();
        if (o.value(QLatin1String("url")).isString()) urls << o.value(QLatin1String("url")).toString();
        for (const QString &url : urls) {
            const qsizetype colon = url.indexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            const QString scheme = url.left(colon);
            QString rest = url.mid(colon + 1);
            if (rest.startsWith(QLatin1String("//"))) rest = rest.mid(2);
            rest = rest.section(QLatin1Char('?'), 0, 0);
            if (scheme == QLatin1String("stun") && !stunSet) {
                g_object_set(webrtc, "stun-server", ("stun://" + rest).toUtf8().constData(), nullptr);
                stunSet = true;
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                const QByteArray user = QUrl::toPercentEncoding(o.value(QLatin1String("username")).toString());
                const QByteArray pass = QUrl::toPercentEncoding(o.value(QLatin1String("credential")).toString());
                const QByteArray uri = scheme.toUtf8() + "://" + user + ':' + pass + '@' + rest.toUtf8();
                gboolean added = FALSE;
                g_signal_emit_by_name(webrtc, "add-turn-server", uri.constData(), &added);
            }
        }
    }
}

GstElement *make(const char *factory) {
    GstElement *e = gst_element_factory_make(factory, nullptr);
    if (!e) throw MediaFailed(QByteArray("missing element ") + factory);
    return e;
}

// A source element from a description or, without one, from the device monitor.
GstElement *sourceFrom(const QString &description) {
    GError *err = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &err);
    if (err) {
        g_error_free(err);
        if (bin) gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

bool hasProperty(GstDevice *d, const char *key, const char *value) {
    GstStructure *props = gst_device_get_properties(d);
    if (!props) return false;
    bool yes = false;
    if (!value) {
        gboolean b = FALSE;
        yes = gst_structure_get_boolean(props, key, &b) && b;
    } else if (const gchar *v = gst_structure_get_string(props, key)) {
        yes = g_str_equal(v, value);
    }
    gst_structure_free(props);
    return yes;
}

// The one device monitor of the process. It starts once, on a worker, and is never
// stopped: starting and stopping one per call has ended calls in a double free
// inside a device provider. Pipelines read its list.
class DeviceWatch {
public:
    static DeviceWatch &instance() {
        static DeviceWatch *watch = new DeviceWatch; // lives as long as the process
        return *watch;
    }

    // Starts the monitor on the first call; true once its list can be read.
    bool start() {
        std::call_once(once_, [this] {
            started_ = QtConcurrent::run([this] {
                GstDeviceMonitor *m = gst_device_monitor_new();
                gst_device_monitor_add_filter(m, "Audio/Source", nullptr);
                gst_device_monitor_add_filter(m, "Video/Source", nullptr);
                // Without a running monitor the list comes from probing each provider.
                gst_device_monitor_start(m);
                monitor_.store(m);
            });
        });
        return started_.isFinished();
    }

    // The sources of this class, the desktop's default first; never the monitor of
    // an output (which would send the other side what the speakers play).
    QList<GstElement *> sources(const char *klass, int most) {
        QList<GstElement *> out;
        GstDeviceMonitor *m = monitor_.load();
        if (!m) return out;
        GList *devices = gst_device_monitor_get_devices(m);
        QList<GstDevice *> picked;
        for (GList *l = devices; l; l = l->next) {
            auto *d = GST_DEVICE(l->data);
            if (!gst_device_has_classes(d, klass) || hasProperty(d, "device.class", "monitor")) continue;
            if (hasProperty(d, "is-default", nullptr)) picked.prepend(d);
            else picked.append(d);
        }
        for (GstDevice *d : picked) {
            if (out.size() >= most) break;
            if (GstElement *e = gst_device_create_element(d, nullptr)) out << e;
        }
        g_list_free_full(devices, gst_object_unref);
        return out;
    }

private:
    std::once_flag once_;
    QFuture<void> started_;
    std::atomic<GstDeviceMonitor *> monitor_{nullptr};
};

struct Certificate {
    QByteArray pem;         // certificate, then key
    QByteArray fingerprint; // SHA-256 of the certificate, as SDP writes it
};

} // namespace

struct GstCallPeer::Impl {
    GstCallPeer *q;
    GstCallOptions options;
    CallConfig config;
    bool closed = false;
    bool video = false;
    bool captured = false;
    bool negotiated = false; // a remote description was set on this pipeline
    bool audioOn = true;
    std::atomic<bool> videoOn{true}; // read on the streaming thread
    int camera = 0;
    int cameras = 0;
    int audioBitrate = 48000;
    int videoBitrate = 1200000;
    GstElement *pipe = nullptr;
    GstElement *webrtc = nullptr;
    GstElement *volume = nullptr;
    GstElement *opusenc = nullptr;
    GstElement *selector = nullptr;
    GstElement *viewValve = nullptr; // the local view stops while the camera is off
    GstElement *vp8enc = nullptr;
    Certificate certificate; // this pipeline's DTLS certificate and key
    QList<QByteArray> senders; // each sending transceiver's caps, in order
    QList<std::weak_ptr<Op>> ops;
    mutable QMutex frameLock;
    GstSample *lastFrame = nullptr;
    GstSample *localFrame = nullptr;
    QTimer pathTimer;
    bool linkUp = false;   // webrtcbin says connected
    bool dead = false;     // we said disconnected
    quint64 lastPackets = 0;
    QElapsedTimer sinceGrowth;
    std::shared_ptr<int> generation = std::make_shared<int>(0);

    OpPtr newOp() {
        auto op = std::make_shared<Op>();
        if (ops.size() > 32) ops.removeIf([](const std::weak_ptr<Op> &w) { return w.expired(); });
        ops << op;
        return op;
    }

    void build();
    void teardown();
    // The codec preferences of every transceiver: for an offer of ours (null), or
    // for an answer to this offer (whose extension ids it takes).
    void prefer(const GstSDPMessage *offer);
    void linkRemote(GstPad *pad);
    void decoded(GstPad *pad);
    QString midOf(bool local, guint index) const;
    int indexOfMid(const QString &mid) const;
};

namespace {

void linkToWebrtc(GstElement *webrtc, GstElement *last) {
    GstPad *sink = gst_element_request_pad_simple(webrtc, "sink_%u");
    GstPad *src = gst_element_get_static_pad(last, "src");
    const bool ok = sink && src && gst_pad_link(src, sink) == GST_PAD_LINK_OK;
    if (src) gst_object_unref(src);
    if (sink) gst_object_unref(sink);
    if (!ok) throw MediaFailed("could not link a sender");
}

GstElement *capsFilter(const char *caps) {
    GstElement *f = make("capsfilter");
    GstCaps *c = gst_caps_from_string(caps);
    g_object_set(f, "caps", c, nullptr);
    gst_caps_unref(c);
    return f;
}

void setPriority(GstElement *webrtc, int index, GstWebRTCPriorityType priority) {
    GstWebRTCRTPTransceiver *t = nullptr;
    g_signal_emit_by_name(webrtc, "get-transceiver", index, &t);
    if (!t) return;
    GstWebRTCRTPSender *sender = nullptr;
    g_object_get(t, "sender", &sender, nullptr);
    if (sender) {
        gst_webrtc_rtp_sender_set_priority(sender, priority);
        gst_object_unref(sender);
    }
    gst_object_unref(t);
}

const char kTwcc[] = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";

// What each sender sends, pinned whole: an offer made the instant capture starts
// (before the elements have agreed on their caps) must already carry the Opus
// channel count ("OPUS/48000/2", as Opus always is in SDP) and each source.
QByteArray audioCaps(quint32 ssrc) {
    return "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2,"
           "ssrc=(uint)" + QByteArray::number(ssrc);
}
QByteArray videoCaps(std::optional<quint32> ssrc) {
    QByteArray c = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";
    if (ssrc) c += ",ssrc=(uint)" + QByteArray::number(*ssrc);
    return c;
}

// What a transceiver offers or answers: its caps with the transport-wide
// congestion control header extension under this id (0: none). Without it the
// peer's bandwidth estimate starves and its video to us stays small.
void preferCodec(GstWebRTCRTPTransceiver *t, const QByteArray &caps, int twccId) {
    const QByteArray full = twccId > 0 ? caps + ",extmap-" + QByteArray::number(twccId) + "=(string)\"" + kTwcc + "\"" : caps;
    GstCaps *c = gst_caps_from_string(full.constData());
    g_object_set(t, "codec-preferences", c, nullptr);
    gst_caps_unref(c);
}

// The id an offer gives the transport-wide congestion control extension in its
// first section of this kind; 0 when it has none.
int twccIdOf(const GstSDPMessage *sdp, const char *kind) {
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const GstSDPMedia *m = gst_sdp_message_get_media(sdp, i);
        if (g_strcmp0(gst_sdp_media_get_media(m), kind) != 0) continue;
        for (guint a = 0; a < gst_sdp_media_attributes_len(m); ++a) {
            const GstSDPAttribute *attr = gst_sdp_media_get_attribute(m, a);
            if (g_strcmp0(attr->key, "extmap") != 0 || !attr->value) continue;
            // "<id>[/<direction>] <uri> [<attributes>]"
            const QList<QByteArray> parts = QByteArray(attr->value).split(' ');
            if (parts.size() < 2 || parts[1] != kTwcc) continue;
            bool ok = false;
            const int id = parts[0].split('/').value(0).toInt(&ok);
            if (ok && id >= 1 && id <= 14) return id;
        }
        return 0;
    }
    return 0;
}

// A self-signed P-256 certificate and its key in PEM, for one pipeline's DTLS.
// Without one of its own every pipeline of the process shares the one webrtcbin
// makes at the first call, and a peer that sees the same fingerprint after a
// fresh negotiation keeps its old DTLS session, which our new pipeline never had.
Certificate freshCertificate() {
    struct Free {
        void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
        void operator()(X509 *p) const { X509_free(p); }
        void operator()(BIO *p) const { BIO_free(p); }
        void operator()(BIGNUM *p) const { BN_free(p); }
    };
    std::unique_ptr<EVP_PKEY, Free> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, Free> cert(X509_new());
    std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
    if (!key || !cert || !bio) throw MediaFailed("no certificate");
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) throw MediaFailed("no certificate");
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, Free> bn(BN_bin2bn(serial, sizeof serial, nullptr));
    X509_set_version(cert.get(), 2);
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()))) throw MediaFailed("no certificate");
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("quelmo"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_set_pubkey(cert.get(), key.get()) != 1 || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0 ||
        PEM_write_bio_X509(bio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw MediaFailed("no certificate");
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert.get(), EVP_sha256(), digest, &length) != 1) throw MediaFailed("no certificate");
    return {QByteArray(data, int(n)), QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex(':').toUpper()};
}

// webrtcbin 1.22 writes the fingerprint of whatever PEM it was given, our key
// included; the peer checks the certificate against the true one.
QString withFingerprint(QString sdp, const QByteArray &fingerprint) {
    static const QRegularExpression line(QStringLiteral("a=fingerprint:sha-256 [0-9A-Fa-f:]+"));
    return sdp.replace(line, QStringLiteral("a=fingerprint:sha-256 ") + QString::fromLatin1(fingerprint));
}

// webrtcbin makes its DTLS transport while it writes the first description and
// reads the fingerprint from it at once; the certificate goes in when the
// transport's receiving half joins the bin, before anything starts.
void useCertificate(GstBin *added, const QByteArray &pem) {
    GstIterator *it = gst_bin_iterate_recurse(added);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *e = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *f = gst_element_get_factory(e);
        if (f && g_str_equal(GST_OBJECT_NAME(f), "dtlssrtpdec")) g_object_set(e, "pem", pem.constData(), nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// Paints one raw picture black, in place of what the camera saw.
void blacken(GstPad *pad, GstPadProbeInfo *info) {
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstVideoInfo vinfo;
    const bool known = caps && gst_video_info_from_caps(&vinfo, caps);
    if (caps) gst_caps_unref(caps);
    if (!known) return;
    GstBuffer *buf = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &vinfo, buf, GST_MAP_WRITE)) return;
    for (guint i = 0; i < GST_VIDEO_FRAME_N_PLANES(&frame); ++i) {
        // I420: luma 16, chroma 128 is black.
        const int value = i == 0 ? 16 : 128;
        auto *data = static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
        const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, i);
        for (int r = 0; r < rows; ++r) memset(data + r * stride, value, size_t(stride));
    }
    gst_video_frame_unmap(&frame);
}

} // namespace

void GstCallPeer::Impl::build() {
    pipe = gst_pipeline_new(nullptr);
    g_pipelines.fetch_add(1);
    certificate = freshCertificate();
    g_signal_connect(pipe, "deep-element-added", G_CALLBACK(+[](GstBin *, GstBin *, GstElement *e, gpointer p) {
                         if (GST_IS_BIN(e)) useCertificate(GST_BIN(e), static_cast<Impl *>(p)->certificate.pem);
                     }),
                     this);
    webrtc = make("webrtcbin");
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    applyIceServers(webrtc, config.iceServers);
    GstElement *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        NiceAgent *agent = nullptr;
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            // No port mapping on the home router; and, when asked, only these addresses.
            g_object_set(agent, "upnp", FALSE, nullptr);
            for (const QString &a : options.localAddresses) {
                NiceAddress addr;
                nice_address_init(&addr);
                if (nice_address_set_from_string(&addr, a.toUtf8().constData())) nice_agent_add_local_address(agent, &addr);
            }
            g_object_unref(agent);
        }
        gst_object_unref(ice);
    }
    gst_bin_add(GST_BIN(pipe), webrtc);

    // The microphone.
    GstElement *mic = nullptr;
    if (!options.audioSource.isEmpty()) {
        mic = sourceFrom(options.audioSource);
    } else {
        mic = DeviceWatch::instance().sources("Audio/Source", 1).value(0);
    }
    if (!mic) throw CaptureFailed();
    GstElement *aconv = make("audioconvert"), *ares = make("audioresample");
    volume = make("volume");
    g_object_set(volume, "mute", !audioOn, nullptr);
    opusenc = make("opusenc");
    g_object_set(opusenc, "bitrate", audioBitrate, "inband-fec", TRUE, "dtx", FALSE, nullptr);
    GstElement *apay = make("rtpopuspay");
    const quint32 audioSsrc = QRandomGenerator::global()->generate();
    g_object_set(apay, "pt", 111, "ssrc", audioSsrc, nullptr);
    GstElement *acaps = capsFilter(audioCaps(audioSsrc).constData());
    senders = {audioCaps(audioSsrc)};
    gst_bin_add_many(GST_BIN(pipe), mic, aconv, ares, volume, opusenc, apay, acaps, nullptr);
    if (!gst_element_link_many(mic, aconv, ares, volume, opusenc, apay, acaps, nullptr))
        throw CaptureFailed();
    linkToWebrtc(webrtc, acaps);

    if (video) {
        QList<GstElement *> cams;
        if (!options.videoSources.isEmpty()) {
            for (const QString &s : options.videoSources)
                if (GstElement *e = sourceFrom(s)) cams << e;
        } else {
            cams = DeviceWatch::instance().sources("Video/Source", 2);
        }
        if (cams.isEmpty()) throw CaptureFailed();
        cameras = int(cams.size());
        if (camera >= cameras) camera = 0;
        selector = make("input-selector");
        g_object_set(selector, "sync-streams", FALSE, nullptr);
        gst_bin_add(GST_BIN(pipe), selector);
        GstPad *active = nullptr;
        for (int i = 0; i < cams.size(); ++i) {
            GstElement *conv = make("videoconvert");
            gst_bin_add_many(GST_BIN(pipe), cams[i], conv, nullptr);
            if (!gst_element_link(cams[i], conv)) throw CaptureFailed();
            GstPad *sink = gst_element_request_pad_simple(selector, "sink_%u");
            GstPad *src = gst_element_get_static_pad(conv, "src");
            gst_pad_link(src, sink);
            gst_object_unref(src);
            if (i == camera) active = sink;
            else gst_object_unref(sink);
        }
        if (active) {
            g_object_set(selector, "active-pad", active, nullptr);
            gst_object_unref(active);
        }
        GstElement *conv = make("videoconvert"), *scale = make("videoscale"), *rate = make("videorate");
        // After a switch the new source's first frame starts the stream again.
        g_object_set(rate, "skip-to-first", TRUE, nullptr);
        GstElement *vcaps =
            capsFilter("video/x-raw,format=I420,width=960,height=540,framerate=24/1,pixel-aspect-ratio=1/1");
        viewValve = make("valve");
        g_object_set(viewValve, "drop", !videoOn.load(), nullptr);
        vp8enc = make("vp8enc");
        g_object_set(vp8enc, "deadline", G_GINT64_CONSTANT(1), "cpu-used", 8, "target-bitrate", videoBitrate,
                     "keyframe-max-dist", 48, "threads", 2, nullptr);
        gst_util_set_object_arg(G_OBJECT(vp8enc), "end-usage", "cbr");
        gst_util_set_object_arg(G_OBJECT(vp8enc), "error-resilient", "default");
        GstElement *vpay = make("rtpvp8pay");
        const quint32 videoSsrc = QRandomGenerator::global()->generate();
        g_object_set(vpay, "pt", 96, "ssrc", videoSsrc, nullptr);
        GstElement *pcaps = capsFilter(videoCaps(videoSsrc).constData());
        senders << videoCaps(videoSsrc);
        // What the camera sends is also kept for the local view.
        GstElement *tee = make("tee"), *sendq = make("queue"), *viewq = make("queue"), *viewconv = make("videoconvert");
        // Short queues that drop the oldest frame: a slow encoder must not build up delay.
        g_object_set(viewq, "leaky", 2, "max-size-buffers", 2, "max-size-bytes", 0, "max-size-time", G_GUINT64_CONSTANT(0), nullptr);
        g_object_set(sendq, "leaky", 2, "max-size-buffers", 3, "max-size-bytes", 0, "max-size-time", G_GUINT64_CONSTANT(0), nullptr);
        GstElement *view = make("appsink");
        GstCaps *rgb = gst_caps_from_string("video/x-raw,format=RGBx");
        g_object_set(view, "caps", rgb, "max-buffers", 1, "drop", TRUE, "sync", FALSE, "async", FALSE, nullptr);
        gst_caps_unref(rgb);
        GstAppSinkCallbacks cb{};
        cb.new_sample = [](GstAppSink *sink, gpointer p) -> GstFlowReturn {
            auto *d = static_cast<Impl *>(p);
            GstSample *sample = gst_app_sink_pull_sample(sink);
            if (!sample) return GST_FLOW_OK;
            QMutexLocker lock(&d->frameLock);
            if (d->localFrame) gst_sample_unref(d->localFrame);
            d->localFrame = sample;
            d->q->localFrames_.fetch_add(1);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(view), &cb, this, nullptr);
        gst_bin_add_many(GST_BIN(pipe), conv, scale, rate, vcaps, tee, sendq, vp8enc, vpay, pcaps, viewValve, viewq,
                         viewconv, view, nullptr);
        if (!gst_element_link_many(selector, conv, scale, rate, vcaps, tee, sendq, vp8enc, vpay, pcaps, nullptr) ||
            !gst_element_link_many(tee, viewValve, viewq, viewconv, view, nullptr))
            throw CaptureFailed();
        // A camera that is off sends black pictures, as a browser's disabled track
        // does: the other side sees black instead of our last picture frozen.
        GstPad *encIn = gst_element_get_static_pad(sendq, "src");
        gst_pad_add_probe(encIn, GST_PAD_PROBE_TYPE_BUFFER, +[](GstPad *pad, GstPadProbeInfo *info, gpointer p) {
            if (static_cast<Impl *>(p)->videoOn.load()) return GST_PAD_PROBE_OK;
            blacken(pad, info);
            return GST_PAD_PROBE_OK;
        }, this, nullptr);
        gst_object_unref(encIn);
        linkToWebrtc(webrtc, pcaps);
    }
    prefer(nullptr);

    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement *, guint mline, gchar *cand, gpointer p) {
                         auto *d = static_cast<Impl *>(p);
                         const QString text = QString::fromUtf8(cand);
                         QPointer<GstCallPeer> peer(d->q);
                         std::weak_ptr<int> gen = d->generation;
                         onUi([peer, gen, mline, text] {
                             if (!peer || !gen.lock() || peer->d->closed) return;
                             CallCandidate c{text, peer->d->midOf(true, mline), int(mline)};
                             if (c.mid && c.mid->isEmpty()) c.mid.reset();
                             emit peer->localCandidate(c);
                         });
                     }),
                     this);
    g_signal_connect(webrtc, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer p) {
                         static_cast<Impl *>(p)->linkRemote(pad);
                     }),
                     this);
    g_signal_connect(webrtc, "notify::connection-state", G_CALLBACK(+[](GstElement *w, GParamSpec *, gpointer p) {
                         auto *d = static_cast<Impl *>(p);
                         GstWebRTCPeerConnectionState s;
                         g_object_get(w, "connection-state", &s, nullptr);
                         QPointer<GstCallPeer> peer(d->q);
                         std::weak_ptr<int> gen = d->generation;
                         onUi([peer, gen, s] {
                             if (!peer || !gen.lock() || peer->d->closed) return;
                             const CallLink l = linkOf(s);
                             if (l == CallLink::Connected) {
                                 peer->d->linkUp = true;
                                 peer->d->dead = false;
                                 peer->d->sinceGrowth.restart();
                                 peer->d->pathTimer.start();
                             } else if (l != CallLink::Connecting && l != CallLink::New) {
                                 peer->d->linkUp = false;
                             }
                             peer->report(l);
                         });
                     }),
                     this);
    GstBus *bus = gst_element_get_bus(pipe);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *m, gpointer p) -> GstBusSyncReply {
            auto *d = static_cast<Impl *>(p);
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ELEMENT) {
                const GstStructure *s = gst_message_get_structure(m);
                if (s && gst_structure_has_name(s, "level") && GST_MESSAGE_SRC(m) &&
                    g_str_has_prefix(GST_OBJECT_NAME(GST_MESSAGE_SRC(m)), "remotelevel")) {
                    // level still hands its values over as a GValueArray.
                    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                    const GValue *v = gst_structure_get_value(s, "rms");
                    if (v && G_VALUE_HOLDS(v, g_value_array_get_type())) {
                        auto *arr = static_cast<GValueArray *>(g_value_get_boxed(v));
                        if (arr && arr->n_values > 0)
                            d->q->remoteDb_.store(g_value_get_double(g_value_array_get_nth(arr, 0)));
                    }
                    G_GNUC_END_IGNORE_DEPRECATIONS
                }
            }
            return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);

    if (gst_element_set_state(pipe, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) throw CaptureFailed();
}

void GstCallPeer::Impl::prefer(const GstSDPMessage *offer) {
    if (!webrtc) return;
    const int audioId = offer ? twccIdOf(offer, "audio") : 3;
    const int videoId = offer ? twccIdOf(offer, "video") : 3;
    GArray *all = nullptr;
    g_signal_emit_by_name(webrtc, "get-transceivers", &all);
    if (!all) return;
    for (guint i = 0; i < all->len; ++i) {
        auto *t = g_array_index(all, GstWebRTCRTPTransceiver *, i);
        // Senders in the order they were linked; a receive-only video transceiver after them.
        const QByteArray caps = i < guint(senders.size()) ? senders[int(i)] : videoCaps(std::nullopt);
        preferCodec(t, caps, caps.contains("media=audio") ? audioId : videoId);
    }
    g_array_unref(all);
}

void GstCallPeer::Impl::linkRemote(GstPad *pad) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstElement *decode = gst_element_factory_make("decodebin", nullptr);
    if (!decode) return;
    g_signal_connect(decode, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *p, gpointer self) {
                         static_cast<Impl *>(self)->decoded(p);
                     }),
                     this);
    gst_bin_add(GST_BIN(pipe), decode);
    gst_element_sync_state_with_parent(decode);
    GstPad *sink = gst_element_get_static_pad(decode, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

void GstCallPeer::Impl::decoded(GstPad *pad) {
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const gchar *name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    const bool audio = g_str_has_prefix(name, "audio");
    const bool isVideo = g_str_has_prefix(name, "video");
    gst_caps_unref(caps);
    QList<GstElement *> chain;
    if (audio) {
        GstElement *level = gst_element_factory_make("level", nullptr);
        gchar *n = g_strdup_printf("remotelevel%p", static_cast<void *>(level));
        gst_object_set_name(GST_OBJECT(level), n);
        g_free(n);
        g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
        GError *err = nullptr;
        GstElement *sink = gst_parse_bin_from_description(options.audioSink.toUtf8().constData(), TRUE, &err);
        if (err) {
            g_error_free(err);
            sink = gst_element_factory_make("fakesink", nullptr);
        }
        chain = {gst_element_factory_make("queue", nullptr), gst_element_factory_make("audioconvert", nullptr),
                 gst_element_factory_make("audioresample", nullptr), level, sink};
    } else if (isVideo) {
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        GstCaps *rgb = gst_caps_from_string("video/x-raw,format=RGBx");
        g_object_set(sink, "caps", rgb, "max-buffers", 1, "drop", TRUE, "sync", FALSE, nullptr);
        gst_caps_unref(rgb);
        GstAppSinkCallbacks cb{};
        cb.new_sample = [](GstAppSink *s, gpointer p) -> GstFlowReturn {
            auto *d = static_cast<Impl *>(p);
            GstSample *sample = gst_app_sink_pull_sample(s);
            if (!sample) return GST_FLOW_OK;
            QMutexLocker lock(&d->frameLock);
            if (d->lastFrame) gst_sample_unref(d->lastFrame);
            d->lastFrame = sample;
            d->q->remoteFrames_.fetch_add(1);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, this, nullptr);
        chain = {gst_element_factory_make("queue", nullptr), gst_element_factory_make("videoconvert", nullptr), sink};
    } else {
        chain = {gst_element_factory_make("fakesink", nullptr)};
    }
    for (GstElement *e : chain) gst_bin_add(GST_BIN(pipe), e);
    for (int i = 0; i + 1 < chain.size(); ++i) gst_element_link(chain[i], chain[i + 1]);
    for (GstElement *e : chain) gst_element_sync_state_with_parent(e);
    GstPad *sink = gst_element_get_static_pad(chain.first(), "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    if (audio || isVideo) {
        QPointer<GstCallPeer> peer(q);
        std::weak_ptr<int> gen = generation;
        onUi([peer, gen, isVideo] {
            if (peer && gen.lock() && !peer->d->closed)
                emit peer->remoteTrack(isVideo ? QStringLiteral("video") : QStringLiteral("audio"));
        });
    }
}

void GstCallPeer::Impl::teardown() {
    generation = std::make_shared<int>(0); // late reports of the old pipeline are dropped
    pathTimer.stop();
    linkUp = false;
    dead = false;
    negotiated = false;
    if (pipe) {
        if (webrtc) g_signal_handlers_disconnect_by_data(webrtc, this);
        g_signal_handlers_disconnect_by_data(pipe, this);
        gst_element_set_state(pipe, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(pipe);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipe);
        g_pipelines.fetch_sub(1);
    }
    pipe = webrtc = volume = opusenc = selector = viewValve = vp8enc = nullptr;
    q->remoteDb_.store(-1000);
    QMutexLocker lock(&frameLock);
    if (lastFrame) gst_sample_unref(lastFrame);
    if (localFrame) gst_sample_unref(localFrame);
    lastFrame = localFrame = nullptr;
}

QString GstCallPeer::Impl::midOf(bool local, guint index) const {
    if (!webrtc) return {};
    GstWebRTCSessionDescription *desc = nullptr;
    g_object_get(webrtc, local ? "local-description" : "remote-description", &desc, nullptr);
    if (!desc) return {};
    QString mid;
    if (index < gst_sdp_message_medias_len(desc->sdp))
        mid = QString::fromUtf8(gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(desc->sdp, index), "mid"));
    gst_webrtc_session_description_free(desc);
    return mid;
}

int GstCallPeer::Impl::indexOfMid(const QString &mid) const {
    if (!webrtc) return -1;
    GstWebRTCSessionDescription *desc = nullptr;
    g_object_get(webrtc, "remote-description", &desc, nullptr);
    if (!desc) return -1;
    int found = -1;
    for (guint i = 0; i < gst_sdp_message_medias_len(desc->sdp); ++i)
        if (QString::fromUtf8(gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(desc->sdp, i), "mid")) == mid)
            found = int(i);
    gst_webrtc_session_description_free(desc);
    return found;
}

// ---------------------------------------------------------------- the peer

GstCallPeer::GstCallPeer(const GstCallOptions &options, const CallConfig &config) : d(std::make_unique<Impl>()) {
    d->q = this;
    d->options = options;
    d->config = config;
    d->pathTimer.setInterval(500);
    connect(&d->pathTimer, &QTimer::timeout, this, [this] { watchPath(); });
}

GstCallPeer::~GstCallPeer() {
    close();
}

void GstCallPeer::report(CallLink state) {
    emit linkState(state);
}

void GstCallPeer::watchPath() {
    if (d->closed || !d->webrtc || !d->linkUp) return;
    OpPtr op = d->newOp();
    GstPromise *p = promiseFor(op, Kind::Stats);
    g_signal_emit_by_name(d->webrtc, "get-stats", nullptr, p);
    QPointer<GstCallPeer> self(this);
    [](QPointer<GstCallPeer> self, OpPtr op) -> QCoro::Task<void> {
        co_await OpAwait{op};
        if (!self || !op->ok || self->d->closed || !self->d->linkUp) co_return;
        Impl &d = *self->d;
        if (op->packets > d.lastPackets) {
            d.lastPackets = op->packets;
            d.sinceGrowth.restart();
            if (d.dead) {
                d.dead = false;
                self->report(CallLink::Connected);
            }
        } else if (!d.dead && d.sinceGrowth.isValid() && d.sinceGrowth.elapsed() >= d.options.deadAfter.count()) {
            d.dead = true;
            self->report(CallLink::Disconnected);
        }
    }(self, op);
}

QCoro::Task<void> GstCallPeer::capture(bool video) {
    if (d->closed) co_return;
    if (d->options.audioSource.isEmpty() || (video && d->options.videoSources.isEmpty())) {
        // The devices' list is read once the process's monitor has started.
        QPointer<GstCallPeer> self(this);
        QElapsedTimer waited;
        waited.start();
        while (!DeviceWatch::instance().start() && waited.elapsed() < 5000) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (!self || d->closed) co_return;
        }
    }
    d->video = video;
    try {
        d->build();
    } catch (...) {
        d->teardown();
        throw;
    }
    d->captured = true;
    ++builds_;
    co_return;
}

QStringList GstCallPeer::senderKinds() const {
    if (!d->captured) return {};
    return d->video ? QStringList{QStringLiteral("audio"), QStringLiteral("video")} : QStringList{QStringLiteral("audio")};
}

void GstCallPeer::limitSender(int index, const SenderLimit &limit) {
    if (!d->webrtc) return;
    if (index == 0) {
        d->audioBitrate = limit.maxBitrate;
        if (d->opusenc) g_object_set(d->opusenc, "bitrate", limit.maxBitrate, nullptr);
    } else {
        d->videoBitrate = limit.maxBitrate;
        if (d->vp8enc) g_object_set(d->vp8enc, "target-bitrate", limit.maxBitrate, nullptr);
    }
    setPriority(d->webrtc, index, limit.highPriority ? GST_WEBRTC_PRIORITY_TYPE_HIGH : GST_WEBRTC_PRIORITY_TYPE_LOW);
}

QCoro::Task<QString> GstCallPeer::offer(bool receiveVideo, bool iceRestart) {
    if (d->closed || !d->captured) throw MediaFailed("no pipeline");
    if (iceRestart) {
        // webrtcbin cannot restart ICE: a fresh pipeline negotiates anew.
        d->teardown();
        try {
            d->build();
        } catch (...) {
            d->teardown();
            throw MediaFailed("rebuild failed");
        }
        ++builds_;
    }
    if (receiveVideo && !d->video) {
        GstCaps *caps = gst_caps_from_string(videoCaps(std::nullopt).constData());
        GstWebRTCRTPTransceiver *t = nullptr;
        g_signal_emit_by_name(d->webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &t);
        gst_caps_unref(caps);
        if (t) gst_object_unref(t);
    }
    d->prefer(nullptr);
    OpPtr op = d->newOp();
    g_signal_emit_by_name(d->webrtc, "create-offer", nullptr, promiseFor(op, Kind::Offer));
    co_await OpAwait{op};
    if (!op->ok || d->closed) throw MediaFailed("offer");
    co_return withFingerprint(op->text, d->certificate.fingerprint);
}

QCoro::Task<QString> GstCallPeer::answer() {
    if (d->closed || !d->webrtc) throw MediaFailed("no pipeline");
    OpPtr op = d->newOp();
    g_signal_emit_by_name(d->webrtc, "create-answer", nullptr, promiseFor(op, Kind::Answer));
    co_await OpAwait{op};
    if (!op->ok || d->closed) throw MediaFailed("answer");
    co_return withFingerprint(op->text, d->certificate.fingerprint);
}

namespace {
GstWebRTCSessionDescription *descriptionOf(const QString &type, const QString &sdp) {
    GstSDPMessage *msg = nullptr;
    gst_sdp_message_new(&msg);
    const QByteArray bytes = sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(bytes.constData()), guint(bytes.size()), msg) !=
        GST_SDP_OK) {
        gst_sdp_message_free(msg);
        throw MediaFailed("malformed description");
    }
    GstWebRTCSDPType t = type == QLatin1String("offer")    ? GST_WEBRTC_SDP_TYPE_OFFER
                         : type == QLatin1String("answer") ? GST_WEBRTC_SDP_TYPE_ANSWER
                                                           : GST_WEBRTC_SDP_TYPE_PRANSWER;
    return gst_webrtc_session_description_new(t, msg);
}
} // namespace

QCoro::Task<void> GstCallPeer::setLocal(QString type, QString sdp) {
    if (d->closed || !d->webrtc) throw MediaFailed("no pipeline");
    GstWebRTCSessionDescription *desc = descriptionOf(type, sdp);
    OpPtr op = d->newOp();
    g_signal_emit_by_name(d->webrtc, "set-local-description", desc, promiseFor(op, Kind::Set));
    gst_webrtc_session_description_free(desc);
    co_await OpAwait{op};
    if (!op->ok) throw MediaFailed("local description");
}

QCoro::Task<void> GstCallPeer::setRemote(QString type, QString sdp) {
    if (d->closed || !d->captured) throw MediaFailed("no pipeline");
    if (type == QLatin1String("offer") && d->negotiated) {
        // The other side starts over (its restart): so does this side.
        d->teardown();
        try {
            d->build();
        } catch (...) {
            d->teardown();
            throw MediaFailed("rebuild failed");
        }
        ++builds_;
    }
    GstWebRTCSessionDescription *desc = descriptionOf(type, sdp);
    if (type == QLatin1String("offer")) d->prefer(desc->sdp);
    OpPtr op = d->newOp();
    g_signal_emit_by_name(d->webrtc, "set-remote-description", desc, promiseFor(op, Kind::Set));
    gst_webrtc_session_description_free(desc);
    co_await OpAwait{op};
    if (!op->ok) throw MediaFailed("remote description");
    d->negotiated = true;
}

void GstCallPeer::addCandidate(const CallCandidate &c) {
    if (d->closed || !d->webrtc) throw MediaFailed("no pipeline");
    int index = c.mline.value_or(-1);
    if (index < 0 && c.mid) index = d->indexOfMid(*c.mid);
    if (index < 0) index = 0; // one bundle: every candidate is the first m-line's
    QString text = c.candidate;
    if (text.startsWith(QLatin1String("a="))) text = text.mid(2);
    if (!text.startsWith(QLatin1String("candidate:"))) throw MediaFailed("not a candidate");
    g_signal_emit_by_name(d->webrtc, "add-ice-candidate", guint(index), text.toUtf8().constData());
}

QCoro::Task<CallStats> GstCallPeer::stats() {
    if (d->closed || !d->webrtc) throw MediaFailed("no pipeline");
    OpPtr op = d->newOp();
    g_signal_emit_by_name(d->webrtc, "get-stats", nullptr, promiseFor(op, Kind::Stats));
    co_await OpAwait{op};
    if (!op->ok) throw MediaFailed("stats");
    co_return op->stats;
}

void GstCallPeer::setAudioEnabled(bool on) {
    d->audioOn = on;
    if (d->volume) g_object_set(d->volume, "mute", !on, nullptr);
}

void GstCallPeer::setVideoEnabled(bool on) {
    d->videoOn.store(on);
    if (d->viewValve) g_object_set(d->viewValve, "drop", !on, nullptr);
}

QString GstCallPeer::localDescription() const {
    if (!d->webrtc) return {};
    GstWebRTCSessionDescription *desc = nullptr;
    g_object_get(d->webrtc, "local-description", &desc, nullptr);
    if (!desc) return {};
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(desc);
    return out;
}

bool GstCallPeer::hasVideoTrack() const {
    return d->captured && d->video && d->selector;
}

QCoro::Task<bool> GstCallPeer::switchCamera() {
    if (d->closed || !d->selector || d->cameras < 2) co_return false;
    d->camera = (d->camera + 1) % d->cameras;
    gchar *name = g_strdup_printf("sink_%d", d->camera);
    GstPad *pad = gst_element_get_static_pad(d->selector, name);
    g_free(name);
    if (!pad) co_return false;
    g_object_set(d->selector, "active-pad", pad, nullptr);
    gst_object_unref(pad);
    // Without a key frame the other side shows nothing new until the next one.
    gst_element_send_event(d->vp8enc, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    co_return true;
}

QImage GstCallPeer::lastRemoteFrame() const {
    QMutexLocker lock(&d->frameLock);
    return imageOf(d->lastFrame);
}

QImage GstCallPeer::lastLocalFrame() const {
    QMutexLocker lock(&d->frameLock);
    return imageOf(d->localFrame);
}

QImage GstCallPeer::imageOf(GstSample *sample) {
    if (!sample) return {};
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buf = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buf || !gst_video_info_from_caps(&info, caps)) return {};
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ)) return {};
    QImage img(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_PLANE_STRIDE(&info, 0),
               QImage::Format_RGBX8888);
    QImage copy = img.copy();
    gst_buffer_unmap(buf, &map);
    return copy;
}

void GstCallPeer::close() {
    if (d->closed) return;
    d->closed = true;
    d->teardown();
    // Steps still waiting fail now, so their roads go on and see the end.
    const auto ops = std::exchange(d->ops, {});
    for (const auto &w : ops)
        if (OpPtr op = w.lock()) finish(op, false);
}

// ---------------------------------------------------------------- the stack

GstCallMedia::GstCallMedia(GstCallOptions options) : options_(std::move(options)) {}

void GstCallMedia::start() {
    // No debug output is switched on here: at its detailed levels it would print
    // ICE passwords and TURN credentials.
    GError *err = nullptr;
    if (!gst_init_check(nullptr, nullptr, &err)) {
        const QByteArray why = err ? QByteArray(err->message) : QByteArray("gst_init failed");
        if (err) g_error_free(err);
        throw MediaFailed(why);
    }
    for (const char *f : {"webrtcbin", "opusenc", "vp8enc", "nicesrc"})
        if (GstElementFactory *e = gst_element_factory_find(f)) gst_object_unref(e);
        else throw MediaFailed(QByteArray("missing element ") + f);
    // The device list is ready by the time a call captures.
    if (options_.audioSource.isEmpty() || options_.videoSources.isEmpty()) DeviceWatch::instance().start();
}

std::unique_ptr<CallPeer> GstCallMedia::peer(const CallConfig &config) {
    if (!gst_is_initialized()) start();
    return std::make_unique<GstCallPeer>(options_, config);
}

int GstCallMedia::livePipelines() {
    return g_pipelines.load();
}

} // namespace quel
