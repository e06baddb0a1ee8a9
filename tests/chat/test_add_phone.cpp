// The add-phone page's state and actions, without a window: its texts, the
// number check, one request at a time, and what a save leads to.
#include "chat/add_phone.h"
#include "ui/glass.h"
#include "core/store_harness.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace quel;
using namespace quel::testing;

namespace {
// The tests use this path both to count the requests that reach the local service and to make one
// of them fail.
const QString kPhone = QStringLiteral("/api/accounts/app/phone");

// Green minus the mean of red and blue, so a grey pixel gives 0 and 0xE9FBF4 gives 251 - 238 = 13.
// It is meant for comparing two pixels of one row, where a top-to-bottom gradient adds the same to
// both and only a glow can make the difference.
int greenness(QRgb p) { return qGreen(p) - (qRed(p) + qBlue(p)) / 2; }
} // namespace

// Each test builds its own Rig and page, so no number, phase or request count carries over. A page
// is driven through its setters and slots, and the QTRY checks run the event loop, which the
// replies need to arrive.
class TestAddPhone : public QObject {
    Q_OBJECT

private slots:
    void textsFollowTheStoredNumber_data() {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("stored"); // "" none
        QTest::addColumn<QString>("title");
        QTest::newRow("first number") << true << "" << "Add your mobile number";
        QTest::newRow("change with a number") << false << "9876543210" << "Change mobile number";
        // The title depends on whether a number is stored, not on setFirst alone: with nothing
        // stored, the change page also asks to add one.
        QTest::newRow("change without a number") << false << "" << "Add your mobile number";
    }
    void textsFollowTheStoredNumber() {
        QFETCH(bool, first);
        QFETCH(QString, stored);
        QFETCH(QString, title);
        Rig rig;
        // With an empty row the store's optional stays unset instead of holding an empty string;
        // the page must show both as "".
        if (!stored.isEmpty()) rig.store->phone = stored;
        AddPhoneScreenState page;
        page.setFirst(first);
        page.setStore(rig.store.get());
        QCOMPARE(page.title(), title);
        QCOMPARE(page.phone(), stored);
        // change() follows the stored number: in the third row setFirst(false) was called, yet it
        // is false because there is nothing to change.
        QCOMPARE(page.change(), !stored.isEmpty());
        // Read once: a later change of the store's number does not reach the page.
        rig.store->phone = QStringLiteral("9000000099");
        // Passing through null makes the next call a real change of store, so the page has a fresh
        // chance to pick up 9000000099 and must still keep what it read first.
        page.setStore(nullptr);
        page.setStore(rig.store.get());
        QCOMPARE(page.phone(), stored);
        QCOMPARE(page.title(), title);
    }

