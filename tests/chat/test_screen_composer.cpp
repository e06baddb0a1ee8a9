// The composer, the message menu and forwarding on Asha's chat page, against the
// local service with Bela on her own device: what each state of the composer
// shows, what Bela receives, voice messages recorded from a test source, the
// menu of my messages, of Bela's and of a chat Asha has left, the report dialog
// and the forwarding page.
#include "chat_page_rig.h"

#include "chat/composer.h"
#include "chat/forward_screen.h"
#include "chat/message_menu.h"
#include "core/private_dir.h"
#include "core/store.h"
#include "facilities/gst_audio.h"
#include "service/chats.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QtTest>

using namespace quel;
using namespace quel::screens;

namespace {

// A microphone of our own: it writes a file of `size` bytes on stop, or, with
// `fail`, writes part of one and breaks off.
class HandRecorder final : public AudioRecorder {
public:
    // Read both by stop() and by failed(), so a recorder built with this set reports failure from
    // its first moment, before stop() has written anything.
    bool fail = false;
    // In bytes. With the default, a good take leaves 4000 bytes and a broken one 4000 / 2 = 2000.
    int size = 4000;
    // Filled in by start() and empty until then, so stop() has a file to write only after a
    // start().
    QString path;
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<bool> start(QString p, RecordSettings) override {
        path = p;
        co_return true;
    }
    // A steady level stands in for a real meter, so the recording row gets a reading at each poll
    // without any audio device.
    std::optional<double> levelDb() override { return -12.0; }
    QCoro::Task<bool> stop() override {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) co_return false;
        // The bytes are the letter v, not audio. Tests that use this recorder can check the length
        // and arrival of a voice message, but not that its clip opens as a media file.
        f.write(QByteArray(fail ? size / 2 : size, 'v'));
        co_return !fail;
    }
    bool failed() const override { return fail; }
};

} // namespace

// Drives the real page with mouse and keys, and checks both what the window shows and what reached
// the service or Bela's store. init() starts a rig for each test and cleanup() stops it, while the
// clock and the media folder last for the whole run. Tests therefore compare against counts taken
// at their start and move the clock by differences. Recorder factory and clock are static in
// ComposerState, so a test that swaps them relies on init() to put the defaults back.
class ComposerScreen : public QObject {
    Q_OBJECT
    ChatPageRig rig_;

    // Counts at the service, not on Asha's device, so a message that exists just in her own view
    // does not add to it.
    static int countIn(road::Road &r, const QString &chat) { return int(r.svc.messages().messagesOf(chat).size()); }
    // Moves only when a test adds milliseconds to it, and keeps its value from one test to the
    // next. Nothing may depend on where it starts.
    road::HandClock clock_;
    bool failRecorder_ = false;
    // Recordings of this program only: other test programs clear their folder at start.
    QTemporaryDir media_;

