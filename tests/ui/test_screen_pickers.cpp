// The shared date and time pickers on screen, driven by the keyboard and the
// mouse, in English and in Hindi.
#include "ui/screen_support.h"

#include "ui/blocks.h"
#include "ui/pickers.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

using namespace quel;
using namespace quel::screens;

namespace {

const char *kPage = R"(
import QtQuick
Rectangle { width: 640; height: 720; color: "#efeae2" }
)";

// The flag is separate from the value because a picker closed without a choice ends with an empty
// optional. Without done, a test could not tell that from a picker that is still open.
template <class T> struct Waiter {
    std::optional<T> value;
    bool done = false;
};

// Both parameters are taken by value, so the coroutine keeps the task and its share of the Waiter
// alive even when a failed check makes the test return early. References could dangle after the
// first suspension.
template <class T> QCoro::Task<void> track(QCoro::Task<std::optional<T>> t, std::shared_ptr<Waiter<T>> w)
{
    // Stored before done is set, so a test that sees done can read the value.
    w->value = co_await std::move(t);
    w->done = true;
}

// The locale stays at its default here; dateInHindi fills in its own texts and sets one.
PickerTexts english(const QString &title)
{
    PickerTexts t;
    t.title = title;
    t.ok = QStringLiteral("Done");
    t.cancel = QStringLiteral("Close");
    return t;
}

} // namespace

// One window serves the whole run. Each test opens a picker through track, drives it with keys or
// clicks, and waits until its Waiter is done. A test has to close its picker before it ends,
// because the next one looks for items by the same object names.
class TestScreenPickers : public QObject {
    Q_OBJECT
    std::unique_ptr<QQuickView> view;

