// The notification front against a facility that records: which messages raise a
// notification and what it says, the id rule, the call notice, the clears, taps
// and sign-out.
#include "calls/notify.h"
#include "ui/navigator.h"
#include "core/api.h"
#include "core/key_ring.h"
#include "core/site.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "notify_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace quel;
using namespace std::chrono_literals;
using quel::test::RecordingNotifications;
using quel::test::RootRecorder;

namespace {

Msg message(const QString &chat, const QString &kind, const QString &text) {
    Msg m;
    m.id = QStringLiteral("9");
    m.chat = chat;
    m.from = QStringLiteral("u2");
    m.kind = kind;
    // A null text leaves the body unset, which stands for a message whose body was not opened. An
    // empty but non-null text still gives a body, with "t" set to "", so both cases can be tested
    // apart.
    if (!text.isNull()) m.body = QJsonObject{{QStringLiteral("t"), text}};
    return m;
}

Chat chat(const QString &id, const QString &title, bool muted = false) {
    Chat c;
    c.id = id;
    c.title = title;
    c.muted = muted;
    return c;
}

Settings offline() {
    Settings s;
    s.baseUrl = QStringLiteral("http://127.0.0.1:9");
    s.siteUrl = QStringLiteral("https://brovenhal.example");
    return s;
}

} // namespace

// Runs a Notifier between a real store and two recorders: desk_ keeps what is shown and cancelled,
// root_ keeps the screens pushed by the navigator. Tests feed messages in through
// store_->messageHook and taps through tapped() or desk_->onTap, then read the recorders. The free
// functions for clears and the call notice take no notifier, yet their effects must land in the
// same desk_, so up() or an own init() has to come before them.
class TestNotify : public QObject {
    Q_OBJECT

    MemorySecureStore secure_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<KeyRing> ring_;
    std::unique_ptr<QuelStore> store_;
    std::unique_ptr<RecordingNotifications> desk_;
    std::unique_ptr<Navigator> nav_;
    std::unique_ptr<RootRecorder> root_;
    std::unique_ptr<Notifier> notifier_;
    // The answer the notifier gets when it asks whether the app is in front. The lambda in up()
    // reads it at each call, so a test may change it after the notifier has started.
    bool front_ = true;

    // A started notifier over the recording facility.
    void up() {
        notifier_ = std::make_unique<Notifier>(store_.get(), nav_.get(), desk_.get(), &secure_);
        notifier_->foreground = [this] { return front_; };
        // Shortens the pause between two looks at the store's phase, so a tap that waits in vain
        // is given up after about 20 x 5 ms = 100 ms.
        notifier_->readyStep = 5ms;
        // waitFor runs the event loop until the coroutine ends, so the message hook is in place
        // when up() returns.
        QCoro::waitFor(notifier_->init());
    }

private slots:
    void init() {
        // The test object, and secure_ with it, lives through all tests and rows, so entries left
        // by an earlier one must go here. The other members are simply rebuilt.
        secure_.values.clear();
        api_ = std::make_unique<Api>(&secure_, offline());
        ring_ = std::make_unique<KeyRing>(api_.get(), &secure_);
        store_ = std::make_unique<QuelStore>(api_.get(), ring_.get());
        desk_ = std::make_unique<RecordingNotifications>();
        nav_ = std::make_unique<Navigator>();
        root_ = std::make_unique<RootRecorder>();
        nav_->setRoot(root_.get());
        front_ = true;
    }
    void cleanup() {
        // The notifier goes first because it was given raw pointers to the store, the navigator,
        // the facility and the secure store. The navigator likewise goes before the root it points
        // to.
        notifier_.reset();
        nav_.reset();
        root_.reset();
        store_.reset();
        ring_.reset();
        api_.reset();
        desk_.reset();
    }