    void numbersAreCheckedBeforeSending_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("nine digits") << "987654321" << false;
        QTest::newRow("ten from 5") << "5876543210" << false;
        QTest::newRow("with +91") << "+919876543210" << false;
        QTest::newRow("ten from 9") << "9876543210" << true;
        // The blanks are trimmed before the check. This row also shows that a leading 6 is
        // accepted, while the row from 5 is refused.
        QTest::newRow("blanks around") << " 6876543210 " << true;
    }
    void numbersAreCheckedBeforeSending() {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        Rig rig;
        // An account without a number makes the start stop at needPhone, the phase the
        // first-number page is for.
        rig.signIn(QString());
        rig.start();
        QCOMPARE(rig.store->phase, Phase::needPhone);
        const int before = rig.service->requestCount(kPhone); // the start's own read
        AddPhoneScreenState page;
        page.setFirst(true);
        page.setStore(rig.store.get());
        page.setPhone(typed);
        page.save();
        page.save(); // a second press while the first is out
        // A refusal happens inside save() itself, so the error can be checked without waiting, and
        // the unchanged count shows that neither press sent anything.
        if (!sent) {
            QCOMPARE(page.error(), QStringLiteral("Enter your 10-digit mobile number."));
            QVERIFY(!page.busy());
            QCOMPARE(rig.service->requestCount(kPhone), before);
            return;
        }
        // The reply can't be handled until the event loop runs, so right after save() the page
        // must still be busy. That is also what makes the second press do nothing.
        QVERIFY(page.busy());
        QTRY_COMPARE(rig.store->phase, Phase::ready);
        // Exactly one more than the baseline: two presses, one request.
        QCOMPARE(rig.service->requestCount(kPhone), before + 1);
        QCOMPARE(rig.store->phone, std::optional<QString>(typed.trimmed()));
        // Busy stays: the gate replaces the page.
        QVERIFY(page.busy());
        QVERIFY(!page.hasError());
    }

    void changeClosesAfterSavingAndFailuresStay() {
        Rig rig;
        rig.signIn(QStringLiteral("9876543210"));
        rig.start();
        QCOMPARE(rig.store->phase, Phase::ready);
        AddPhoneScreenState page;
        page.setFirst(false);
        page.setStore(rig.store.get());
        QSignalSpy closing(&page, &AddPhoneScreenState::closeRequested);
        // The failure is used up by one request: the second save below goes through without any
        // reset here.
        rig.service->failWith(kPhone, 404, QByteArray());
        page.setPhone(QStringLiteral("9000000001"));
        page.save();
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.error(), QStringLiteral("Adding a number is not ready on the server yet."));
        // The typed number survives the failure, which lets the next save() send it again without
        // another setPhone().
        QCOMPARE(page.phone(), QStringLiteral("9000000001"));
        QCOMPARE(closing.count(), 0);
        page.save();
        QTRY_COMPARE(closing.count(), 1);
        // A save that succeeds also clears the error left by the failed one.
        QVERIFY(!page.hasError());
        QCOMPARE(rig.store->phone, std::optional<QString>(QStringLiteral("9000000001")));
    }

    void firstNumberCanSignOut() {
        Rig rig;
        rig.signIn(QString());
        rig.start();
        AddPhoneScreenState page;
        page.setFirst(true);
        page.setStore(rig.store.get());
        // Signing out has to work from needPhone too, or a user without a number to give would be
        // stuck on this page.
        page.signOut();
        QTRY_COMPARE(rig.store->phase, Phase::signedOut);
    }

    void glowBackgroundPaintsGradientAndGlows() {
        GlowPainter glow;
        // paint() is called directly, with no window to lay the item out, so it needs its size set
        // by hand to match the image.
        glow.setSize(QSizeF(800, 600));
        QImage img(800, 600, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Black is far from the expected colours, so an area
        // the painter misses fails the checks below.
        img.fill(Qt::black);
        QPainter p(&img);
        glow.paint(&p);
        p.end();
        // Top and bottom middle lie outside every glow: the gradient's ends.
        const QRgb top = img.pixel(400, 0);
        const QRgb bottom = img.pixel(400, 599);
        QVERIFY2(qAbs(qRed(top) - 0xE9) <= 2 && qAbs(qGreen(top) - 0xFB) <= 2 && qAbs(qBlue(top) - 0xF4) <= 2,
                 qPrintable(QColor(top).name()));
        QVERIFY2(qAbs(qRed(bottom) - 0xFF) <= 2 && qAbs(qGreen(bottom) - 0xF4) <= 2 && qAbs(qBlue(bottom) - 0xEC) <= 2,
                 qPrintable(QColor(bottom).name()));
        // The green glow's middle, 200 px in from its corner at (-130, -120).
        QVERIFY(greenness(img.pixel(70, 80)) > greenness(img.pixel(400, 80)) + 10);
        // The violet glow at the right takes green out.
        QVERIFY(qGreen(img.pixel(750, 270)) + 10 < qGreen(img.pixel(400, 270)));
    }
};

QTEST_MAIN(TestAddPhone)
#include "test_add_phone.moc"