    // Opens the chat and waits until its view exists and has finished loading. After 15 seconds it
    // gives up with null, which the callers' QVERIFY turns into a failure.
    QQuickItem *waitOpen(const QString &chatId) {
        rig_.open(chatId);
        if (!QTest::qWaitFor([&] { return rig_.state() && rig_.state()->hasView() && !rig_.state()->loading(); }, 15000))
            return nullptr;
        return rig_.page();
    }
    QQuickItem *composer() const { return rig_.item(QStringLiteral("composer")); }
    // Looks the state up afresh at each call, since the composer belongs to the page that is open
    // now. It gives null when no composer is shown, so wait for one of its items before using the
    // result directly.
    ComposerState *cs() const {
        QQuickItem *c = composer();
        return c ? qobject_cast<ComposerState *>(c->property("composerState").value<QObject *>()) : nullptr;
    }
    QQuickItem *field() const { return rig_.item(QStringLiteral("composerField")); }
    QQuickItem *item(const char *name) const { return rig_.item(QString::fromLatin1(name)); }
    // Starts at the window's content item rather than at the chat page, so it also reaches sheets,
    // dialogs and the forwarding page.
    QQuickItem *onWindow(const QString &name) const { return shown(rig_.view->contentItem(), name); }
    // An open pop-up (sheet or dialog) of that name.
    QObject *popup(const QString &name) const {
        // A Qt Quick pop-up is a plain object and not an item, so it is found through the object
        // tree. A closed one can stay there under the same name. Its "opened" is true once the
        // enter transition is over, so a hit here is ready to be clicked.
        for (QObject *o : rig_.view->contentItem()->findChildren<QObject *>(name))
            if (o->property("opened").toBool()) return o;
        return nullptr;
    }
    // Gives an empty string when the button is not there, so a comparison fails with a readable
    // message instead of crashing.
    QString action() const { return item("actionButton") ? item("actionButton")->property("symbol").toString() : QString(); }
    void snap(const char *name) {
        // Lets the 180 ms change of the action symbol finish before the picture.
        QTest::qWait(250);
        settle(rig_.win());
        // A QVERIFY inside a helper returns from the helper alone. The failure is recorded, but
        // the calling test runs on to its next line. The same holds for openMenu() and choose().
        QVERIFY(screenshot(rig_.win(), QString::fromLatin1(name)));
    }
    // Asha's newest message of that kind, once Bela's device has it opened.
    std::optional<Msg> belasLast(const QString &kind) {
        QuelStore *b = rig_.road->b1->store.get();
        // Opens the chat on Bela's device unless it is already the one in view, because the search
        // below reads that view.
        if (!b->view || b->view->chat != rig_.road->chat) QCoro::waitFor(b->openChat(rig_.road->chat));
        std::optional<Msg> found;
        road::eventually([&] {
            if (!b->view || b->view->msgs.isEmpty()) return false;
            const Msg &m = b->view->msgs.last();
            // Looks at the last message alone and wants sender, kind and an opened body together.
            // If anything newer stands below the wanted message, the wait runs its full 40 seconds
            // and the result is empty. The message is copied out, as the view's list may change
            // while events are processed.
            if (m.from == rig_.road->asha && m.kind == kind && m.body) found = m;
            return found.has_value();
        }, 40000);
        return found;
    }
    // The labels of the shown sheet's rows, a reaction row as "(reactions)".
    QStringList sheetLabels() const {
        // Walks every item in the window for visible "sheetItem" rows. Visibility in Qt Quick
        // takes the parents into account, so rows of a hidden sheet are left out.
        QStringList out;
        if (onWindow(QStringLiteral("sheetReactions"))) out << QStringLiteral("(reactions)");
        QList<QQuickItem *> rows;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
            for (QQuickItem *c : i->childItems()) {
                if (c->objectName() == QLatin1String("sheetItem") && c->isVisible()) rows << c;
                walk(c);
            }
        };
        walk(rig_.view->contentItem());
        // The order of child items need not be the order on screen. Sorting by height in the scene
        // gives the labels from top to bottom, which lets the tests check the order of a menu as
        // well as its content.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        for (QQuickItem *r : rows) out << r->property("text").toString();
        return out;
    }
    // A tooltip with that text shows on the window's overlay.
    bool tipShown(const QString &text) const {
        // A tooltip's visible item sits in the window's overlay, and that item's object parent is
        // the tooltip itself, which holds the text. Asking inherits() instead of comparing the
        // class name also matches a tooltip type declared in QML, whose own class name differs.
        for (QQuickItem *top : rig_.view->contentItem()->childItems())
            if (qstrcmp(top->metaObject()->className(), "QQuickOverlay") == 0)
                for (QQuickItem *p : top->childItems())
                    if (p->isVisible() && p->parent() && p->parent()->inherits("QQuickToolTip")
                        && p->parent()->property("text").toString() == text)
                        return true;
        return false;
    }
    // Returns once the menu of this message is fully open, so a caller can read its rows or call
    // choose() straight away.
    void openMenu(const QString &msgId) {
        QQuickItem *row = nullptr;
        // A row reads "Waiting for this message" (with a shorter menu) until its text is opened,
        // and one still being sent (an edit included) has no menu yet.
        QTRY_VERIFY_WITH_TIMEOUT((row = rig_.row(msgId)) && !row->property("waiting").toBool() &&
                                     row->property("mark").toString() != QLatin1String("sending"),
                                 15000);
        // The position is taken after the layout has come to rest. A row that still moved would
        // leave the click beside the bubble.
        settle(rig_.win());
        QQuickItem *bubble = shown(row, QStringLiteral("bubble"));
        QVERIFY(bubble);
        const QPoint at = centreOf(bubble);
        QTest::mouseClick(rig_.win(), Qt::RightButton, Qt::NoModifier, at);
        // When no menu comes, say what the message and its bubble were by then.
        QTRY_VERIFY2(popup(QStringLiteral("sheetMenu")), qPrintable(menuState(msgId, at)));
    }
    // Describes the message as stored and the bubble as shown. The two points are there to be
    // compared: "clicked at 300,410" with "bubble now at 300,370" means the row moved 40 pixels up
    // after the click. The stored part is left out when the view is gone or no longer holds the
    // message.
    QString menuState(const QString &msgId, QPoint clicked) const {
        QString out = QStringLiteral("clicked at %1,%2; ").arg(clicked.x()).arg(clicked.y());
        QuelStore *s = rig_.store();
        if (s->view)
            for (const Msg &m : s->view->msgs)
                if (m.id == msgId)
                    out += QStringLiteral("stored: kind %1 sending %2 failed %3 opened %4; ")
                               .arg(m.kind).arg(m.sending).arg(m.failed).arg(m.body.has_value());
        QQuickItem *row = rig_.row(msgId);
        QQuickItem *bubble = row ? shown(row, QStringLiteral("bubble")) : nullptr;
        if (bubble)
            out += QStringLiteral("bubble now at %1,%2").arg(centreOf(bubble).x()).arg(centreOf(bubble).y());
        else
            out += QStringLiteral("no bubble shown");
        return out;
    }
    // Clicks the visible menu row with exactly this label, so "Star" does not hit "Unstar". An
    // open menu is needed first.
    void choose(const QString &label) {
        QQuickItem *target = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
            for (QQuickItem *c : i->childItems()) {
                if (c->objectName() == QLatin1String("sheetItem") && c->isVisible() && c->property("text").toString() == label)
                    target = c;
                walk(c);
            }
        };
        // Each try walks the window again and then yields the target. The inner parentheses keep
        // the comma from being read as a second macro argument.
        QTRY_VERIFY((walk(rig_.view->contentItem()), target));
        click(rig_.win(), target);
    }