    void idOf_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id"); // -1: not an integer, so a hash of the text
        // The rule behind the rows: text that is wholly a decimal or 0x integer within 64 bits is
        // cut to its low 31 bits, so the id is never negative. If the result is 2147483632, the
        // call notice's id, it becomes one less. Other text is hashed, and the hash passes the
        // same last step.
        QTest::newRow("plain") << "42" << qint64(42);
        QTest::newRow("plus") << "+42" << qint64(42);
        QTest::newRow("leading zero") << "042" << qint64(42);
        QTest::newRow("zero") << "0" << qint64(0);
        // In two's complement -1 has every bit set, and its low 31 bits make 2147483647. For -5
        // the result is four less, 2147483643.
        QTest::newRow("minus one") << "-1" << qint64(2147483647);
        QTest::newRow("minus five") << "-5" << qint64(2147483643);
        // This is 2 to the power 31: the single set bit lies just above the 31 that are kept, so 0
        // remains.
        QTest::newRow("low 31 bits") << "2147483648" << qint64(0);
        // The call notice's id is kept for the call notice: the id below it stands in.
        QTest::newRow("call notice's") << "2147483632" << qint64(2147483631);
        // The low 31 bits of -16 are 2147483648 - 16 = 2147483632, the reserved id, hence the step
        // down to 2147483631.
        QTest::newRow("call notice's, negative") << "-16" << qint64(2147483631);
        QTest::newRow("call notice's, hex") << "0x7ffffff0" << qint64(2147483631);
        // 6442450928 is 3 x 2147483648 - 16, so cutting to 31 bits leaves 2147483632 again. The
        // check for the reserved id therefore has to follow the cut, not precede it.
        QTest::newRow("call notice's, above 32 bits") << "6442450928" << qint64(2147483631);
        // A text that is no integer but whose hash lands on the reserved id; it must give way in
        // the same way as a number does.
        QTest::newRow("hash on the call notice's") << "c-ag0vtj5" << qint64(2147483631);
        QTest::newRow("just below") << "2147483631" << qint64(2147483631);
        QTest::newRow("just above") << "2147483633" << qint64(2147483633);
        // 4294967298 would be 2 to the power 32 plus 2; this value is 4294967296 + 42, so the low
        // bits give 42.
        QTest::newRow("above 32 bits") << "4294967338" << qint64(42);
        QTest::newRow("largest") << "9223372036854775807" << qint64(2147483647);
        QTest::newRow("smallest") << "-9223372036854775808" << qint64(0);
        QTest::newRow("hex") << "0x1f" << qint64(31);
        QTest::newRow("hex upper digits") << "0xFF" << qint64(255);
        // -0x11 is -17, and 2147483648 - 17 = 2147483631. The result is reached directly, without
        // the step down from the reserved id.
        QTest::newRow("negative hex") << "-0x11" << qint64(2147483631);
        // Hex may use all 64 bits, even beyond the largest signed value. Here every bit is set, so
        // the result equals that of -1; one more digit, as in "hex too large", sends the text to
        // the hash.
        QTest::newRow("hex, 64 bits") << "0xffffffffffffffff" << qint64(2147483647);
        // One above the largest signed 64-bit value. Decimal text out of range is hashed as text
        // and not wrapped or clamped.
        QTest::newRow("too large") << "9223372036854775808" << qint64(-1);
        QTest::newRow("too small") << "-9223372036854775809" << qint64(-1);
        QTest::newRow("hex too large") << "0x10000000000000000" << qint64(-1);
        // Blanks are not trimmed, so " 42" and "42 " count as text and do not get id 42 through
        // the integer rule.
        QTest::newRow("blank before") << " 42" << qint64(-1);
        QTest::newRow("blank after") << "42 " << qint64(-1);
        QTest::newRow("sign alone") << "-" << qint64(-1);
        QTest::newRow("prefix alone") << "0x" << qint64(-1);
        QTest::newRow("two signs") << "--4" << qint64(-1);
        QTest::newRow("decimal point") << "4.0" << qint64(-1);
        // Digits outside ASCII do not count as an integer, although Unicode classes them as
        // decimal digits.
        QTest::newRow("other digits") << "\u0664\u0662" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("chat id") << "c-7f3a" << qint64(-1);
        QTest::newRow("site") << "site:sweets" << qint64(-1);
    }
    void idOf() {
        QFETCH(QString, text);
        QFETCH(qint64, id);
        const int got = Notifier::idOf(text);
        QVERIFY(got >= 0);
        if (id >= 0) {
            QCOMPARE(qint64(got), id);
        } else {
            // Only the text decides: the same text gives the same id every time.
            QCOMPARE(Notifier::idOf(QString(text.data(), text.size())), got);
            // The longer text is no integer either, so this compares two hashes.
            QVERIFY(got != Notifier::idOf(text + QLatin1Char('!')));
        }
    }

    void idsOfTextsAreTheSameInEveryRun() {
        // Pinned: a notification shown in one run is cleared by id in the next, so no
        // per-process seed may enter the hash.
        QCOMPARE(Notifier::idOf(QStringLiteral("c-7f3a")), 767699475);
        QCOMPARE(Notifier::idOf(QStringLiteral("site:sweets")), 783983728);
    }

    void idsOfTextsStayApart() {
        QSet<int> ids;
        // The set drops duplicates, so a full 1000 means no two of these ids collided. With 31
        // bits collisions are possible in general; the test pins only that similar short texts
        // spread out.
        for (int i = 0; i < 1000; ++i) ids.insert(Notifier::idOf(QStringLiteral("chat-%1").arg(i)));
        QCOMPARE(ids.size(), 1000);
    }

    void whatAMessageRaises_data() {
        // A notification is raised when the chat is in the list, is not muted, and is not both
        // open and in front. Each row that raises nothing breaks just one of these conditions, so
        // it shows that this condition suffices alone.
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text"); // null: no opened body
        QTest::addColumn<QString>("wantTitle"); // null: nothing raised
        QTest::addColumn<QString>("wantBody");
        // The title's first letter is raised to upper case for display: "asha" becomes "Asha". The
        // accented row below shows that this is not limited to ASCII.
        QTest::newRow("text") << true << "asha" << false << false << true << "text" << "hi there" << "Asha" << "hi there";
        // An untitled chat still needs a heading, so a fixed name takes the place of the empty
        // title.
        QTest::newRow("empty title") << true << "" << false << false << true << "text" << "yo" << "Quelmo" << "yo";
        // Text in the body goes before the label for the kind: a photo with a caption shows the
        // caption, and the photo label appears only when there is no text.
        QTest::newRow("caption wins") << true << "team" << false << false << true << "photo" << "look" << "Team" << "look";
        QTest::newRow("photo") << true << "team" << false << false << true << "photo" << QString() << "Team"
                               << "\U0001F4F7 Photo";
        QTest::newRow("voice") << true << "é" << false << false << true << "voice" << QString() << "É"
                               << "\U0001F3A4 Voice message";
        QTest::newRow("video") << true << "x" << false << false << true << "video" << QString() << "X"
                               << "\U0001F3AC Video";
        // This kind has no label of its own here and falls back to the general wording, as does a
        // text message without an opened body.
        QTest::newRow("file") << true << "x" << false << false << true << "file" << QString() << "X" << "New message";
        QTest::newRow("body not opened") << true << "x" << false << false << true << "text" << QString() << "X"
                                         << "New message";
        // Empty text counts as no text, so the notification never has an empty body here.
        QTest::newRow("empty text") << true << "x" << false << false << true << "text" << "" << "X" << "New message";
        // Title and body reach the facility unescaped, with tags and ampersand unchanged.
        QTest::newRow("markup as it is") << true << "<b>x</b>" << false << false << true << "text" << "a <i>&</i>"
                                         << "<b>x</b>" << "a <i>&</i>";
        // Neither open nor in front, so muting is the only thing that can hold this one back.
        QTest::newRow("muted") << true << "x" << true << false << false << "text" << "a" << QString() << QString();
        QTest::newRow("open, in front") << true << "x" << false << true << true << "text" << "a" << QString()
                                        << QString();
        // An open chat stays quiet only while the app is in front; behind other windows the user
        // would not see the message arrive.
        QTest::newRow("open, behind") << true << "x" << false << true << false << "text" << "a" << "X" << "a";
        QTest::newRow("other open, in front") << true << "x" << false << false << true << "text" << "a" << "X"
                                              << "a";
        QTest::newRow("not in the list") << false << "x" << false << false << false << "text" << "a" << QString()
                                         << QString();
    }
    void whatAMessageRaises() {
        QFETCH(bool, listed);
        QFETCH(QString, title);
        QFETCH(bool, muted);
        QFETCH(bool, open);
        QFETCH(bool, inFront);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, wantTitle);
        QFETCH(QString, wantBody);
        up();
        front_ = inFront;
        // Another chat is always listed, so the "not in the list" row tests a failed lookup and
        // not an empty list.
        store_->chats = {chat(QStringLiteral("c0"), QStringLiteral("other"))};
        if (listed) store_->chats << chat(QStringLiteral("c7"), title, muted);
        // When c7 is not open the view still holds c0, so the open check has to compare chat ids
        // and not merely ask whether a view exists.
        store_->view = ChatView{open ? QStringLiteral("c7") : QStringLiteral("c0")};
        QVERIFY(bool(store_->messageHook));
        store_->messageHook(message(QStringLiteral("c7"), kind, text));
        // Null, unlike empty, marks the rows where nothing may be raised. The hook works
        // synchronously, so the recorder can be read at once without running the event loop.
        if (wantTitle.isNull()) {
            QVERIFY(desk_->shown.isEmpty());
            return;
        }
        QCOMPARE(desk_->shown.size(), 1);
        // The id comes from the chat and not from the message, which is what lets a later clear
        // find the notification by chat id alone.
        QCOMPARE(desk_->shown[0].id, Notifier::idOf(QStringLiteral("c7")));
        QCOMPARE(desk_->shown[0].title, wantTitle);
        QCOMPARE(desk_->shown[0].body, wantBody);
        QCOMPARE(desk_->shown[0].payload, QStringLiteral("c7"));
    }

    void messagesOfOneChatShareTheirId() {
        up();
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha")), chat(QStringLiteral("c2"), QStringLiteral("bela"))};
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("one")));
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("two")));
        store_->messageHook(message(QStringLiteral("c2"), QStringLiteral("text"), QStringLiteral("three")));
        // The recorder appends each show, so a repeated id still counts; 3 means that the second
        // message of c1 was shown too and not dropped.
        QCOMPARE(desk_->shown.size(), 3);
        QCOMPARE(desk_->shown[0].id, desk_->shown[1].id);
        QVERIFY(desk_->shown[2].id != desk_->shown[0].id);
    }

    void theHookComesAfterTheSetUp() {
        // Built by hand instead of through up(), so that the hook can be checked between
        // construction and init(). A message arriving before the set-up must find no hook.
        notifier_ = std::make_unique<Notifier>(store_.get(), nav_.get(), desk_.get(), &secure_);
        QVERIFY(!store_->messageHook);
        QCoro::waitFor(notifier_->init());
        QVERIFY(bool(store_->messageHook));
        QCOMPARE(desk_->inits, 1);
        // Every later show and clear finds the set-up done.
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha"))};
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("one")));
        QCoro::waitFor(clearChatPush(QStringLiteral("c1")));
        showComputerCallNotice(QStringLiteral("Asha"), false);
        QCOMPARE(desk_->inits, 1);
        QCOMPARE(desk_->shown.size(), 2);
    }

    void aDesktopWithoutServiceShowsNothingAndTheAppGoesOn() {
        // Has to be set before up(), because the facility is set up in there.
        desk_->answers = false;
        up();
        QVERIFY(bool(store_->messageHook));
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha"))};
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("one")));
        showComputerCallNotice(QStringLiteral("Asha"), true);
        // An entry that a successful clear would remove. Its survival below shows that the entry
        // is erased only after the cancel has worked.
        secure_.values.insert(QStringLiteral("nh:c1"), QStringLiteral("1"));
        QCoro::waitFor(clearChatPush(QStringLiteral("c1")));
        QCOMPARE(desk_->inits, 1); // not tried again
        QVERIFY(desk_->shown.isEmpty());
        // The clear ended at the failed cancel.
        QVERIFY(secure_.values.contains(QStringLiteral("nh:c1")));
    }

    void withoutAFacilityTheHookIsStillInstalled() {
        // A local notifier with a null facility; notifier_ stays empty in this test. The message
        // and the clear have nothing to record to, so the test passes if the hook runs through and
        // waitFor returns.
        Notifier notifier(store_.get(), nav_.get(), nullptr, &secure_);
        QCoro::waitFor(notifier.init());
        QVERIFY(bool(store_->messageHook));
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha"))};
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("one")));
        QCoro::waitFor(clearChatPush(QStringLiteral("c1")));
    }

    void callNotice_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("body");
        QTest::newRow("video") << true << "Quelmo video call";
        QTest::newRow("voice") << false << "Quelmo voice call";
    }
    void callNotice() {
        QFETCH(bool, video);
        QFETCH(QString, body);
        up();
        showComputerCallNotice(QStringLiteral("Asha Rao"), video);
        QCOMPARE(desk_->shown.size(), 1);
        // Written as a number and not as kCallNoticeId, so a change of the constant shows up here
        // and in the idOf rows that depend on it.
        QCOMPARE(desk_->shown[0].id, 2147483632);
        QCOMPARE(desk_->shown[0].title, QStringLiteral("Asha Rao"));
        QCOMPARE(desk_->shown[0].body, body);
        // The notice carries no chat id; a tap on it therefore opens no chat, which
        // theFacilityTapReachesTheOpener checks.
        QCOMPARE(desk_->shown[0].payload, QString());
        closeComputerCallNotice();
        QCOMPARE(desk_->cancelled, QList<int>{2147483632});
    }

    void clearChatPushCancelsAndForgets() {
        up();
        secure_.values.insert(QStringLiteral("nh:42"), QStringLiteral("3"));
        // Shares its beginning with "nh:42", so a clear that matched keys by prefix would wrongly
        // take this one as well.
        secure_.values.insert(QStringLiteral("nh:420"), QStringLiteral("4"));
        QCoro::waitFor(clearChatPush(QStringLiteral("42")));
        QCOMPARE(desk_->cancelled, QList<int>{42});
        QVERIFY(!secure_.values.contains(QStringLiteral("nh:42")));
        QVERIFY(secure_.values.contains(QStringLiteral("nh:420")));
        // A clear of a chat that shows nothing is no error.
        QCoro::waitFor(clearChatPush(QStringLiteral("c9")));
        QCOMPARE(desk_->cancelled.size(), 2);
    }

    void aChatNeverClosesTheRingingNotice_data() {
        QTest::addColumn<QString>("chatId");
        // The texts from the idOf rows that would land on the reserved id: by value, as a
        // negative, in hex, from above 32 bits, and by hash.
        for (const char *id : {"2147483632", "-16", "0x7ffffff0", "6442450928", "c-ag0vtj5"}) QTest::newRow(id) << id;
    }
    void aChatNeverClosesTheRingingNotice() {
        QFETCH(QString, chatId);
        up();
        store_->phase = Phase::ready;
        store_->chats = {chat(chatId, QStringLiteral("asha"))};
        // The notice must be up before the message comes: only then could a chat with the same id
        // replace it, and the clear below close it while the call rings.
        showComputerCallNotice(QStringLiteral("Bela"), false);
        store_->messageHook(message(chatId, QStringLiteral("text"), QStringLiteral("hello")));
        QCOMPARE(desk_->shown.size(), 2);
        QVERIFY(desk_->shown[1].id != kCallNoticeId); // a new id, not a replacement of the notice
        QCoro::waitFor(clearChatPush(chatId));
        QVERIFY(!desk_->cancelled.contains(kCallNoticeId));
    }

    void clearSitePush_data() {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("byId");   // null: no entry
        QTest::addColumn<QString>("bySlug"); // null: no entry
        QTest::addColumn<QList<int>>("extra"); // cancelled after the two site ids
        QTest::addColumn<QStringList>("left"); // entries still there
        // The order is part of the contract: after the two site ids come the numbers stored under
        // the site's id, then those under its slug.
        QTest::newRow("both lists") << "sweets" << "[5, 7]" << "[9]" << QList<int>{5, 7, 9} << QStringList();
        QTest::newRow("no entries") << "sweets" << QString() << QString() << QList<int>{} << QStringList();
        // Only whole, non-negative numbers count as ids. The text "6", 7.5, null, the nested list,
        // the object and -3 are passed over without giving up the rest, which leaves 5 and 9.
        QTest::newRow("other elements skipped") << "sweets" << "[5, \"6\", 7.5, null, [8], {\"a\": 1}, -3, 9]"
                                                << QString() << QList<int>{5, 9} << QStringList();
        // Valid JSON that is not a list yields no ids, yet both entries are removed; compare the
        // rows below, where unreadable entries stay.
        QTest::newRow("no list") << "sweets" << "{\"a\": 5}" << "12" << QList<int>{} << QStringList();
        // The entry under the id is read first, and unreadable JSON ends the clear there. The good
        // list under the slug is not reached: 9 is not cancelled and both entries remain.
        QTest::newRow("id entry not JSON") << "sweets" << "[5" << "[9]" << QList<int>{}
                                           << QStringList{"sn:s1", "sn:sweets"};
        // Here the first entry is dealt with in full, 5 cancelled and the entry removed, before
        // the slug's entry stops the clear.
        QTest::newRow("slug entry not JSON") << "sweets" << "[5]" << "nope" << QList<int>{5}
                                             << QStringList{"sn:sweets"};
        // Both keys are the same, "sn:s1". The site's own id is still cancelled twice, since the
        // expected list names it once by id and once by slug, but the stored 5 only once.
        QTest::newRow("slug is the id") << "s1" << "[5]" << QString() << QList<int>{5} << QStringList();
    }
    void clearSitePush() {
        QFETCH(QString, slug);
        QFETCH(QString, byId);
        QFETCH(QString, bySlug);
        QFETCH(QList<int>, extra);
        QFETCH(QStringList, left);
        up();
        if (!byId.isNull()) secure_.values.insert(QStringLiteral("sn:s1"), byId);
        if (!bySlug.isNull()) secure_.values.insert(QStringLiteral("sn:") + slug, bySlug);
        secure_.values.insert(QStringLiteral("sn:other"), QStringLiteral("[1]"));
        Site site;
        site.id = QStringLiteral("s1");
        site.slug = slug;
        // The qualifier is needed: inside this class the plain name would find the test slot and
        // not the free function.
        QCoro::waitFor(quel::clearSitePush(site));
        QList<int> want{Notifier::idOf(QStringLiteral("site:s1")), Notifier::idOf(QStringLiteral("site:") + slug)};
        want << extra;
        QCOMPARE(desk_->cancelled, want);
        QStringList entries = secure_.keys(QStringLiteral("sn:"));
        entries.removeOne(QStringLiteral("sn:other"));
        // Sorting makes the comparison independent of the order in which keys() lists them; the
        // rows give their leftovers in sorted order.
        entries.sort();
        QCOMPARE(entries, left);
    }

    void aTapOpensTheChat_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("photo");
        QTest::newRow("one to one") << "c1" << "Asha" << "u2" << false << "p/asha.jpg";
        QTest::newRow("group") << "g1" << "Team" << "" << true << "";
        QTest::newRow("no title") << "c3" << "Chat" << "" << false << "";
        // A chat missing from the list still opens, with the id from the payload and defaults for
        // the rest, so a tap is not lost when the list lacks that chat.
        QTest::newRow("not in the list") << "c404" << "Chat" << "" << false << "";
    }
    void aTapOpensTheChat() {
        QFETCH(QString, payload);
        QFETCH(QString, title);
        QFETCH(QString, peer);
        QFETCH(bool, group);
        QFETCH(QString, photo);
        up();
        store_->phase = Phase::ready;
        Chat one = chat(QStringLiteral("c1"), QStringLiteral("asha"));
        one.other = QStringLiteral("u2");
        one.photo = QStringLiteral("p/asha.jpg");
        Chat team = chat(QStringLiteral("g1"), QStringLiteral("team"));
        team.kind = QStringLiteral("group");
        store_->chats = {one, team, chat(QStringLiteral("c3"), QString())};
        // Finishes without polling because the phase is already ready; the push can be checked
        // right after.
        QCoro::waitFor(notifier_->tapped(payload));
        QCOMPARE(root_->pushes.size(), 1);
        const auto &push = root_->pushes.at(0);
        QCOMPARE(push.url, QUrl(QStringLiteral("qrc:/quel/qml/ChatScreen.qml")));
        QCOMPARE(push.properties.value(QStringLiteral("chatId")).toString(), payload);
        QCOMPARE(push.properties.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(push.properties.value(QStringLiteral("peer")).toString(), peer);
        QCOMPARE(push.properties.value(QStringLiteral("isGroup")).toBool(), group);
        QCOMPARE(push.properties.value(QStringLiteral("photo")).toString(), photo);
    }

    void aTapOpensNothing_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("chat already open") << "open";
        QTest::newRow("never ready") << "not ready";
        QTest::newRow("no root on screen") << "no root";
        QTest::newRow("no navigator") << "no navigator";
    }
    void aTapOpensNothing() {
        QFETCH(QString, why);
        // Must come before up(), which hands nav_.get() to the notifier; after this reset that
        // pointer is null.
        if (why == QLatin1String("no navigator")) nav_.reset();
        // Only detaches the root from the navigator. root_ itself lives on, so its list of pushes
        // can still be checked at the end.
        if (why == QLatin1String("no root")) nav_->setRoot(nullptr);
        up();
        store_->phase = why == QLatin1String("not ready") ? Phase::starting : Phase::ready;
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha"))};
        if (why == QLatin1String("open")) store_->view = ChatView{QStringLiteral("c1")};
        // Twenty looks at the phase, 5 ms apart, then the tap is dropped.
        QElapsedTimer waited;
        waited.start();
        QCoro::waitFor(notifier_->tapped(QStringLiteral("c1")));
        if (why == QLatin1String("not ready")) QVERIFY(waited.elapsed() >= 100);
        QVERIFY(root_->pushes.isEmpty());
    }

    void aTapWaitsForTheStore() {
        up();
        store_->phase = Phase::starting;
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha"))};
        // Long enough that the 250 ms wait below passes at least one further look, while twenty
        // looks still allow about 4 s before the tap is given up.
        notifier_->readyStep = 200ms;
        // Not awaited on purpose: a QCoro task starts at once and goes on in the event loop, which
        // leaves the test free to change the phase while the tap waits.
        notifier_->tapped(QStringLiteral("c1"));
        QTest::qWait(250);
        QVERIFY(root_->pushes.isEmpty());
        store_->phase = Phase::ready;
        QTRY_COMPARE_WITH_TIMEOUT(root_->pushes.size(), 1, 5000);
        QCOMPARE(root_->pushes.at(0).properties.value(QStringLiteral("chatId")).toString(), QStringLiteral("c1"));
    }

    void theFacilityTapReachesTheOpener() {
        up();
        store_->phase = Phase::ready;
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha"))};
        QVERIFY(bool(desk_->onTap));
        desk_->onTap(QString(), QStringLiteral("default"), QString()); // the call notice carries nothing
        QVERIFY(root_->pushes.isEmpty());
        desk_->onTap(QStringLiteral("c1"), QStringLiteral("default"), QString());
        // No event loop runs between the tap and this check, so with the store ready the opener
        // must get to the push without suspending.
        QCOMPARE(root_->pushes.size(), 1);
    }

    void signOutClosesEveryNotification() {
        up();
        store_->phase = Phase::ready;
        store_->chats = {chat(QStringLiteral("c1"), QStringLiteral("asha")), chat(QStringLiteral("c2"), QStringLiteral("bela"))};
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("one")));
        store_->messageHook(message(QStringLiteral("c2"), QStringLiteral("text"), QStringLiteral("two")));
        showComputerCallNotice(QStringLiteral("Asha"), false);
        // Closes c2 ahead of the sign-out, which must then cancel only what is still showing: c1
        // and the call notice.
        QCoro::waitFor(clearChatPush(QStringLiteral("c2")));
        // Drops the cancel of c2 from the record, so the count below covers the sign-out alone.
        desk_->cancelled.clear();
        QCoro::waitFor(store_->logout());
        QCOMPARE(store_->phase, Phase::signedOut);
        // The cancels may still be under way when logout() returns, so the test polls for them
        // instead of comparing at once.
        QTRY_COMPARE_WITH_TIMEOUT(desk_->cancelled.size(), 2, 5000);
        QList<int> got = desk_->cancelled;
        // Both lists are sorted because the order in which the notifications are closed does not
        // matter.
        std::sort(got.begin(), got.end());
        QList<int> want{Notifier::idOf(QStringLiteral("c1")), 2147483632};
        std::sort(want.begin(), want.end());
        QCOMPARE(got, want);
    }
};

QTEST_MAIN(TestNotify)
#include "test_notify.moc"
#include "moc_notify_support.cpp"
