// Media on the chat page against the local service: Bela sends a photo, a
// document, a voice clip and a video; Asha's page shows each in its bubble and
// opens, saves or plays it. Asha sends a document through the scan dialog (the
// virus check refuses the test string), a video and a photo with a caption
// from the attach sheet; and a bubble swiped sideways becomes the reply target.
#include "chat_page_rig.h"
#include "ui/file_dialog_driver.h"

#include "chat/chat_media.h"
#include "media/files.h"
#include "chat/message_model.h"
#include "chat/video_page.h"
#include "media/voice.h"
#include "core/private_dir.h"
#include "core/store.h"
#include "facilities/gst_audio.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <gst/gst.h>

using namespace quel;
using namespace quel::screens;

namespace {

// Runs a pipeline to its end and gives the file it wrote.
QByteArray runToFile(const QByteArray &description, const QString &path) {
    // The pipeline text must name its file sink "out": the path is set on that element here, not
    // in the text. Anything short of a clean end of stream gives empty bytes, and callers check
    // for that before they send the result.
    GError *err = nullptr;
    GstElement *p = gst_parse_launch(description.constData(), &err);
    if (err) {
        g_error_free(err);
        return {};
    }
    // gst_bin_get_by_name hands over a reference of its own, so it is dropped once the path is
    // set. The path has to be in place before the pipeline plays, because the sink opens its file
    // on the way up.
    GstElement *out = gst_bin_get_by_name(GST_BIN(p), "out");
    g_object_set(out, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(p);
    // Blocks until the stream ends, an error is posted or 30 seconds pass; a timeout gives a null
    // message, which counts as failure. End of stream matters for the files made here: mp4mux
    // completes the MP4 only then.
    GstMessage *m = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    // GStreamer wants a pipeline in the NULL state before its last reference goes. It also closes
    // the written file, so the read below sees all of it.
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    if (!ok) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Draws a gradient with a disc on it and encodes it in memory. The disc scales with the height: at
// 1600 by 1200 its centre is (800, 800) and its radius 1200 / 5 = 240.
QByteArray picture(QSize size, const char *format) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(255, 153, 51));
    g.setColorAt(0.6, QColor(220, 60, 90));
    g.setColorAt(1, QColor(60, 40, 120));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(size.width() / 2, size.height() * 2 / 3), size.height() / 5, size.height() / 5);
    // The painter lets go of the image before it is encoded.
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

// True only when the file took every byte. It is closed on return, so a dialog opened afterwards
// finds it on disk.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The EICAR test string, which virus scanners report by agreement though it does nothing. It is
// joined from pieces at run time, so the whole string does not stand in this source; the doubled
// backslash is one byte.
const QByteArray kEicar = QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-" + "ANTIVIRUS-TEST-FILE!$H+H*";

} // namespace