    QQuickItem *page() const { return view->rootObject(); }
    // Searches from the window's content item and not from the page, and looks afresh on each
    // call, so QTRY_VERIFY can repeat it until the picker has built its items.
    QQuickItem *find(const QString &name) const { return shown(view->contentItem(), name); }
    // The key goes to the window and from there to the item with the focus, so these tests also
    // need the open picker to hold the focus.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(view.get(), Qt::Key(k), m); }
    // Several dialogs can carry the same object name, so the visible one is taken. The result is
    // null when none is visible.
    QObject *stateOf(const QString &dialog) const
    {
        for (QObject *o : view->contentItem()->findChildren<QObject *>(dialog))
            if (o->property("visible").toBool()) return o->property("state").value<QObject *>();
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerBlockTypes();
        view = std::make_unique<QQuickView>();
        QQmlComponent c(view->engine());
        c.setData(kPage, QUrl());
        view->setContent(QUrl(), &c, c.create());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanupTestCase() { view.reset(); }

    // The dates passed to pickDate are the earliest day, the day selected at first and the latest
    // day.
    void dateByKeyboard()
    {
        auto w = std::make_shared<Waiter<QDate>>();
        track(pickDate(page(), QDate(1900, 1, 1), QDate(2026, 3, 10), QDate(2046, 1, 1), english(QStringLiteral("📅 Pick the date"))), w);
        QTRY_VERIFY(find(QStringLiteral("datePickerDays")));
        QObject *state = stateOf(QStringLiteral("datePicker"));
        QVERIFY(state);
        QCOMPARE(state->property("iso").toString(), QStringLiteral("2026-03-10"));
        QCOMPARE(textOf(find(QStringLiteral("datePickerTitle"))), QStringLiteral("📅 Pick the date"));
        settle(view.get());
        QVERIFY(screenshot(view.get(), QStringLiteral("picker_date")));
        // Five days back, a week on, a month back, 36 years back: 1990-02-12.
        for (int i = 0; i < 5; ++i) key(Qt::Key_Left);
        // From 2026-03-05 this gives 2026-03-12, the month step 2026-02-12, and the 36 year steps
        // 1990-02-12.
        key(Qt::Key_Down);
        key(Qt::Key_PageUp);
        for (int i = 0; i < 36; ++i) key(Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(state->property("iso").toString(), QStringLiteral("1990-02-12"));
        QCOMPARE(find(QStringLiteral("datePickerYear"))->property("displayText").toString(), QStringLiteral("1990"));
        // A click on the 5th, then Enter.
        click(view.get(), find(QStringLiteral("day_5")));
        QCOMPARE(state->property("iso").toString(), QStringLiteral("1990-02-05"));
        settle(view.get());
        QVERIFY(screenshot(view.get(), QStringLiteral("picker_date_1990")));
        // The click selected the 5th without closing the picker; Enter is what accepts it.
        key(Qt::Key_Return);
        QTRY_VERIFY(w->done);
        QCOMPARE(w->value, std::optional<QDate>(QDate(1990, 2, 5)));
    }

    void dateStaysInItsRange()
    {
        auto w = std::make_shared<Waiter<QDate>>();
        track(pickDate(page(), QDate(1900, 1, 1), QDate(2026, 3, 10), QDate(2046, 1, 1), english(QString())), w);
        QTRY_VERIFY(find(QStringLiteral("datePickerDays")));
        QObject *state = stateOf(QStringLiteral("datePicker"));
        // Twenty steps would already give 2046-03-10, past the latest day, so the selection has to
        // stop at 2046-01-01 and stay there for the remaining steps.
        for (int i = 0; i < 25; ++i) key(Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(state->property("iso").toString(), QStringLiteral("2046-01-01"));
        QVERIFY(!find(QStringLiteral("datePickerForward"))->isEnabled());
        // Escape closes without a day.
        key(Qt::Key_Escape);
        QTRY_VERIFY(w->done);
        QVERIFY(!w->value);
    }

    void dateInHindi()
    {
        auto w = std::make_shared<Waiter<QDate>>();
        PickerTexts t;
        t.title = QStringLiteral("📅 तारीख़ चुनें");
        t.ok = QStringLiteral("ठीक है");
        t.cancel = QStringLiteral("बंद करें");
        t.locale = QLocale(QLocale::Hindi, QLocale::India);
        track(pickDate(page(), QDate(1900, 1, 1), QDate(2026, 3, 5), QDate(2046, 1, 1), t), w);
        QTRY_VERIFY(find(QStringLiteral("datePickerDays")));
        // The month name comes from the locale in the texts, not from the system's.
        QCOMPARE(find(QStringLiteral("datePickerMonth"))->property("displayText").toString(), QStringLiteral("मार्च"));
        settle(view.get());
        QVERIFY(screenshot(view.get(), QStringLiteral("picker_date_hi")));
        click(view.get(), find(QStringLiteral("datePickerOk")));
        QTRY_VERIFY(w->done);
        QCOMPARE(w->value, std::optional<QDate>(QDate(2026, 3, 5)));
    }

    void timeByKeyboard()
    {
        auto w = std::make_shared<Waiter<QTime>>();
        track(pickTime(page(), QTime(10, 0), english(QStringLiteral("🕒 Pick the time"))), w);
        QTRY_VERIFY(find(QStringLiteral("timePickerWheels")));
        QObject *state = stateOf(QStringLiteral("timePicker"));
        QVERIFY(state);
        QCOMPARE(textOf(find(QStringLiteral("timePickerChosen"))), QStringLiteral("10:00 am"));
        // 9:05 pm: an hour back, five minutes on, then pm.
        key(Qt::Key_Up);
        key(Qt::Key_Right);
        for (int i = 0; i < 5; ++i) key(Qt::Key_Down);
        key(Qt::Key_Right);
        key(Qt::Key_Down);
        // The state counts minutes from midnight, so 9:05 pm is 21 * 60 + 5 = 1265. Up lowers a
        // wheel's value, Down raises it, and Right moves on to the next wheel.
        QCOMPARE(state->property("minutes").toInt(), 21 * 60 + 5);
        settle(view.get());
        QVERIFY(screenshot(view.get(), QStringLiteral("picker_time")));
        key(Qt::Key_Return);
        QTRY_VERIFY(w->done);
        QCOMPARE(w->value, std::optional<QTime>(QTime(21, 5)));
    }

    void timeByMouse()
    {
        auto w = std::make_shared<Waiter<QTime>>();
        track(pickTime(page(), QTime(0, 30), english(QString())), w);
        QTRY_VERIFY(find(QStringLiteral("timePickerWheels")));
        // Hour 0 has to read as 12 on the twelve-hour clock.
        QCOMPARE(textOf(find(QStringLiteral("timePickerChosen"))), QStringLiteral("12:30 am"));
        click(view.get(), find(QStringLiteral("timePickerCancel")));
        QTRY_VERIFY(w->done);
        // The cancel button ends like Escape in the date picker: finished, with no value.
        QVERIFY(!w->value);
    }
};

QTEST_MAIN(TestScreenPickers)
#include "test_screen_pickers.moc"
