// The microphone and camera a call takes, as the desktop lists them. A device
// provider of the test's own stands for PulseAudio or PipeWire: it lists the
// monitor of the speakers first (as those often do), then a headset and the
// desktop's default microphone, and two cameras with the default second. Every
// other provider of the machine is put aside, so its real devices play no part.
#include "call_rig.h"

#include "facilities/webrtc/gst_call_media.h"

#include <QTest>
#include <QThread>
#include <atomic>

#include <gst/gst.h>

using namespace quel;
using namespace quel::calltest;

namespace {

struct DeviceSpec {
    const char *name;
    const char *klass;
    const char *pipeline;
    const char *deviceClass; // "monitor" for what an output plays
    bool isDefault;
};

// Levels tell the sources apart at the other end: 0.8 is about -5 dB, 0.3 about
// -13.5 dB, 0.02 about -37 dB.
const DeviceSpec kDevices[] = {
    {"Monitor of Built-in Audio", "Audio/Source", "audiotestsrc is-live=true wave=sine freq=300 volume=0.8", "monitor", false},
    {"Headset Microphone", "Audio/Source", "audiotestsrc is-live=true wave=sine freq=500 volume=0.02", "sound", false},
    {"Built-in Microphone", "Audio/Source", "audiotestsrc is-live=true wave=sine freq=700 volume=0.3", "sound", true},
    {"USB Camera", "Video/Source", "videotestsrc is-live=true pattern=solid-color foreground-color=0xffff0000", "video", false},
    {"Integrated Camera", "Video/Source", "videotestsrc is-live=true pattern=solid-color foreground-color=0xff00ff00", "video", true},
};

std::atomic<int> g_starts{0}, g_stops{0};
std::atomic<bool> g_startedOnUi{false};

struct FakeDevice {
    GstDevice parent;
    gchar *pipeline;
};
struct FakeDeviceClass {
    GstDeviceClass parent;
};
G_DEFINE_TYPE(FakeDevice, fake_device, GST_TYPE_DEVICE)

void fake_device_init(FakeDevice *) {}
void fakeDeviceFinalize(GObject *o) {
    g_free(reinterpret_cast<FakeDevice *>(o)->pipeline);
    G_OBJECT_CLASS(fake_device_parent_class)->finalize(o);
}
GstElement *fakeDeviceElement(GstDevice *d, const gchar *) {
    return gst_parse_bin_from_description(reinterpret_cast<FakeDevice *>(d)->pipeline, TRUE, nullptr);
}
void fake_device_class_init(FakeDeviceClass *k) {
    G_OBJECT_CLASS(k)->finalize = fakeDeviceFinalize;
    GST_DEVICE_CLASS(k)->create_element = fakeDeviceElement;
}

struct FakeProvider {
    GstDeviceProvider parent;
};
struct FakeProviderClass {
    GstDeviceProviderClass parent;
};
G_DEFINE_TYPE(FakeProvider, fake_provider, GST_TYPE_DEVICE_PROVIDER)

void fake_provider_init(FakeProvider *) {}
gboolean fakeProviderStart(GstDeviceProvider *p) {
    ++g_starts;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        g_startedOnUi = true;
    for (const DeviceSpec &d : kDevices) {
        GstCaps *caps = gst_caps_new_empty_simple(g_str_has_prefix(d.klass, "Audio") ? "audio/x-raw" : "video/x-raw");
        GstStructure *props = gst_structure_new("fake-device-properties", "device.class", G_TYPE_STRING, d.deviceClass,
                                                "is-default", G_TYPE_BOOLEAN, gboolean(d.isDefault), nullptr);
        auto *dev = static_cast<FakeDevice *>(g_object_new(fake_device_get_type(), "display-name", d.name,
                                                           "device-class", d.klass, "caps", caps, "properties", props,
                                                           nullptr));
        dev->pipeline = g_strdup(d.pipeline);
        gst_caps_unref(caps);
        gst_structure_free(props);
        gst_device_provider_device_add(p, GST_DEVICE(dev));
    }
    return TRUE;
}
void fakeProviderStop(GstDeviceProvider *) {
    ++g_stops;
}
void fake_provider_class_init(FakeProviderClass *k) {
    auto *dp = GST_DEVICE_PROVIDER_CLASS(k);
    dp->start = fakeProviderStart;
    dp->stop = fakeProviderStop;
    gst_device_provider_class_set_static_metadata(dp, "Quelmo test devices", "Source/Audio/Video",
                                                  "Microphones, a monitor and cameras for the tests", "Quelmo");
}

GstCallOptions bela() {
    GstCallOptions o;
    o.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.4 freq=660");
    o.videoSources = {QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xff0000ff")};
    o.audioSink = QStringLiteral("fakesink sync=true");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    o.deadAfter = std::chrono::milliseconds(5000);
    return o;
}

// Asha's device takes its microphone and cameras from the desktop's list.
GstCallOptions desktop() {
    GstCallOptions o;
    o.audioSink = QStringLiteral("fakesink sync=true");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    o.deadAfter = std::chrono::milliseconds(5000); // a busy machine is not a broken path
    return o;
}

bool looksLike(const QImage &img, int r, int g, int b) {
    if (img.isNull()) return false;
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
}

double loudestOver(GstCallPeer *p, int ms) {
    double top = -1000;
    eventually([&] {
        top = std::max(top, p->remoteAudioDb());
        return false;
    }, ms);
    return top;
}

struct Live {
    GstCallMedia ma{desktop()};
    GstCallMedia mb{bela()};
    Duo duo;
    // The call's own restart timing (a second restart waits 8 s), no give-up.
    Live() : duo(&ma, &mb, nullptr, [] {
        CallTimes t;
        t.giveUp = std::chrono::minutes(2);
        return t;
    }()) {}
    GstCallPeer *peerOf(Phone &p) { return p.current() ? dynamic_cast<GstCallPeer *>(p.current()->peer()) : nullptr; }
    bool talk(bool video) {
        if (!duo.start() || !duo.ring(video)) return false;
        duo.b.answerLast();
        return eventually([&] {
            return duo.a.current() && duo.a.current()->phase() == CallPhase::talking && duo.b.current() &&
                   duo.b.current()->phase() == CallPhase::talking;
        }, 60000); // a sanitizer build on a busy machine connects slowly

    }
};

} // namespace

class TestCallDevices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        QVERIFY(gst_device_provider_register(nullptr, "quelmotestdevices", GST_RANK_PRIMARY, fake_provider_get_type()));
        // Only our provider answers the device monitor.
        GList *factories = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_DEVICE_PROVIDER_FACTORY);
        for (GList *l = factories; l; l = l->next)
            if (!g_str_equal(GST_OBJECT_NAME(l->data), "quelmotestdevices"))
                gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(l->data), GST_RANK_NONE);
        gst_plugin_feature_list_free(factories);
    }

    void theDefaultMicrophoneNeverAMonitor() {
        Live l;
        QVERIFY(l.talk(false));
        GstCallPeer *pb = l.peerOf(l.duo.b);
        QVERIFY(pb);
        // Bela hears the default microphone: not the speakers' monitor listed
        // first (about -5 dB), not the headset (about -37 dB).
        QVERIFY(eventually([&] { return pb->remoteAudioDb() > -30; }, 15000));
        const double heard = loudestOver(pb, 1500);
        QVERIFY2(heard > -18 && heard < -9, qPrintable(QString::number(heard)));
        l.duo.a.current()->hangUp();
        QVERIFY(eventually([] { return GstCallMedia::livePipelines() == 0; }, 30000));
    }

    void theDefaultCameraFirst() {
        Live l;
        QVERIFY(l.talk(true));
        GstCallPeer *pb = l.peerOf(l.duo.b);
        QVERIFY(pb);
        QVERIFY(eventually([&] { return looksLike(pb->lastRemoteFrame(), 0, 255, 0); }, 15000));
        // The other camera is the second one listed.
        l.duo.a.current()->switchCamera();
        QVERIFY(eventually([&] { return looksLike(pb->lastRemoteFrame(), 255, 0, 0); }, 10000));
        // A fresh negotiation builds a new pipeline from the same list.
        l.duo.a.current()->connection(CallLink::Disconnected);
        QVERIFY(eventually([&] { return l.peerOf(l.duo.a)->builds() >= 2; }, 20000));
        QVERIFY(eventually([&] { return l.duo.a.current()->phase() == CallPhase::talking; }, 30000));
        QVERIFY(eventually([&] { return pb->remoteFrames() > 0; }, 15000));
        l.duo.a.current()->hangUp();
        QVERIFY(eventually([] { return GstCallMedia::livePipelines() == 0; }, 30000));
    }

    void oneMonitorForTheProcess() {
        // Three pipelines were built above (a voice call, a video call and its fresh
        // negotiation): the desktop's devices were listed by one monitor, started
        // once, away from the UI thread, and never stopped.
        QCOMPARE(g_starts.load(), 1);
        QVERIFY(!g_startedOnUi.load());
        QCOMPARE(g_stops.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCallDevices)
#include "test_call_devices.moc"