// The rig is started and stopped around each test and each data row, so chats and pages begin
// fresh. The folders under dir_ last for the whole run: files one test leaves in Pictures or
// Documents are still there for the next, so new tests need file names of their own.
class MediaScreen : public QObject {
    Q_OBJECT
    ChatPageRig rig_;
    // Holds the home folder, the private media folder and the files made by the pipelines; it is
    // deleted with this object.
    QTemporaryDir dir_;
    // The page stands still and its buttons take input.
    bool composerReady() {
        // Both items are looked up anew in each round, so one that appears late is still found. A
        // busy stack is in the middle of a page change, when a click could miss its target; the
        // attach button is also disabled while a picker is open. Gives false after 10 seconds.
        return QTest::qWaitFor([&] {
            QQuickItem *stack = shown(rig_.root, QStringLiteral("rootStack"));
            QQuickItem *attach = shown(rig_.page(), QStringLiteral("attachButton"));
            return stack && !stack->property("busy").toBool() && attach && attach->isEnabled();
        }, 10000);
    }
    // An empty argument gives the home folder itself, which is how HOME is set below.
    QString home(const QString &rel) const { return dir_.filePath(QStringLiteral("home/") + rel); }
    // "+" on the composer, then a choice of the attach sheet.
    void attachThrough(const QString &choice) {
        // The choice is the tail of an object name: "video" clicks the item "attach_video". On
        // return the sheet's item has been clicked, but the file dialog may not be up yet, so
        // callers wait for it.
        QVERIFY(composerReady());
        click(rig_.win(), shown(rig_.page(), QStringLiteral("attachButton")));
        QQuickItem *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = onTop(QStringLiteral("attachSheet"))) != nullptr; }, 10000));
        // The sheet slides up from below. Its local point (0, height) is its bottom left corner;
        // once that lies inside the window the sheet has arrived, and the click below no longer
        // aims at a moving item.
        QVERIFY(QTest::qWaitFor([&] { return sheet->mapToScene(QPointF(0, sheet->height())).y() <= rig_.win()->height(); }, 5000));
        click(rig_.win(), shown(sheet, QStringLiteral("attach_") + choice));
    }

    // Opens the shared chat on the page under test and gives the page once its view exists and
    // loading is over, or null after 15 seconds.
    QQuickItem *waitOpen() {
        rig_.open(rig_.road->chat);
        if (!QTest::qWaitFor([&] { return rig_.state() && rig_.state()->hasView() && !rig_.state()->loading(); }, 15000))
            return nullptr;
        return rig_.page();
    }
    QPointer<ChatMedia> media_; // the open page's, found while it is shown
    // Null until init() has found the object, and null again once that object is destroyed, since
    // a QPointer clears itself.
    ChatMedia *media() const { return media_; }
    // The newest message of a kind in a device's open chat.
    static std::optional<Msg> newest(road::Gadget *d, const QString &kind) {
        // The loop does not stop at the first match, so the last one in the list wins. Messages
        // without a body or not yet stored are passed over, and a device with no list gives an
        // empty result. The message is copied out, so it stays valid when the list changes.
        std::optional<Msg> got;
        if (const QList<Msg> *l = d->msgs())
            for (const Msg &m : *l)
                if (m.kind == kind && m.body && m.stored()) got = m;
        return got;
    }
    // Polls the device for up to 15 seconds. With a name given, the wait goes on until the newest
    // message of that kind carries it: the video test waits for "Harbour.mp4", not just for some
    // video.
    std::optional<Msg> arrived(road::Gadget *d, const QString &kind, const QString &name = {}) {
        std::optional<Msg> got;
        road::eventually(
            [&] {
                got = newest(d, kind);
                return got && (name.isEmpty() || fileNameOf(*got) == name);
            },
            15000);
        return got;
    }
    // Looks the row up by message id after letting the window settle in each round, because a
    // message can be in the store before the page has made a row for it. Null after 10 seconds.
    QQuickItem *rowOf(const Msg &m) {
        QQuickItem *row = nullptr;
        QTest::qWaitFor([&] {
            settle(rig_.win());
            row = rig_.row(m.id);
            return row != nullptr;
        }, 10000);
        return row;
    }
    QQuickItem *top() const { return shown(rig_.root, QStringLiteral("rootStack")); }
    // Searches from the window's content item and not from the page, so it also finds sheets,
    // dialogs and pages that lie over the chat. Tests use a null result to tell that one has
    // closed.
    QQuickItem *onTop(const QString &name) const { return shown(rig_.view->contentItem(), name); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        setPrivateMediaDir(dir_.filePath(QStringLiteral("private")));
        // fakesink needs no sound device, and sync=true makes it take the samples at clock speed.
        // Without the sync a clip would run through at once, and the voice test could not catch it
        // while playing.
        ChatMedia::playerMaker() = [] { return std::make_unique<GstPlayer>("fakesink sync=true"); };
        // The dialogs open in the user's folders: ours.
        for (const char *d : {"Pictures", "Documents", "Downloads/Orders"}) QVERIFY(QDir().mkpath(home(QLatin1String(d))));
        // Both variables are set before any dialog opens. Qt finds folders such as Downloads
        // through HOME and the user-dirs file in the config folder; with an empty config folder of
        // our own, the machine's settings cannot move them.
        qputenv("HOME", home(QString()).toUtf8());
        qputenv("XDG_CONFIG_HOME", home(QStringLiteral(".config")).toUtf8());
    }
    void init() {
        // The order matters: the rig makes the road that the next lines use. Bela's device must
        // have the chat open, because newest() reads a device's open chat, and the media object
        // can only be taken from a page that has finished opening.
        QVERIFY(rig_.start({520, 820}));
        rig_.road->b1->open(rig_.road->chat);
        QVERIFY(waitOpen());
        media_ = qobject_cast<ChatMedia *>(rig_.page()->property("media").value<QObject *>());
        QVERIFY(media_);
    }
    // QtTest runs this after a failed test as well, so the next init() starts from a stopped rig.
    void cleanup() { rig_.stop(); }

    void aPhotoShowsInItsBubbleAndOnItsPage() {
        road::Road &r = *rig_.road;
        // Prepares the photo as it will be sent. The result is kept, since its size and bytes are
        // what the photo page and the saved file are compared with below.
        const ReadyPhoto ready = QCoro::waitFor(readyPhoto(picture({1600, 1200}, "PNG")));
        QVERIFY(!r.b1->store->sendPhoto(QStringLiteral("Sunset over the harbour"), ready.height, ready.bytes,
                                        ready.thumb, ready.width, QStringLiteral("sunset.jpg")));
        const auto got = arrived(r.a1.get(), QStringLiteral("photo"));
        QVERIFY(got);
        QQuickItem *row = rowOf(*got);
        QVERIFY(row);
        QQuickItem *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = shown(row, QStringLiteral("bubblePhoto"))) != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(box->property("status").toString(), QStringLiteral("shown"), 15000);
        // Decoded at 720 wide, not at the sent size.
        QCOMPARE(box->property("pictureSize").toSize(), QSize(720, 540));
        QCOMPARE(textOf(shown(row, QStringLiteral("bubbleText"))), QStringLiteral("Sunset over the harbour"));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_photo_bubble")));

        click(rig_.win(), box);
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = onTop(QStringLiteral("photoScreen"))) != nullptr, 10000);
        QQuickItem *big = shown(page, QStringLiteral("photoPageBox"));
        QTRY_COMPARE_WITH_TIMEOUT(big->property("status").toString(), QStringLiteral("shown"), 15000);
        // The photo page decodes the whole sent photo: it is smaller than screen × zoom.
        QCOMPARE(big->property("pictureSize").toSize(), QSize(ready.width, ready.height));
        QCOMPARE(page->property("caption").toString(), QStringLiteral("Sunset over the harbour"));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_photo_page")));

        // "Download" offers the photo under its own name in Downloads.
        click(rig_.win(), shown(page, QStringLiteral("photoDownload")));
        QVERIFY(waitFileDialog(rig_.win()));
        QCOMPARE(fileDialogTitle(rig_.win()), QStringLiteral("Save sunset.jpg"));
        QTRY_COMPARE(textOf(fileDialogNameField(rig_.win())), QStringLiteral("sunset.jpg"));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_photo_save_dialog")));
        QVERIFY(saveInFileDialog(rig_.win()));
        QTRY_COMPARE_WITH_TIMEOUT(rig_.toastText(), QStringLiteral("Saved: sunset.jpg"), 15000);
        QFile saved(home(QStringLiteral("Downloads/sunset.jpg")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Byte for byte what Bela sent: the download is the photo itself, not a new encoding of
        // what the page shows.
        QCOMPARE(saved.readAll(), ready.bytes);
        click(rig_.win(), shown(page, QStringLiteral("photoBack")));
        QTRY_VERIFY(!onTop(QStringLiteral("photoScreen")));
    }

    void aDocumentTileShowsItsKindAndSavesIt() {
        road::Road &r = *rig_.road;
        // 20 bytes of heading and 5120 of filling make 5140, which the tile gives as "5 KB".
        const QByteArray bytes = QByteArray("%PDF-1.4 tile order\n") + QByteArray(5120, 't');
        // The scan comes first, because its ticket goes into the send call together with the same
        // bytes and name.
        const QString ticket = QCoro::waitFor(r.b1->store->scanFile(bytes, QStringLiteral("Tile order.PDF")));
        QVERIFY(!r.b1->store->sendFile(bytes, QStringLiteral("file"), QStringLiteral("application/pdf"),
                                       QStringLiteral("Tile order.PDF"), ticket));
        const auto got = arrived(r.a1.get(), QStringLiteral("file"));
        QVERIFY(got);
        QQuickItem *row = rowOf(*got);
        QVERIFY(row);
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = shown(row, QStringLiteral("fileTile"))) != nullptr);
        QCOMPARE(textOf(shown(tile, QStringLiteral("fileTileName"))), QStringLiteral("Tile order.PDF"));
        QCOMPARE(textOf(shown(tile, QStringLiteral("fileTileLine"))), QStringLiteral("PDF · 5 KB"));
        QCOMPARE(textOf(shown(tile, QStringLiteral("fileTileChecked"))), QStringLiteral("Checked"));
        // Despite its name, this property holds the tile's colour. The value is in ARGB order: FF
        // for opaque, then red DC, green 26 and blue 26.
        QCOMPARE(tile->property("kind").value<QColor>(), QColor::fromRgba(0xFFDC2626));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_file_tile")));

        QQuickItem *button = shown(tile, QStringLiteral("fileDownload"));
        QVERIFY(button && button->isEnabled());
        click(rig_.win(), button);
        // Saved in a folder of Downloads, under a name of the user's own.
        QVERIFY(waitFileDialog(rig_.win()));
        QVERIFY(enterFolderInFileDialog(rig_.win(), QStringLiteral("Orders")));
        // Waits until the dialog has really moved into the folder: "Orders" is a row of Downloads,
        // and inside it there is nothing to list yet. Saving sooner could put the file in
        // Downloads itself.
        QTRY_VERIFY(!fileDialogRow(rig_.win(), QStringLiteral("Orders")) || fileDialogNames(rig_.win()).isEmpty());
        QVERIFY(saveInFileDialog(rig_.win(), QStringLiteral("order.pdf")));
        // The toast gives the name the document was sent under, though it was saved as order.pdf.
        QTRY_COMPARE_WITH_TIMEOUT(rig_.toastText(), QStringLiteral("Saved: Tile order.PDF"), 15000);
        QFile saved(home(QStringLiteral("Downloads/Orders/order.pdf")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }

    void aVoiceClipPlaysFromItsRow() {
        // A set-up without the encoder fails this test instead of skipping it. gstReady() is asked
        // first, before anything else here touches GStreamer.
        QVERIFY2(gstReady() && !aacEncoder().isEmpty(), "GStreamer with an AAC encoder is part of the set-up");
        road::Road &r = *rig_.road;
        // 120 buffers of 1600 samples are 192000 samples, which at 16000 a second last 12 seconds.
        // That agrees with the length given to sendVoice and with the "0:12" expected on the row.
        const QByteArray clip = runToFile("audiotestsrc num-buffers=120 samplesperbuffer=1600 ! audio/x-raw,rate=16000,channels=1 ! audioconvert ! "
                                              + aacEncoder() + " ! mp4mux ! filesink name=out",
                                          dir_.filePath(QStringLiteral("clip.m4a")));
        QVERIFY(!clip.isEmpty());
        QList<int> wave;
        // Forty bars between 4 and 29, the same on every run: 4, 11, 18, 25, then 4 + 28 % 26 = 6,
        // and so on.
        for (int i = 0; i < 40; ++i) wave << 4 + (i * 7) % 26;
        QVERIFY(!r.b1->store->sendVoice(clip, 12, wave));
        const auto got = arrived(r.a1.get(), QStringLiteral("voice"));
        QVERIFY(got);
        QQuickItem *row = rowOf(*got);
        QQuickItem *voice = nullptr;
        QTRY_VERIFY((voice = shown(row, QStringLiteral("voiceRow"))) != nullptr);
        QCOMPARE(textOf(shown(voice, QStringLiteral("voiceTime"))), QStringLiteral("0:12"));
        QCOMPARE(voice->property("wave").toList().size(), 40);
        QVERIFY(!shown(row, QStringLiteral("bubbleText")));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_voice_row")));

        VoicePlayer *player = media()->player();
        click(rig_.win(), shown(voice, QStringLiteral("voiceButton")));
        // The player's key is the message id, so this proves that the tapped clip is the one
        // playing.
        QTRY_VERIFY_WITH_TIMEOUT(player->currentKey() == got->id && player->playing(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 1000, 15000);
        QTRY_VERIFY(voice->property("progress").toReal() > 0);
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_voice_playing")));
        // A second tap pauses where it stands.
        click(rig_.win(), shown(voice, QStringLiteral("voiceButton")));
        QTRY_VERIFY(!player->playing());
        // The player had moved on before the pause, so the label must no longer read the full
        // length.
        QVERIFY(textOf(shown(voice, QStringLiteral("voiceTime"))) != QStringLiteral("0:12"));
    }

    void aVideoTileOpensThePlayer() {
        road::Road &r = *rig_.road;
        // 90 frames at 30 a second make a clip of 3 seconds.
        const QByteArray video = runToFile(
            "videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=320,height=180,framerate=30/1 ! "
            "x264enc speed-preset=ultrafast ! h264parse ! mp4mux ! filesink name=out",
            dir_.filePath(QStringLiteral("made.mp4")));
        QVERIFY(!video.isEmpty());
        // Asha sends it from the attach sheet: the picked file's name with its ending in small letters.
        QVERIFY(writeFile(home(QStringLiteral("Pictures/Harbour.MP4")), video));
        attachThrough(QStringLiteral("video"));
        QVERIFY(waitFileDialog(rig_.win()));
        QCOMPARE(fileDialogTitle(rig_.win()), QStringLiteral("Choose a video"));
        QVERIFY(pickInFileDialog(rig_.win(), QStringLiteral("Harbour.MP4")));
        const auto got = arrived(r.b1.get(), QStringLiteral("video"), QStringLiteral("Harbour.mp4"));
        QVERIFY(got);
        QCOMPARE(got->mime(), QStringLiteral("video/mp4"));
        // The video reaches Bela unchanged, byte for byte.
        QCOMPARE(QCoro::waitFor(r.b1->store->fileOf(*got)), std::optional<QByteArray>(video));

        const auto mine = arrived(r.a1.get(), QStringLiteral("video"));
        QVERIFY(mine);
        QQuickItem *row = rowOf(*mine);
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = shown(row, QStringLiteral("videoTile"))) != nullptr);
        // Only the end of the line is compared, so other text may stand before the size. The size
        // comes from the app's own sizeText, as the encoded length is not fixed here.
        QTRY_VERIFY(textOf(shown(tile, QStringLiteral("videoTileLine"))).endsWith(sizeText(video.size())));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_video_tile")));
        click(rig_.win(), tile);
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = onTop(QStringLiteral("videoScreen"))) != nullptr, 10000);
        auto *state = page->findChild<VideoScreenState *>();
        QVERIFY(state);
        // Waits for either outcome. If the video cannot be opened, the wait ends at once and the
        // comparison below prints the reason, where waiting for the source alone would only time
        // out.
        QTRY_VERIFY_WITH_TIMEOUT(!state->source().isEmpty() || !state->error().isEmpty(), 15000);
        QCOMPARE(state->error(), QString());
    }

    void aDocumentIsCheckedThenSent() {
        road::Road &r = *rig_.road;
        QVERIFY(writeFile(home(QStringLiteral("Documents/notes.TXT")), QByteArray("Bring the grout and two trowels.\n")));
        attachThrough(QStringLiteral("document"));
        QVERIFY(waitFileDialog(rig_.win()));
        QCOMPARE(fileDialogTitle(rig_.win()), QStringLiteral("Choose a document"));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_document_dialog")));
        QVERIFY(pickInFileDialog(rig_.win(), QStringLiteral("notes.TXT")));
        // Unlike a video, a document keeps its name exactly as picked, capitals included, and its
        // type is still recognised from the ending.
        const auto got = arrived(r.b1.get(), QStringLiteral("file"), QStringLiteral("notes.TXT"));
        QVERIFY(got);
        QCOMPARE(got->mime(), QStringLiteral("text/plain"));
        QCOMPARE(QCoro::waitFor(r.b1->store->fileOf(*got)), std::optional<QByteArray>("Bring the grout and two trowels.\n"));
        // After a scan that finds nothing the dialog goes away by itself; no button is clicked
        // here.
        QTRY_VERIFY(!onTop(QStringLiteral("scanDialog")));
    }

    void theVirusCheckStopsATestVirus() {
        road::Road &r = *rig_.road;
        QVERIFY(writeFile(home(QStringLiteral("Documents/invoice.zip")), kEicar));
        // Counted on Bela's device, where a message sent by mistake would turn up. No list yet
        // counts as 0.
        const int before = r.b1->msgs() ? int(r.b1->msgs()->size()) : 0;
        attachThrough(QStringLiteral("document"));
        QVERIFY(pickInFileDialog(rig_.win(), QStringLiteral("invoice.zip")));
        QQuickItem *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = onTop(QStringLiteral("scanDialog"))) != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(shown(dialog, QStringLiteral("scanTitle"))), QStringLiteral("Virus found"), 15000);
        QVERIFY(!textOf(shown(dialog, QStringLiteral("scanFailure"))).isEmpty());
        QCOMPARE(textOf(shown(dialog, QStringLiteral("scanName"))), QStringLiteral("invoice.zip"));
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_scan_virus")));
        click(rig_.win(), shown(dialog, QStringLiteral("scanOk")));
        QTRY_VERIFY(!onTop(QStringLiteral("scanDialog")));
        // Gives a message time to travel. Compared straight away, the count would still be the old
        // one even if something had been sent.
        QTest::qWait(300);
        QCOMPARE(r.b1->msgs() ? int(r.b1->msgs()->size()) : 0, before);
    }

    // Each row runs as a test of its own, with a fresh rig. Values must have the exact type of
    // their column, hence the qint64 casts. One byte over kMaxSendBytes is the smallest size that
    // must be refused.
    void refusedChoicesSayWhy_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no ending") << "README" << qint64(10) << false << kDocumentKindRefused;
        QTest::newRow("one byte too many") << "big.pdf" << kMaxSendBytes + 1 << false << kDocumentTooLarge;
        QTest::newRow("a MOV video") << "clip.mov" << qint64(10) << true << kVideoNotMp4;
        QTest::newRow("a video too large") << "long.mp4" << kMaxSendBytes + 1 << true << kVideoTooLarge;
    }
    void refusedChoicesSayWhy() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, video);
        QFETCH(QString, notice);
        // Files the dialog does not list are typed in by their path.
        const QString picked = dir_.filePath(name);
        QFile f(picked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sets the length without writing any content, so a row is judged by its name and size
        // alone.
        QVERIFY(f.resize(size));
        f.close();
        attachThrough(video ? QStringLiteral("video") : QStringLiteral("document"));
        QVERIFY(typePathInFileDialog(rig_.win(), picked));
        QTRY_COMPARE_WITH_TIMEOUT(rig_.toastText(), notice, 10000);
        // The refusal comes before the virus check, so its dialog must not be up.
        QVERIFY(!onTop(QStringLiteral("scanDialog")));
    }

    void aFileThatCannotBeReadSaysSo() {
        // A document whose reading fails: the process's own memory file, which
        // cannot be read from its start (even by root).
        const QString picked = dir_.filePath(QStringLiteral("memory.pdf"));
        // The link's name ends in .pdf, so the choice passes the check on the kind of file and the
        // notice comes from the failed read.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), picked));
        attachThrough(QStringLiteral("document"));
        QVERIFY(typePathInFileDialog(rig_.win(), picked));
        QTRY_COMPARE_WITH_TIMEOUT(rig_.toastText(), kFileUnreadable, 10000);
    }

    void aPhotoWithACaptionFromTheAttachSheet() {
        road::Road &r = *rig_.road;
        // Two dots in the name: only the last ending is replaced when the photo is sent, so Bela
        // gets "holiday.final.jpg".
        QVERIFY(writeFile(home(QStringLiteral("Pictures/holiday.final.PNG")), picture({1200, 900}, "PNG")));
        // Text typed in the composer becomes the caption.
        QVERIFY(composerReady());
        typeInto(rig_.win(), shown(rig_.page(), QStringLiteral("composerField")), QStringLiteral("  the view "));
        click(rig_.win(), shown(rig_.page(), QStringLiteral("attachButton")));
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = onTop(QStringLiteral("attachSheet"))) != nullptr, 10000);
        // Slid in: its bottom edge inside the window.
        QTRY_VERIFY(sheet->mapToScene(QPointF(0, sheet->height())).y() <= rig_.win()->height());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_attach_sheet")));
        click(rig_.win(), shown(sheet, QStringLiteral("attach_gallery")));
        // The picker opens in Pictures and lists the picture whatever the case of its ending.
        QVERIFY(waitFileDialog(rig_.win()));
        QCOMPARE(fileDialogTitle(rig_.win()), QStringLiteral("Choose a photo"));
        QVERIFY(fileDialogRow(rig_.win(), QStringLiteral("holiday.final.PNG")));
        // Still true on the send page below: one picking lasts from the opening of the dialog
        // until that page has closed.
        QVERIFY(media()->picking());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_photo_dialog")));
        QVERIFY(pickInFileDialog(rig_.win(), QStringLiteral("holiday.final.PNG")));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = onTop(QStringLiteral("photoSendScreen"))) != nullptr, 15000);
        QVERIFY(media()->picking());
        QQuickItem *field = shown(page, QStringLiteral("captionField"));
        // The composer's "  the view " arrives without its outer spaces and with a capital letter.
        QCOMPARE(textOf(field), QStringLiteral("The view"));
        // Typing replaces it; each sentence starts with a capital letter.
        typeInto(rig_.win(), field, QStringLiteral("from the hill. what a view"));
        QCOMPARE(textOf(field), QStringLiteral("From the hill. What a view"));
        // Status 1 is Ready in Qt Quick's Image: the picture is decoded before the screenshot is
        // taken.
        QTRY_VERIFY(shown(page, QStringLiteral("photoSendImage"))->property("status").toInt() == 1);
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_photo_send")));
        click(rig_.win(), shown(page, QStringLiteral("photoSendButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!onTop(QStringLiteral("photoSendScreen")), 10000);
        QTRY_VERIFY(!media()->picking());
        const auto got = arrived(r.b1.get(), QStringLiteral("photo"), QStringLiteral("holiday.final.jpg"));
        QVERIFY(got);
        QCOMPARE(got->text(), QStringLiteral("From the hill. What a view"));
    }

    void closingThePhotoPageSendsNothing() {
        road::Road &r = *rig_.road;
        // A name that is nothing but an ending. It starts with a dot, which makes it a hidden
        // file, so the path is typed in and no row is picked.
        QVERIFY(writeFile(home(QStringLiteral("Pictures/.png")), picture({900, 900}, "PNG")));
        const int before = r.b1->msgs() ? int(r.b1->msgs()->size()) : 0;
        // The composer's photo button goes straight to the picker.
        QVERIFY(composerReady());
        click(rig_.win(), shown(rig_.page(), QStringLiteral("photoButton")));
        QVERIFY(typePathInFileDialog(rig_.win(), home(QStringLiteral("Pictures/.png"))));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = onTop(QStringLiteral("photoSendScreen"))) != nullptr, 15000);
        click(rig_.win(), shown(page, QStringLiteral("photoSendClose")));
        QTRY_VERIFY(!onTop(QStringLiteral("photoSendScreen")));
        QTRY_VERIFY(!media()->picking());
        // Time for a message to arrive, as in the virus test, before the count is compared.
        QTest::qWait(300);
        QCOMPARE(r.b1->msgs() ? int(r.b1->msgs()->size()) : 0, before);
    }

    // A picture file far beyond any photo is refused by its size, unread.
    void aHugePictureFileIsRefusedUnread() {
        const QString huge = home(QStringLiteral("Pictures/panorama.jpg"));
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 6 × 2^30 is 6442450944 bytes. The cast comes before the shift because the result does
        // not fit in 32 bits.
        QVERIFY(f.resize(qint64(6) << 30)); // sparse: takes no room on the disk
        f.close();
        QVERIFY(composerReady());
        click(rig_.win(), shown(rig_.page(), QStringLiteral("photoButton")));
        QVERIFY(pickInFileDialog(rig_.win(), QStringLiteral("panorama.jpg")));
        QTRY_COMPARE_WITH_TIMEOUT(rig_.toastText(), QStringLiteral("That photo is too big. Please choose another photo."), 5000);
        QTRY_VERIFY(!media()->picking());
        QVERIFY(!onTop(QStringLiteral("photoSendScreen")));
        // The home folder is shared by the whole run, so the file is taken away before other tests
        // list Pictures.
        QFile::remove(huge);
    }

    void escapeInThePickerFreesTheButtons() {
        QVERIFY(composerReady());
        QQuickItem *photo = shown(rig_.page(), QStringLiteral("photoButton"));
        click(rig_.win(), photo);
        QVERIFY(waitFileDialog(rig_.win()));
        QVERIFY(media()->picking());
        // While the picker is open the photo button is disabled, so a second picker cannot be
        // started from it.
        QVERIFY(!photo->isEnabled());
        QVERIFY(escapeFileDialog(rig_.win()));
        QTRY_VERIFY(!media()->picking());
        QTRY_VERIFY(photo->isEnabled());
        QVERIFY(shown(rig_.page(), QStringLiteral("attachButton"))->isEnabled());
        // Closing the picker is a choice and not an error, so no notice appears.
        QVERIFY(rig_.toastText().isEmpty());
    }

    void aSwipedBubbleBecomesTheReplyTarget() {
        road::Road &r = *rig_.road;
        QVERIFY(!r.b1->store->sendText(QStringLiteral("Swipe me to answer")));
        std::optional<Msg> got;
        road::eventually([&] { got = newest(r.a1.get(), QStringLiteral("text")); return got.has_value(); }, 15000);
        QVERIFY(got);
        QQuickItem *row = rowOf(*got);
        QQuickItem *bubble = shown(row, QStringLiteral("bubble"));
        QQuickItem *swipe = shown(row, QStringLiteral("swipeToReply"));
        QVERIFY(bubble && swipe);
        // A point 20 pixels in from the bubble's left edge, halfway down, in window coordinates.
        // Every press and move below is counted from it.
        const QPoint start = bubble->mapToScene(QPointF(20, bubble->height() / 2)).toPoint();
        // 40 pixels: the bubble follows, nothing happens, it glides back.
        QTest::mousePress(rig_.win(), Qt::LeftButton, {}, start);
        // Moves in steps of 5, as a finger would. 55 is still short of the 56 named below and 60
        // is past it, so "fired" is set by the last step. It only marks that the threshold was
        // crossed; the reply is decided on release.
        for (int dx = 5; dx <= 60; dx += 5) QTest::mouseMove(rig_.win(), start + QPoint(dx, 0), 10);
        QVERIFY(swipe->property("fired").toBool());
        QVERIFY(screenshot(rig_.win(), QStringLiteral("media_swipe")));
        // Back to 40 before letting go: no reply.
        for (int dx = 55; dx >= 40; dx -= 5) QTest::mouseMove(rig_.win(), start + QPoint(dx, 0), 10);
        // Let go at 40, under the threshold, so the earlier crossing does not count.
        QTest::mouseRelease(rig_.win(), Qt::LeftButton, {}, start + QPoint(40, 0));
        QTRY_COMPARE(swipe->property("offset").toReal(), 0.0);
        QVERIFY(!r.a1->store->view->replyTo);
        // Past 56 to the left, even beyond 72: the bubble holds at 72 and the message is the reply target.
        QTest::mousePress(rig_.win(), Qt::LeftButton, {}, start + QPoint(100, 0));
        for (int dx = 5; dx <= 120; dx += 5) QTest::mouseMove(rig_.win(), start + QPoint(100 - dx, 0), 10);
        // Read before the button is released, because the bubble then glides back to 0. The
        // pointer has gone 120 to the left, but the offset stops at -72.
        QCOMPARE(swipe->property("offset").toReal(), -72.0);
        QTest::mouseRelease(rig_.win(), Qt::LeftButton, {}, start + QPoint(-20, 0));
        QTRY_VERIFY(r.a1->store->view->replyTo.has_value());
        QCOMPARE(r.a1->store->view->replyTo->id, got->id);
        QTRY_COMPARE(swipe->property("offset").toReal(), 0.0);
    }
};

QTEST_MAIN(MediaScreen)
#include "test_screen_media.moc"
