// The network video player on GStreamer against the local service: an MP4 made
// here with GStreamer is put up as a feed video; the player opens it with the
// sign-in cookie and the run's CA, plays it in a loop, pauses; a video the
// service refuses (no cookie, no such file, not a video) fails to start.
#include "facilities/gst_audio.h"
#include "facilities/gst_net_video.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>
#include <qcoro/qcorotask.h>

using namespace quel;

namespace {

// One second of a test picture and tone as an MP4 with its index first.
QByteArray makeMp4(const QString &path)
{
    const QByteArray pipeline =
        "videotestsrc num-buffers=15 ! video/x-raw,width=160,height=120,framerate=15/1 ! x264enc ! h264parse ! "
        "mp4mux name=mux faststart=true ! filesink location=\"" + path.toUtf8() + "\" "
        "audiotestsrc num-buffers=20 ! audioconvert ! voaacenc ! aacparse ! mux.";
    GError *err = nullptr;
    GstElement *p = gst_parse_launch(pipeline.constData(), &err);
    if (err) {
        qWarning("%s", err->message);
        g_error_free(err);
        if (p) gst_object_unref(p);
        return {};
    }
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(p);
    GstMessage *m = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    if (!ok) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitStart(GstNetworkVideo &v)
{
    return QCoro::waitFor(v.start());
}

} // namespace

class TestNetworkVideo : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<service::LocalService> service_;
    QString user_, token_, key_, notVideo_, ca_;

    QString urlOf(const QString &key) const
    {
        return service_->baseUrl().toString() + QStringLiteral("/api/cv/feed/media/") + key;
    }
    QMap<QString, QString> cookie() const { return {{QStringLiteral("cookie"), QStringLiteral("qsid=") + token_}}; }

private slots:
    void initTestCase()
    {
        QVERIFY(gstReady());
        service_ = std::make_unique<service::LocalService>();
        QVERIFY(service_->listen());
        user_ = service_->addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"));
        token_ = service_->newSession(user_);
        const QByteArray mp4 = makeMp4(dir_.filePath(QStringLiteral("clip.mp4")));
        QVERIFY(mp4.size() > 1000);
        key_ = service_->sitesFeedVideo().addMedia(user_, QStringLiteral("video"), mp4);
        notVideo_ = service_->sitesFeedVideo().addMedia(user_, QStringLiteral("video"), QByteArrayLiteral("not a video at all"));
        ca_ = dir_.filePath(QStringLiteral("ca.pem"));
        QFile ca(ca_);
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.write(service_->caPem());
    }
    void cleanupTestCase() { service_.reset(); }

    void playsAVideoFetchedWithTheCookie()
    {
        GstNetworkVideo v(QUrl(urlOf(key_)), cookie(), ca_, "fakesink");
        QVERIFY(!v.playing());
        QVERIFY(waitStart(v));
        QVERIFY(QCoro::waitFor(v.setLooping(true)));
        // The service was asked with the sign-in cookie.
        const QList<QByteArray> sent = service_->lastRequestHeaders(QStringLiteral("/api/cv/feed/media/") + key_, "cookie");
        QVERIFY(!sent.isEmpty());
        QVERIFY(sent.last().contains(token_.toUtf8()));
        v.play();
        QVERIFY(v.playing());
        // One second long: it begins again by itself.
        QTRY_VERIFY_WITH_TIMEOUT(v.loops() >= 1, 20000);
        QVERIFY(v.playing());
        v.pause();
        QVERIFY(!v.playing());
        v.play();
        QVERIFY(v.playing());
    }

    void aVideoAtItsEndPlaysAgainFromTheStart()
    {
        GstNetworkVideo v(QUrl(urlOf(key_)), cookie(), ca_, "fakesink sync=true");
        QSignalSpy changed(&v, &NetworkVideoPlayer::playingChanged);
        QVERIFY(waitStart(v));
        v.play();
        QVERIFY(v.playing());
        QCOMPARE(changed.size(), 1);
        // One second long: it stops by itself and says so.
        QTRY_VERIFY_WITH_TIMEOUT(!v.playing(), 20000);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(v.loops(), 0);
        v.play();
        QVERIFY(v.playing());
        QTRY_VERIFY_WITH_TIMEOUT(!v.playing(), 20000);
        QCOMPARE(changed.size(), 4);
    }

    void aRefusedVideoDoesNotStart_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withCookie");
        QTest::newRow("no cookie") << "clip" << false;
        QTest::newRow("no such file") << "nosuchkey" << true;
        QTest::newRow("not a video") << "junk" << true;
    }
    void aRefusedVideoDoesNotStart()
    {
        QFETCH(QString, key);
        QFETCH(bool, withCookie);
        const QString k = key == QLatin1String("clip") ? key_ : key == QLatin1String("junk") ? notVideo_ : key;
        GstNetworkVideo v(QUrl(urlOf(k)), withCookie ? cookie() : QMap<QString, QString>(), ca_, "fakesink");
        QVERIFY(!waitStart(v));
        // Failed is final: no second try, nothing plays.
        QVERIFY(!waitStart(v));
        v.play();
        QVERIFY(!v.playing());
    }

    void anUntrustedServiceIsRefused()
    {
        // Without the run's CA the service's certificate is not trusted.
        GstNetworkVideo v(QUrl(urlOf(key_)), cookie(), QString(), "fakesink");
        QVERIFY(!waitStart(v));
    }

    void onlyWebAddressesAreOpened()
    {
        GstNetworkVideo v(QUrl::fromLocalFile(dir_.filePath(QStringLiteral("clip.mp4"))), {}, ca_, "fakesink");
        QVERIFY(!waitStart(v));
    }
};

QTEST_GUILESS_MAIN(TestNetworkVideo)
#include "test_network_video.moc"