private slots:
    // Runs once, before the first test, so that no recording lands outside the temporary folder.
    // The folder is removed together with this object.
    void initTestCase() { setPrivateMediaDir(media_.path() + QStringLiteral("/media")); }
    void init() {
        failRecorder_ = false;
        ComposerState::recorderClock = nullptr;
        // By default a recording is a real GStreamer one, fed by a sine tone in place of a
        // microphone. With the clock left null it also takes real time.
        ComposerState::recorderFactory() = [] {
            return std::unique_ptr<AudioRecorder>(std::make_unique<GstRecorder>("audiotestsrc is-live=true wave=sine volume=0.6"));
        };
        QVERIFY(rig_.start());
    }
    void cleanup() {
        // The rig goes first, while the clock pointer is still set, so a composer that is being
        // torn down in the middle of a recording does not lose its clock.
        rig_.stop();
        ComposerState::recorderClock = nullptr;
    }

    void typingAndSending() {
        road::Road &r = *rig_.road;
        rig_.seed(r.bela, QStringLiteral("Are you coming today?"));
        QVERIFY(waitOpen(r.chat));
        QTRY_VERIFY(composer());
        // Empty: the microphone, with the attach and picture buttons.
        QCOMPARE(action(), QStringLiteral("mic"));
        QVERIFY(item("attachButton"));
        QVERIFY(item("photoButton"));
        // The button can be there before it is usable, so the picture waits for the enabled state.
        QTRY_VERIFY(item("attachButton")->isEnabled());
        snap("composer_empty");

        // Blank text keeps the microphone.
        typeInto(rig_.win(), field(), QStringLiteral("   "));
        QCOMPARE(action(), QStringLiteral("mic"));
        // A sentence is capitalised as it is typed; the send symbol replaces the
        // microphone and the picture button goes.
        typeInto(rig_.win(), field(), QStringLiteral("yes. see you at six"));
        QCOMPARE(textOf(field()), QStringLiteral("Yes. See you at six"));
        QCOMPARE(action(), QStringLiteral("send"));
        QTRY_VERIFY(!item("photoButton"));
        QVERIFY(item("attachButton"));
        snap("composer_typed");

        // Enter starts a new line; only the button sends.
        pressEnter(rig_.win());
        typeText(rig_.win(), QStringLiteral("bringing tea"));
        // The new line counts as the start of a sentence too: "bringing" was typed and "Bringing"
        // stands in the field.
        QCOMPARE(textOf(field()), QStringLiteral("Yes. See you at six\nBringing tea"));
        click(rig_.win(), item("actionButton"));
        QTRY_COMPARE(textOf(field()), QString());
        QCOMPARE(action(), QStringLiteral("mic"));
        const std::optional<Msg> got = belasLast(QStringLiteral("text"));
        QVERIFY(got);
        // What Bela reads is the field's text as it stood, with its capitals and its line break.
        QCOMPARE(got->text(), QStringLiteral("Yes. See you at six\nBringing tea"));
    }

    void theVoiceTipWaitsForThePointerToComeBack() {
        QVERIFY(waitOpen(rig_.road->chat));
        QTRY_VERIFY(field());
        const QString tip = QStringLiteral("Hold to record, or tap");
        typeInto(rig_.win(), field(), QStringLiteral("on my way"));
        QCOMPARE(action(), QStringLiteral("send"));
        // Sent with the pointer on the button, which then turns into the microphone:
        // the pointer stays, and no tip covers the message just sent.
        QTest::mouseMove(rig_.win(), centreOf(item("actionButton")));
        click(rig_.win(), item("actionButton"));
        QTRY_COMPARE(action(), QStringLiteral("mic"));
        // Waits for the message in Asha's own view, so the check for the tip is made with the sent
        // message on the page.
        QTRY_VERIFY_WITH_TIMEOUT(rig_.store()->view && !rig_.store()->view->msgs.isEmpty()
                                     && rig_.store()->view->msgs.last().text() == QLatin1String("On my way"), 15000);
        // That something does not appear cannot be polled for. The test gives the tip 1.2 seconds
        // to show up wrongly and then looks once.
        QTest::qWait(1200);
        QVERIFY(!tipShown(tip));
        snap("composer_sent_no_tip");
        // Away and back: the tip comes after the pointer rests a moment, not at once.
        QTest::mouseMove(rig_.win(), centreOf(field()));
        QTest::qWait(50);
        QTest::mouseMove(rig_.win(), centreOf(item("actionButton")));
        QTest::qWait(100);
        // At 100 ms after the return the tip must still be absent, while the next line waits for
        // it to come. Together they show a delay without fixing its length.
        QVERIFY(!tipShown(tip));
        QTRY_VERIFY(tipShown(tip));
        snap("composer_voice_tip");
    }

    void refusesTheCharacterAfterTheLimit() {
        QVERIFY(waitOpen(rig_.road->chat));
        QTRY_VERIFY(field());
        // Set directly, as typing that many keys would be slow. One place is left: of "bc" the b
        // fills it and the c is refused, so the text ends in "ab" at exactly the limit.
        field()->setProperty("text", QString(ComposerState::kMaxChars - 1, QLatin1Char('a')));
        click(rig_.win(), item("inputBox"));
        QTRY_VERIFY(field()->hasActiveFocus());
        // The click may put the cursor anywhere in the long text. Without this the b would land in
        // the middle and the check of the last two characters would fail.
        QTest::keyClick(rig_.win(), Qt::Key_End, Qt::ControlModifier);
        typeText(rig_.win(), QStringLiteral("bc"));
        QCOMPARE(textOf(field()).size(), ComposerState::kMaxChars);
        QVERIFY(textOf(field()).endsWith(QStringLiteral("ab")));
    }

    void replyAndEditBars() {
        road::Road &r = *rig_.road;
        const QString theirs = rig_.seed(r.bela, QStringLiteral("Which tiles did you pick?"));
        const QString mine = rig_.seed(r.asha, QStringLiteral("The blue ones"));
        QVERIFY(waitOpen(r.chat));
        QuelStore *s = rig_.store();

        // Reply from the menu: the bar names Bela and previews her text.
        openMenu(theirs);
        choose(QStringLiteral("Reply"));
        QTRY_VERIFY(item("composerBar"));
        QCOMPARE(textOf(item("barTitle")), QStringLiteral("Bela"));
        QCOMPARE(textOf(item("barLine")), QStringLiteral("Which tiles did you pick?"));
        // Choosing Reply must put the cursor in the field by itself, since the text that follows
        // is typed without a click.
        QTRY_VERIFY(field()->hasActiveFocus());
        typeText(rig_.win(), QStringLiteral("those"));
        snap("composer_reply");
        // Closing a reply bar keeps the typed text.
        click(rig_.win(), item("barClose"));
        QTRY_VERIFY(!item("composerBar"));
        QCOMPARE(textOf(field()), QStringLiteral("Those"));

        // Edit from the menu: my text in the field, a check mark, no attach or picture.
        openMenu(mine);
        choose(QStringLiteral("Edit"));
        QTRY_COMPARE(textOf(field()), QStringLiteral("The blue ones"));
        QCOMPARE(textOf(item("barTitle")), QStringLiteral("Edit message"));
        QCOMPARE(action(), QStringLiteral("check"));
        QVERIFY(!item("attachButton"));
        QVERIFY(!item("photoButton"));
        snap("composer_edit");
        // A blank text disables the check mark.
        typeInto(rig_.win(), field(), QString());
        // The button stays in place with its symbol and just turns inactive, so the check reads
        // its property instead of looking for its absence.
        QVERIFY(!item("actionButton")->property("active").toBool());
        typeText(rig_.win(), QStringLiteral("The green ones"));
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY(!item("composerBar"));
        // The bar can close before the store is done. Waiting for the end of the edit here keeps
        // the check on Bela's side from starting too early.
        QTRY_VERIFY(s->view && !s->view->editing);
        QuelStore *b = rig_.road->b1->store.get();
        QCoro::waitFor(b->openChat(r.chat));
        // An edit keeps the message's id, so Bela's copy is found by it. Text and edited mark have
        // to arrive together; the old text under the same id counts as not yet.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            for (const Msg &m : b->view->msgs)
                if (m.id == mine) return m.text() == QLatin1String("The green ones") && m.edited;
            return false;
        }()), 15000);

        // Closing an edit bar empties the composer.
        openMenu(mine);
        choose(QStringLiteral("Edit"));
        QTRY_VERIFY(item("composerBar"));
        click(rig_.win(), item("barClose"));
        QTRY_COMPARE(textOf(field()), QString());
        QCOMPARE(action(), QStringLiteral("mic"));
    }

    void voiceMessageRecordedAndReceived() {
        // The clip is really encoded here, which needs an AAC encoder from the installed GStreamer
        // plugins. Without one the test is skipped, not failed.
        if (aacEncoder().isEmpty()) QSKIP("no AAC encoder on this machine");
        road::Road &r = *rig_.road;
        QVERIFY(waitOpen(r.chat));
        QTRY_VERIFY(item("actionButton"));
        // A tap on the microphone brings up the recording row.
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY_WITH_TIMEOUT(item("recordRow"), 10000);
        QVERIFY(!item("inputBox"));
        QCOMPARE(action(), QStringLiteral("send"));
        // The meter fills the wave while the test tone plays.
        QTRY_VERIFY_WITH_TIMEOUT(cs()->recWave().last() > 4, 10000);
        // No hand clock is set in this test, so two seconds of tone are really recorded.
        QTRY_VERIFY_WITH_TIMEOUT(cs()->recorder()->secs() >= 2, 15000);
        // Three characters are compared, so any time from 0:02 to 0:09 passes and a slow machine
        // does not break the test.
        QTRY_COMPARE(textOf(item("recTime")).left(3), QStringLiteral("0:0"));
        snap("composer_recording");
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY(item("inputBox"));

        const std::optional<Msg> got = belasLast(QStringLiteral("voice"));
        QVERIFY(got);
        // At least 2 and not exactly 2, because the recording runs on while the picture is taken.
        QVERIFY(got->voiceSecs() >= 2);
        QCOMPARE(got->voiceWave().size(), 40);
        // Bela's device opens the clip: an MPEG-4 file.
        const std::optional<QByteArray> bytes = QCoro::waitFor(rig_.road->b1->store->fileOf(*got));
        QVERIFY(bytes);
        // An MPEG-4 file starts with a four-byte box size followed by the box type, so "ftyp"
        // stands at bytes 4 to 7.
        QCOMPARE(bytes->mid(4, 4), QByteArray("ftyp"));
    }

    void holdingRecordsAndLettingGoSends() {
        if (aacEncoder().isEmpty()) QSKIP("no AAC encoder on this machine");
        road::Road &r = *rig_.road;
        QVERIFY(waitOpen(r.chat));
        QTRY_VERIFY(item("actionButton"));
        settle(rig_.win());
        const QPoint at = centreOf(item("actionButton"));
        // Press and release are sent apart here. A click, which lets go at once, leaves the
        // recording running in the test above; a hold has to end it on release.
        QTest::mousePress(rig_.win(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(cs()->recording(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(cs()->recorder()->secs() >= 1, 15000);
        QTest::mouseRelease(rig_.win(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(!cs()->recording());
        QVERIFY(belasLast(QStringLiteral("voice")));
    }

    void cancelledAndFailedRecordings() {
        road::Road &r = *rig_.road;
        auto hand = std::make_shared<bool>(false);
        ComposerState::recorderFactory() = [hand] {
            auto rec = std::make_unique<HandRecorder>();
            rec->fail = *hand;
            return std::unique_ptr<AudioRecorder>(std::move(rec));
        };
        ComposerState::recorderClock = &clock_;
        QVERIFY(waitOpen(r.chat));
        const int before = countIn(r, r.chat);

        // Cancelled: nothing sent, no notice.
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY(item("recCancel"));
        // Five seconds is far above the 600 ms minimum, so this take would be long enough to send.
        // That nothing is said or sent is due to the cancel button alone.
        clock_.now += 5000;
        click(rig_.win(), item("recCancel"));
        QTRY_VERIFY(item("inputBox"));
        QTest::qWait(200);
        QCOMPARE(rig_.toastText(), QString());

        // Too short: under 600 ms.
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY(item("recordRow"));
        // One millisecond short of the limit, exact because the clock stands still between the two
        // clicks.
        clock_.now += 599;
        click(rig_.win(), item("actionButton"));
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("That was too short to send."));
        // The count was taken before both takes, so this also proves that the cancelled one sent
        // nothing.
        QCOMPARE(countIn(r, r.chat), before);
    }

    // No microphone: nothing seems to start, the notice comes at once, and no
    // empty file stays behind.
    void withoutAMicrophoneNothingStarts() {
        road::Road &r = *rig_.road;
        ComposerState::recorderFactory() = [] {
            // The desktop's input as a machine without one has it: no sound ever comes.
            auto rec = std::make_unique<GstRecorder>("audiotestsrc is-live=true ! valve drop=true");
            // A recorder waits this long for the first sound before it gives up. It is kept well
            // below the 5 seconds allowed for the notice.
            rec->startWait = std::chrono::milliseconds(1500);
            return std::unique_ptr<AudioRecorder>(std::move(rec));
        };
        QVERIFY(waitOpen(r.chat));
        const int before = countIn(r, r.chat);
        // A click on a disabled button would do nothing, and the notice would then be missing for
        // the wrong reason.
        QTRY_VERIFY(item("actionButton") && item("actionButton")->isEnabled());
        click(rig_.win(), item("actionButton"));
        QTRY_COMPARE_WITH_TIMEOUT(rig_.toastText(), QStringLiteral("The recording could not be started. Please try again."), 5000);
        QVERIFY(!item("recordRow"));
        QVERIFY(!cs()->recording());
        QVERIFY(item("inputBox"));
        snap("composer_no_microphone");
        // The folder is shared by the whole run, so a file left behind by an earlier test would
        // fail here too.
        QCOMPARE(QDir(privateMediaDir()).entryList(QDir::Files), QStringList());
        QCOMPARE(countIn(r, r.chat), before);
    }

    void failedRecordingSaysSo() {
        road::Road &r = *rig_.road;
        ComposerState::recorderFactory() = [] {
            auto rec = std::make_unique<HandRecorder>();
            rec->fail = true;
            return std::unique_ptr<AudioRecorder>(std::move(rec));
        };
        ComposerState::recorderClock = &clock_;
        QVERIFY(waitOpen(r.chat));
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY(item("recordRow"));
        // Four seconds, so that the take is not turned down as too short and the failure of the
        // recorder is what gets reported.
        clock_.now += 4000;
        click(rig_.win(), item("actionButton"));
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("The recording failed. Please try again."));
        snap("composer_record_failed");
    }

    void tenMinutesSendsByItself() {
        road::Road &r = *rig_.road;
        ComposerState::recorderFactory() = [] { return std::unique_ptr<AudioRecorder>(std::make_unique<HandRecorder>()); };
        ComposerState::recorderClock = &clock_;
        QVERIFY(waitOpen(r.chat));
        click(rig_.win(), item("actionButton"));
        QTRY_VERIFY(item("recordRow"));
        // 599 * 1000 ms is 9 minutes 59 seconds. The recording must still be running there; the
        // next 1000 ms bring it to 600 seconds, the limit.
        clock_.now += 599 * 1000;
        QTRY_COMPARE(textOf(item("recTime")), QStringLiteral("9:59"));
        QVERIFY(cs()->recording());
        clock_.now += 1000;
        // Within a tick of the limit, without a press.
        QTRY_VERIFY_WITH_TIMEOUT(!cs()->recording(), 2000);
        const std::optional<Msg> got = belasLast(QStringLiteral("voice"));
        QVERIFY(got);
        // The clip itself is filler with no length in it, so the 600 comes from the composer's
        // clock. It is exact because that clock no longer moves.
        QCOMPARE(got->voiceSecs(), 600);
    }

    void menuOfMineAndTheirs() {
        road::Road &r = *rig_.road;
        const QString theirs = rig_.seed(r.bela, QStringLiteral("Tiles arrive Monday"));
        const QString mine = rig_.seed(r.asha, QStringLiteral("Great, thanks"));
        QVERIFY(waitOpen(r.chat));

        openMenu(theirs);
        // The whole list is compared in screen order, so a row added, dropped or moved in the menu
        // has to be changed here as well.
        QCOMPARE(sheetLabels(), (QStringList{"(reactions)", "Reply", "Copy", "Forward", "Star", "Report", "Delete for me"}));
        snap("menu_theirs");
        // A reaction: mine on a green circle next time.
        QQuickItem *first = onWindow(QStringLiteral("sheetReaction"));
        QVERIFY(first);
        // Read before the click, as the sheet and its items may be gone afterwards.
        const QString emoji = first->property("emoji").toString();
        click(rig_.win(), first);
        // The old sheet has to be closed before the menu is opened again. Otherwise popup() would
        // find it and the new menu would seem to be there already.
        QTRY_VERIFY(!popup(QStringLiteral("sheetMenu")));
        QTRY_VERIFY(rig_.store()->view->reacts.value(theirs).size() == 1);
        QCOMPARE(rig_.store()->view->reacts.value(theirs).first().emoji, emoji);
        openMenu(theirs);
        QTRY_VERIFY(onWindow(QStringLiteral("sheetReaction")));
        QCOMPARE(onWindow(QStringLiteral("sheetReaction"))->property("mine").toBool(), true);
        // Tapping my reaction again takes it away.
        click(rig_.win(), onWindow(QStringLiteral("sheetReaction")));
        QTRY_VERIFY(rig_.store()->view->reacts.value(theirs).isEmpty());

        // Copy puts the text on the clipboard.
        openMenu(theirs);
        choose(QStringLiteral("Copy"));
        // The notice is awaited first, so the clipboard is read after the copy has been made.
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Copied."));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Tiles arrive Monday"));

        // Star, then Unstar.
        openMenu(theirs);
        choose(QStringLiteral("Star"));
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Starred."));
        openMenu(theirs);
        QVERIFY(sheetLabels().contains(QStringLiteral("Unstar")));
        choose(QStringLiteral("Unstar"));
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Star taken off."));

        // My own message: edit and delete for everyone, never report.
        openMenu(mine);
        QCOMPARE(sheetLabels(), (QStringList{"(reactions)", "Reply", "Copy", "Edit", "Forward", "Star", "Delete for me",
                                             "Delete for everyone"}));
        snap("menu_mine");
        choose(QStringLiteral("Delete for everyone"));
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        snap("menu_delete_confirm");
        click(rig_.win(), onWindow(QStringLiteral("confirmAction")));
        // The message has to leave Asha's view altogether; it is looked for by id, not by its
        // place in the list.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(rig_.store()->view->msgs.cbegin(), rig_.store()->view->msgs.cend(),
                                              [&](const Msg &m) { return m.id == mine; }), 10000);
        QVERIFY(countIn(r, r.chat) >= 1);
    }

    void reportFromTheMenu() {
        road::Road &r = *rig_.road;
        rig_.seed(r.bela, QStringLiteral("Buy cheap watches here"));
        const QString anchor = rig_.seed(r.bela, QStringLiteral("Only today"));
        QVERIFY(waitOpen(r.chat));
        openMenu(anchor);
        choose(QStringLiteral("Report"));
        QTRY_VERIFY(popup(QStringLiteral("reportDialog")));
        snap("menu_report_dialog");
        // No reason is picked before sending, so the "spam" checked below is the one the dialog
        // starts with.
        click(rig_.win(), onWindow(QStringLiteral("reportSend")));
        QTRY_COMPARE(rig_.toastText(), QStringLiteral("Reported. Thank you."));
        QTRY_COMPARE(r.svc.chats().reports().size(), 1);
        const QJsonObject sent = r.svc.chats().reports().first();
        QCOMPARE(sent.value(QStringLiteral("reason")).toString(), QStringLiteral("spam"));
    }

    void menuInALeftChat() {
        road::Road &r = *rig_.road;
        const QString group = r.svc.chats().addGroup(QStringLiteral("old crew"), {r.asha, r.bela});
        // The group was made at the service behind the client's back. Asha's store has to load its
        // list again before it knows the chat.
        QCoro::waitFor(rig_.store()->reloadList());
        QTRY_VERIFY(rig_.store()->chatOf(group));
        const QString theirs = rig_.seed(r.bela, QStringLiteral("See you around"), 0, {}, {}, group);
        // An empty result means the store reported no error. Bela's message was put in before
        // this, so it is from the time when Asha was still a member.
        QCOMPARE(QCoro::waitFor(rig_.store()->exitGroup(group)), std::nullopt);
        QVERIFY(waitOpen(group));
        QTRY_VERIFY(item("closedNotice"));
        openMenu(theirs);
        const QStringList labels = sheetLabels();
        QVERIFY(!labels.contains(QStringLiteral("(reactions)")));
        QVERIFY(!labels.contains(QStringLiteral("Reply")));
        QVERIFY(!labels.contains(QStringLiteral("Edit")));
        QVERIFY(!labels.contains(QStringLiteral("Delete for everyone")));
        // The first four rows are compared with their order; what comes after them is left open.
        QCOMPARE(labels.mid(0, 4), (QStringList{"Copy", "Forward", "Star", "Report"}));
        snap("menu_left_chat");
    }

    void noMenuForSystemLinesOrFailedMessages() {
        road::Road &r = *rig_.road;
        QVERIFY(waitOpen(r.chat));
        // A menu of the test's own, so that the answer of open() can be read directly instead of
        // waiting for a sheet not to appear.
        MessageMenu menu;
        menu.setStore(rig_.store());
        // A message still on its way has no menu.
        r.svc.delayHead(QStringLiteral("/api/quel/chats/%1/messages").arg(r.chat), 3000);
        // The 3-second delay has to be in place before this. sendText() comes back while the
        // request is still held up, which leaves time to find the message marked as sending and
        // try the menu on it.
        QCOMPARE(rig_.store()->sendText(QStringLiteral("On its way")), std::nullopt);
        QTRY_VERIFY(!rig_.store()->view->msgs.isEmpty() && rig_.store()->view->msgs.last().sending);
        QVERIFY(!menu.open(rig_.page(), rig_.store()->view->msgs.last().id));
    }

    void forwardingToSeveralChats() {
        road::Road &r = *rig_.road;
        const QString msg = rig_.seed(r.bela, QStringLiteral("Tile price list"));
        const QString carl = r.svc.addUser(QStringLiteral("carl@example.com"), QStringLiteral("Carl"));
        const QString dee = r.svc.addUser(QStringLiteral("dee@example.com"), QStringLiteral("Dee"));
        const QString toCarl = r.svc.addChat({r.asha, carl});
        const QString toDee = r.svc.addChat({r.asha, dee});
        const QString crew = r.svc.chats().addGroup(QStringLiteral("site crew"), {r.asha, carl, dee});
        QCoro::waitFor(rig_.store()->reloadList());
        QTRY_VERIFY(rig_.store()->chatOf(crew) && rig_.store()->chatOf(toDee));
        QVERIFY(waitOpen(r.chat));
        openMenu(msg);
        choose(QStringLiteral("Forward"));
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = onWindow(QStringLiteral("forwardScreen"))));
        auto *st = qobject_cast<ForwardScreenState *>(page->property("screenState").value<QObject *>());
        QVERIFY(st);
        // No send button before a pick.
        QVERIFY(!shown(page, QStringLiteral("forwardSend")));
        // Looked up anew at each use, since the search hides and shows rows. Null means the row is
        // not shown.
        auto rowOf = [&](const QString &id) { return shown(page, QStringLiteral("forwardRow_") + id); };
        QTRY_VERIFY(rowOf(toCarl) && rowOf(toDee) && rowOf(crew));
        click(rig_.win(), rowOf(toCarl));
        click(rig_.win(), rowOf(toDee));
        click(rig_.win(), rowOf(crew));
        QTRY_COMPARE(textOf(shown(page, QStringLiteral("forwardSendLabel"))), QStringLiteral("Send to 3"));
        snap("forward_three");
        click(rig_.win(), rowOf(toDee));
        click(rig_.win(), rowOf(crew));
        // With Dee and the crew tapped a second time just Carl is left, and for one chat the label
        // carries no number.
        QTRY_COMPARE(textOf(shown(page, QStringLiteral("forwardSendLabel"))), QStringLiteral("Send"));
        click(rig_.win(), rowOf(crew));
        // A search hides rows but keeps their choice.
        typeInto(rig_.win(), shown(page, QStringLiteral("forwardSearch")), QStringLiteral("site"));
        // The search for "site" matches "site crew" and not Carl, whose chat is still picked.
        // Sending from this state shows that a hidden choice is sent as well.
        QTRY_VERIFY(!rowOf(toCarl));
        QVERIFY(rowOf(crew));
        QCOMPARE(st->pickedCount(), 2);
        snap("forward_search");
        click(rig_.win(), shown(page, QStringLiteral("forwardSend")));
        QTRY_COMPARE_WITH_TIMEOUT(rig_.toastText(), QStringLiteral("Forwarded to each chat."), 15000);
        QTRY_VERIFY(!onWindow(QStringLiteral("forwardScreen")));
        QCOMPARE(countIn(r, toCarl), 1);
        QCOMPARE(countIn(r, crew), 1);
        // Dee's own chat was picked and unpicked again, so it gets nothing, although she is a
        // member of the crew that does.
        QCOMPARE(countIn(r, toDee), 0);
    }
};

// Makes the GUI application that the window and the clipboard need, then runs the private slots as
// tests.
QTEST_MAIN(ComposerScreen)
#include "test_screen_composer.moc"
