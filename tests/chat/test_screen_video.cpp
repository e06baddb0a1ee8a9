/*
 * Sends videos from one client to another through a local service and plays them on the video
 * page, driving the page with real mouse events. A small GStreamer pipeline makes the sample clip,
 * `sendVideo` waits until the second client has the message, and `openPage` pushes the page for it
 * onto a bare StackView. The tests share the two clients, their chat and one private folder for
 * the decrypted copies. A page's copy must go when the page closes, so each test ends by closing
 * its page and the next can expect an empty folder.
 */
#include "media/files.h"
#include "chat/video_page.h"
#include "core/private_dir.h"
#include "core/road_rig.h"
#include "shell/main.h"
#include "ui/screen_support.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace quel;
using namespace quel::road;
using namespace quel::screens;

namespace {

// The smallest host the page can live in. The two functions wrap the stack's own push and pop so
// that C++ can call them by name with plain QVariant arguments. With just the initial item the
// depth is 1, which is how closePage knows that no page is left.
const char *kRoot = R"(
import QtQuick
import QtQuick.Controls.Basic
StackView {
    width: 640; height: 480
    initialItem: Rectangle { color: "white" }
    function pushPage(url, props) { return push(url, props) }
    function popPage() { pop() }
}
)";

// A short H.264 video in MP4, made with the media stack.
QByteArray makeVideo(const QString &path) {
    // 150 frames at 30 a second make a clip of 5 seconds. The file sink is given a name so that
    // its path can be set as a property afterwards and needs no quoting inside this text.
    const QByteArray description =
        "videotestsrc num-buffers=150 pattern=smpte ! video/x-raw,width=320,height=180,framerate=30/1 ! "
        "x264enc speed-preset=ultrafast ! h264parse ! mp4mux ! filesink name=out";
    GError *err = nullptr;
    GstElement *p = gst_parse_launch(description.constData(), &err);
    if (err) {
        g_error_free(err);
        return {};
    }
    // The lookup hands over a reference of its own, which is released once the path is set; the
    // pipeline keeps the element alive.
    GstElement *out = gst_bin_get_by_name(GST_BIN(p), "out");
    g_object_set(out, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(p);
    // Waits for the end of the stream or an error, for at most 20 seconds, and gives null when the
    // time runs out. The end matters because mp4mux completes the file's index there, and without
    // it the file could not be played.
    GstMessage *m = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    // A pipeline must be stopped before its last reference goes. Stopping also closes the output
    // file, so the read below gets the whole of it.
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    if (!ok) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A video goes from one client to the other and plays on the video page.
class TestScreenVideo : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The two clients and the service between them: `a1` sends and `b1` receives. The view's pages
    // use the store of `b1`, so the view has to be destroyed first.
    std::unique_ptr<Road> road_;
    std::unique_ptr<QQuickView> view_;

    QQuickItem *root() const { return view_->rootObject(); }
    QQuickItem *on(const QString &name) const { return shown(root(), name); }
    QStringList privateFiles() const { return QDir(privateMediaDir()).entryList(QDir::Files); }

    // Gives the message as the receiver sees it, or nothing when sending is refused or it does not
    // arrive within 15 seconds. It is recognised by its file name, and messages of earlier tests
    // stay in the chat, so each test needs a name of its own.
    std::optional<Msg> sendVideo(const QByteArray &bytes, const QString &name) {
        if (road_->a1->store->sendFile(bytes, QStringLiteral("video"), QStringLiteral("video/mp4"), name))
            return std::nullopt;
        std::optional<Msg> got;
        eventually(
            [&] {
                // The receiver may have no message list yet, and a message may still lack its
                // body. Both are skipped until a later round of the poll.
                if (const QList<Msg> *l = road_->b1->msgs())
                    for (const Msg &m : *l)
                        if (m.kind == QLatin1String("video") && m.body && fileNameOf(m) == name) got = m;
                return got.has_value();
            },
            15000);
        return got;
    }
    QQuickItem *openPage(const Msg &m) {
        QVariant page;
        QMetaObject::invokeMethod(root(), "pushPage", Q_RETURN_ARG(QVariant, page),
                                  Q_ARG(QVariant, QUrl(QStringLiteral("qrc:/quel/qml/VideoScreen.qml"))),
                                  Q_ARG(QVariant, VideoScreenState::pageProperties(road_->b1->store.get(), m)));
        return qvariant_cast<QQuickItem *>(page);
    }
    // Popping the page is what ends its use of the file. The tests then wait separately for the
    // file to go.
    void closePage() {
        QMetaObject::invokeMethod(root(), "popPage");
        QTRY_COMPARE(root()->property("depth").toInt(), 1);
    }

private slots:
    void initTestCase() {
        // Qt Multimedia picks its backend when it is first used, so this has to be set before a
        // player exists. The private folder is likewise chosen before a page can write into it.
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
        setPrivateMediaDir(dir_.filePath(QStringLiteral("private")));
        QVERIFY(gst_init_check(nullptr, nullptr, nullptr));
        registerQmlTypes();
        road_ = std::make_unique<Road>();
        QVERIFY(road_->startAll());
        // Both clients open the chat, since the receiver's messages are read from its open chat.
        road_->a1->open(road_->chat);
        road_->b1->open(road_->chat);
        view_ = std::make_unique<QQuickView>();
        QQmlComponent c(view_->engine());
        c.setData(kRoot, QUrl());
        view_->setContent(QUrl(), &c, c.create());
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }
    void cleanupTestCase() {
        // The view goes before the clients because its pages hold a pointer to the receiver's
        // store.
        view_.reset();
        road_.reset();
    }

    void aReceivedVideoPlaysPausesSeeksAndLeavesNothingBehind() {
        const QByteArray video = makeVideo(dir_.filePath(QStringLiteral("made.mp4")));
        QVERIFY(!video.isEmpty());
        const std::optional<Msg> got = sendVideo(video, QStringLiteral("clip.mp4"));
        QVERIFY(got);
        QQuickItem *page = openPage(*got);
        QVERIFY(page);
        QCOMPARE(textOf(on(QStringLiteral("videoTitle"))), QStringLiteral("Video"));
        auto *state = page->findChild<VideoScreenState *>();
        QVERIFY(state);
        // The path stays empty while the video is being fetched and opened, so a path that is set
        // means the clear copy is ready.
        QTRY_VERIFY_WITH_TIMEOUT(!state->file().isEmpty(), 15000);
        // The clear copy sits in the private folder under a name that is not the id.
        QCOMPARE(QFileInfo(state->file()).path(), privateMediaDir());
        QVERIFY(QFileInfo(state->file()).fileName() != QStringLiteral("quelmo_%1.mp4").arg(got->id));
        // Readable by the user alone, like its folder.
        QCOMPARE(QFileInfo(state->file()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QFile written(state->file());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), video);
        written.close();

        QObject *player = page->findChild<QObject *>(QStringLiteral("videoPlayer"));
        QVERIFY(player);
        QTRY_VERIFY_WITH_TIMEOUT(page->property("playing").toBool(), 15000);
        // `playing` alone could be true before a frame is shown. A position past 100 ms shows that
        // the clip really advances.
        QTRY_VERIFY_WITH_TIMEOUT(player->property("position").toLongLong() > 100, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(player->property("duration").toLongLong() >= 1800, 5000);
        QCOMPARE(textOf(on(QStringLiteral("videoError"))), QString());
        QVERIFY(screenshot(view_.get(), QStringLiteral("video_playing")));

        // A tap pauses, the play sign shows; another plays again.
        click(view_.get(), on(QStringLiteral("videoTapArea")));
        QTRY_VERIFY(!page->property("playing").toBool());
        QVERIFY(on(QStringLiteral("videoPlaySign")));
        QVERIFY(screenshot(view_.get(), QStringLiteral("video_paused")));

        // Dragging along the bar seeks.
        QQuickItem *bar = on(QStringLiteral("videoProgress"));
        QVERIFY(bar);
        settle(view_.get());
        const QPointF from = bar->mapToScene(QPointF(8, bar->height() / 2));
        // The drag runs from near the left end to three quarters of the bar, in ten small moves so
        // that it is taken for a drag and not a click.
        const QPointF to = bar->mapToScene(QPointF(bar->width() * 0.75, bar->height() / 2));
        QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(view_.get(), (from + (to - from) * (i / 10.0)).toPoint());
        QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
        const qint64 duration = player->property("duration").toLongLong();
        // The player is paused, so the position can change through the drag alone. Three quarters
        // of 5 seconds is 3.75, and asking for half, 2.5, leaves room for an inexact seek.
        QTRY_VERIFY_WITH_TIMEOUT(player->property("position").toLongLong() >= duration / 2, 5000);

        click(view_.get(), on(QStringLiteral("videoTapArea")));
        QTRY_VERIFY(page->property("playing").toBool());

        // The path is copied first because the state object belongs to the page and goes with it.
        const QString file = state->file();
        closePage();
        QTRY_VERIFY(!QFile::exists(file));
    }

    void bytesThatAreNoVideoSayItCannotPlayHere() {
        // The clients and the service carry these bytes like a real video; it is the player that
        // has to find them unusable.
        const std::optional<Msg> got = sendVideo(QByteArray(20000, '\x42'), QStringLiteral("broken.mp4"));
        QVERIFY(got);
        QQuickItem *page = openPage(*got);
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(on(QStringLiteral("videoError"))), kVideoCannotPlay, 15000);
        QVERIFY(screenshot(view_.get(), QStringLiteral("video_cannot_play")));
        // The file stays until the page goes.
        auto *state = page->findChild<VideoScreenState *>();
        QVERIFY(QFile::exists(state->file()));
        const QString file = state->file();
        closePage();
        QTRY_VERIFY(!QFile::exists(file));
    }

    void aVideoThatIsGoneSaysSo() {
        Msg missing;
        missing.id = QStringLiteral("999999");
        missing.chat = road_->chat;
        missing.kind = QStringLiteral("video");
        // The message is made by hand with a key that the service does not hold, so the fetch
        // fails. No file may be left behind, which the check of the empty folder confirms.
        missing.media = QJsonObject{{QStringLiteral("key"), QStringLiteral("no-such-media")}};
        QVERIFY(openPage(missing));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(on(QStringLiteral("videoError"))), kVideoGone, 15000);
        QVERIFY(privateFiles().isEmpty());
        closePage();
    }

    void closingWhileFetchingWritesNothing() {
        const std::optional<Msg> got = sendVideo(QByteArray(50000, '\x11'), QStringLiteral("quick.mp4"));
        QVERIFY(got);
        QVERIFY(openPage(*got));
        // The page is closed without waiting for its file, so the fetch may still be under way,
        // and its late result must not leave a copy in the folder.
        closePage();
        QTRY_VERIFY_WITH_TIMEOUT(privateFiles().isEmpty(), 5000);
    }
};

QTEST_MAIN(TestScreenVideo)
#include "test_screen_video.moc"
