// The order panel and its forms on screen, for a provider and a customer on
// devices of their own going through the local service: a request declined, a
// whole order walked from the request to the paid deal and the confirmed work,
// one action at a time, failures and the folded panel.
#include "business/order_rig.h"
#include "business/screen_rig.h"

#include "business/deal_flow.h"
#include "business/order_forms.h"
#include "service/maker.h"
#include "ui/file_dialog_driver.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;
using namespace quel::orders;
using namespace quel::screens;

namespace {

// One party's window with the order chat open.
struct Side {
    Window window;
    // Not owned: the rig holds the device. Declare the rig before its sides, so that the windows
    // go first when a test ends.
    Gadget *device = nullptr;
    QString name;

    QQuickWindow *win() const { return window.win(); }
    // Looked up again on each call, so no pointer is kept to an item that QML may have destroyed.
    // The same holds for the other lookups here.
    QQuickItem *page() const { return window.item(QStringLiteral("orderChatScreen")); }
    // Null while the chat page is not there. open() waits until it is set, and the tests use it
    // without a check after that.
    OrderChatScreenState *state() const {
        QQuickItem *p = page();
        return p ? qobject_cast<OrderChatScreenState *>(p->property("screenState").value<QObject *>()) : nullptr;
    }
    // The panel has an object of its own for its actions, apart from the page's state, and it can
    // appear later than the page. Null until then.
    DealFlow *flow() const {
        QQuickItem *strip = window.item(QStringLiteral("dealStripPanel"));
        return strip ? qobject_cast<DealFlow *>(strip->property("flow").value<QObject *>()) : nullptr;
    }
    QQuickItem *item(const QString &name) const { return window.item(name); }
    // The confirm dialog while it is open.
    QObject *dialog() const {
        // Closed dialogs can stay in the object tree under the same name, so finding one is not
        // enough; its "opened" property decides.
        for (QObject *o : window.top()->findChildren<QObject *>(QStringLiteral("confirmDialog")))
            if (o->property("opened").toBool()) return o;
        return nullptr;
    }
    // The label is part of the object name, so finding a button also proves its wording. Null
    // means that no such button is shown, which the tests use to check that an action is not
    // offered.
    QQuickItem *button(const QString &label) const { return item(QStringLiteral("dealButton:") + label); }
    // The texts of the panel's shown notes and warnings.
    QStringList notes() const {
        QStringList out;
        // A std::function, because the lambda calls itself and needs a name it can capture. It
        // visits an item before its children, so the texts come out in the order of the item tree.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                // Skips the whole subtree of a hidden item. This is why a folded panel gives an
                // empty list.
                if (!child->isVisible()) continue;
                if (child->objectName() == QLatin1String("dealNote") || child->objectName() == QLatin1String("dealWarn"))
                    out << textOf(child);
                walk(child);
            }
        };
        walk(window.top());
        return out;
    }
    QStringList steps() const {
        QStringList out;
        if (!flow()) return out;
        for (const QVariant &s : flow()->strip().value(QStringLiteral("steps")).toList())
            out << s.toMap().value(QStringLiteral("state")).toString();
        return out;
    }
    // A QVERIFY in a helper returns from the helper alone: a failed screenshot marks the test as
    // failed, but the test's next line still runs.
    void shot(const QString &what) const { QVERIFY(screenshot(win(), QStringLiteral("deal_flow_") + what)); }
};

QJsonObject orderMap(const QString &id, const QString &status) {
    // The service's methods take the order's id as text, while the page's map carries it as a
    // number. Text that is not a number would become 0 here.
    return QJsonObject{{QStringLiteral("id"), id.toLongLong()},
                       {QStringLiteral("serviceName"), QStringLiteral("bathroom tiling")},
                       {QStringLiteral("status"), status}};
}

} // namespace

// Each test starts an OrderRig, brings the order to a state in the service and opens one window
// for each party with open(). Buttons, forms and dialogs are then worked with clicks and keys, and
// the outcome is checked on screen and in the service's own record. The windows share nothing but
// the service, so one party's action reaches the other through its next pull. The helpers return
// false or null on failure, so wrap them in QVERIFY or a waiting check.
class TestScreenDealFlow : public QObject {
    Q_OBJECT
    QTemporaryDir files_;

    // Shows the window, opens the order chat in it and returns once the page has loaded, its panel
    // exists and the popup has faded in. False means a step timed out.
    bool open(OrderRig &rig, Side &side, Gadget *device, const QString &name) {
        side.device = device;
        side.name = name;
        if (!side.window.show({1100, 860}, name)) return false;
        // The page starts from the status the service has now, so a test sets the order's state
        // before it calls open().
        openOrderChat(side.window.root, device->store.get(), orderMap(rig.order, rig.svc.orders().statusOf(rig.order)));
        if (!QTest::qWaitFor([&] { return side.state() && side.state()->loaded() && side.flow(); }, 10000)) return false;
        // Loading can finish before the fade does. Clicks and screenshots should meet the popup at
        // full opacity.
        return QTest::qWaitFor([&] {
            QQuickItem *f = side.window.item(QStringLiteral("popupFrame"));
            return f && f->opacity() >= 1.0;
        }, 5000);
    }

    // Presses a panel button and answers its confirmation dialog.
    static bool pressAndAnswer(Side &side, const QString &label, bool yes) {
        // Covers one press from the button to the closed dialog. True says nothing about the
        // service's answer, so callers wait for the toast or the new state afterwards.
        QQuickItem *b = side.button(label);
        if (!b) {
            qWarning("no button %s", qPrintable(label));
            return false;
        }
        click(side.win(), b);
        // The dialog opens after the click has been handled, so its buttons can't be looked up
        // straight away.
        if (!QTest::qWaitFor([&] { return side.dialog() != nullptr; }, 5000)) return false;
        click(side.win(), side.item(yes ? QStringLiteral("confirmAction") : QStringLiteral("confirmCancel")));
        // Waits for the dialog to go, so a later dialog() can't find this one and take it for a
        // new one.
        return QTest::qWaitFor([&] { return side.dialog() == nullptr; }, 5000);
    }


    // The open form's sheet and its parts.
    static QQuickItem *sheet(Side &side) { return side.item(QStringLiteral("orderSheet")); }
    // The message inside the form. Refused files are reported by a toast instead, so look there
    // after chooseFile().
    static QString sheetError(Side &side) { return textOf(side.item(QStringLiteral("orderFormError"))); }
    // Null when no sheet is open, which is the case again after a form has been sent with success.
    static OrderForm *form(Side &side) {
        QQuickItem *s = sheet(side);
        return s ? qobject_cast<OrderForm *>(s->property("form").value<QObject *>()) : nullptr;
    }
    // The sheet with this title, laid out at its full height and faded in.
    static bool sheetOpen(Side &side, const QString &title) {
        // The title is compared too, so a different form on screen doesn't count as the one the
        // test asked for.
        return QTest::qWaitFor([&] {
            QQuickItem *s = sheet(side);
            if (!s || textOf(side.item(QStringLiteral("orderSheetTitle"))) != title) return false;
            // The opacity belongs to the popup's frame, an ancestor of the sheet, so the search
            // climbs the parents until it meets it or runs out.
            QQuickItem *frame = s;
            while (frame && frame->objectName() != QLatin1String("popupFrame")) frame = frame->parentItem();
            // A sheet that wants 400 must reach 400; one that wants 900 passes from 700, since a
            // tall form may be cut to the window and scroll. The test for more than 100 keeps out
            // a sheet that is not laid out yet, whose wanted height may still be 0.
            return s->height() > 100 && s->height() >= std::min<qreal>(s->implicitHeight(), 700) && frame &&
                   frame->opacity() >= 1.0;
        }, 10000);
    }
    // A form that was refused stays open, so a closed sheet is the tests' sign that the action
    // went through.
    static bool sheetClosed(Side &side) { return QTest::qWaitFor([&] { return !sheet(side); }, 10000); }
    static void send(Side &side) { click(side.win(), side.item(QStringLiteral("orderSheetSend"))); }
    // The box of a shown field (the QML component around it).
    static QQuickItem *fieldIn(Side &side, const QString &name) {
        // Typing and reading need the inner text item, not the box with its label around it. Null
        // when the field is not shown.
        QQuickItem *box = side.item(name);
        return box ? box->property("field").value<QQuickItem *>() : nullptr;
    }
    static QString choiceText(Side &side, const QString &name) {
        QQuickItem *box = side.item(name);
        // An absent box gives an empty text, so a comparison fails with a readable message instead
        // of a crash.
        return box ? textOf(shownIn(box, QStringLiteral("choiceText"))) : QString();
    }
    // The calendar: moves `days` from where it opened with the arrow keys, then Enter.
    static bool pickDayBy(Side &side, const QString &box, int days, bool tryEarlier = false) {
        // Counts from the day the calendar opens on: the first allowed day for an empty field, the
        // chosen day for a filled one. The caller works out the expected date from that.
        click(side.win(), side.item(box));
        if (!QTest::qWaitFor([&] { return side.item(QStringLiteral("datePickerDays")) != nullptr; }, 5000)) return false;
        // Keys reach the active window only.
        side.win()->requestActivate();
        // With two windows open, the other party's may be the active one, and the keys would not
        // arrive here.
        if (!QTest::qWaitForWindowActive(side.win())) return false;
        // Never before the first day.
        if (tryEarlier) {
            // Three keys that lead back in time. If the calendar followed one of them, the steps
            // to the right would end on an earlier date and the caller's comparison would fail.
            // Pass tryEarlier only where the calendar opens on its first allowed day.
            QTest::keyClick(side.win(), Qt::Key_Left);
            QTest::keyClick(side.win(), Qt::Key_Up);
            QTest::keyClick(side.win(), Qt::Key_PageUp);
        }
        for (int i = 0; i < days; ++i) QTest::keyClick(side.win(), Qt::Key_Right);
        QTest::keyClick(side.win(), Qt::Key_Return);
        // A closed calendar shows that Enter was taken as the choice. Which day it was is for the
        // caller to check.
        return QTest::qWaitFor([&] { return side.item(QStringLiteral("datePickerDays")) == nullptr; }, 5000);
    }
    static bool chooseFile(Side &side, const QString &path) {
        click(side.win(), side.item(QStringLiteral("orderChooseFile")));
        // The result tells whether the path went through the file dialog, not whether the form
        // took the file. A refused file also gives true here and is then noticed by its toast.
        return typePathInFileDialog(side.win(), path);
    }

    // Makes a file of an exact size in the test's temporary folder, which is removed with the test
    // object. Gives an empty path if the file can't be opened.
    QString file(const QString &name, qint64 size, char fill = 'x') {
        const QString path = files_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        QByteArray bytes(size, fill);
        // Five bytes replace five, so the size stays exact for files of at least that length. The
        // tests at the size limits depend on it.
        if (name.endsWith(QLatin1String(".pdf"))) bytes.replace(0, 5, "%PDF-");
        f.write(bytes);
        // The QFile closes as it goes out of scope here, which writes out what it still buffers.
        // The caller finds the complete file.
        return path;
    }

private slots:
    // Runs once before the tests, because both values are shared by all windows. Toasts stay long
    // enough to be read after slow steps, and the short pull interval lets the other party's
    // window follow within the waits.
    void initTestCase() {
        toastMs = 60000;
        OrderChatScreenState::pollMs = 300;
    }

    void requestDeclined() {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // Has to come before open(), which hands the page the status found in the service.
        rig.svc.orders().setStatus(rig.order, QStringLiteral("awaiting_provider"));
        Side provider, customer;
        QVERIFY(open(rig, provider, rig.p1.get(), QStringLiteral("Pavan")));
        QVERIFY(open(rig, customer, rig.c1.get(), QStringLiteral("Chitra")));

        QCOMPARE(provider.steps(), (QStringList{"now", "todo", "todo", "todo"}));
        // The whole list is compared, so an extra note or warning on the panel fails the test as
        // well.
        QCOMPARE(provider.notes(), QStringList{QStringLiteral("Accept this request and say when the work will be done, or decline it.")});
        QVERIFY(provider.button(QStringLiteral("Accept job")));
        QVERIFY(provider.button(QStringLiteral("Decline & refund")));
        QCOMPARE(customer.notes(), QStringList{QStringLiteral("Waiting for the provider to accept.")});
        // The same order gives each party other choices: the customer can only wait here, so the
        // provider's button must be missing.
        QVERIFY(!customer.button(QStringLiteral("Accept job")));
        provider.shot(QStringLiteral("request_provider"));
        customer.shot(QStringLiteral("request_customer"));

        // Cancel sends nothing.
        click(provider.win(), provider.button(QStringLiteral("Decline & refund")));
        // Done by hand and not with pressAndAnswer(), because the dialog's texts are checked while
        // it is open.
        QTRY_VERIFY(provider.dialog());
        QCOMPARE(textOf(provider.item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Decline this job? The customer is refunded in full, and nothing is added to your responses."));
        QCOMPARE(textOf(provider.item(QStringLiteral("confirmAction"))), QStringLiteral("Decline"));
        provider.shot(QStringLiteral("decline_confirm"));
        click(provider.win(), provider.item(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!provider.dialog());
        // Gives a request sent by mistake the time to reach the service. Checked at once, the
        // empty list would prove little.
        QTest::qWait(300);
        QCOMPARE(rig.svc.orders().actionsOf(rig.order), QStringList());

        QVERIFY(pressAndAnswer(provider, QStringLiteral("Decline & refund"), true));
        QTRY_COMPARE(provider.window.toastText(), QStringLiteral("Declined — the customer has been refunded"));
        QCOMPARE(rig.svc.orders().actionsOf(rig.order), QStringList{QStringLiteral("decline")});
        QCOMPARE(rig.svc.orders().statusOf(rig.order), QStringLiteral("declined"));
        // The stamp is the service's own, so it can be read only after the decline has been
        // recorded. It goes through the same formatter as the page, which keeps the test free of
        // the machine's time zone.
        const QString closing = QStringLiteral("Declined and refunded on ") +
                                fmtStamp(rig.svc.orders().jobOf(rig.order).value(QLatin1String("decidedAt")));
        QTRY_COMPARE(provider.notes(), QStringList{closing});
        // A declined request stops the stepper at its first step: "no" takes the place of "now"
        // and the others never begin.
        QCOMPARE(provider.steps(), (QStringList{"no", "todo", "todo", "todo"}));
        QVERIFY(!provider.button(QStringLiteral("Accept job")));
        provider.shot(QStringLiteral("declined_provider"));
        // The customer's next pull shows the same.
        QTRY_COMPARE_WITH_TIMEOUT(customer.notes(), QStringList{closing}, 10000);
        // The closing note has arrived by now, so the chat's closed line is expected with it and
        // gets no wait of its own.
        QVERIFY(textOf(customer.item(QStringLiteral("orderClosedLine"))) == QStringLiteral("This chat is closed."));
        customer.shot(QStringLiteral("declined_customer"));
    }

    // One order from the request to the confirmed work with its deal paid: the
    // provider on one window, the customer on another, every form filled by hand.
    void wholeOrder() {
        // The parts below build on each other: dates, amount and files from one part are checked
        // in later ones, so their order can't be changed freely.
        OrderRig rig;
        QVERIFY(rig.startAll());
        service::Orders &o = rig.svc.orders();
        o.setStatus(rig.order, QStringLiteral("awaiting_provider"));
        // This amount returns in the deal form as the advance of ₹2,000. It is separate from the
        // deal of ₹18,500 that is agreed later.
        o.setJob(rig.order, QJsonObject{{QStringLiteral("amount"), 2000}});
        // The deal form is expected to start with this UPI ID, so it has to be stored before that
        // form opens.
        rig.svc.maker().setPayout(rig.provider, QJsonObject{{QStringLiteral("method"), QStringLiteral("upi")},
                                                            {QStringLiteral("upi"), QStringLiteral("pavan@okaxis")},
                                                            {QStringLiteral("summary"), QStringLiteral("UPI · pavan@okaxis")}});
        // Found with the function the order code offers for it, and the base of each expected
        // date: completion is first + 3, the meeting first + 1, the changed completion first + 5.
        const QDate first = firstPickDay(QDateTime::currentDateTimeUtc());
        Side provider, customer;
        QVERIFY(open(rig, provider, rig.p1.get(), QStringLiteral("Pavan")));
        QVERIFY(open(rig, customer, rig.c1.get(), QStringLiteral("Chitra")));

        // ---- accept, with a meeting
        click(provider.win(), provider.button(QStringLiteral("Accept job")));
        QVERIFY(sheetOpen(provider, QStringLiteral("Accept this job")));
        provider.shot(QStringLiteral("accept_open"));
        QCOMPARE(textOf(provider.item(QStringLiteral("orderFormNote"))),
                 QStringLiteral("Tell the client when the work will be done. They see this straight away. If you pass this "
                                "date without marking the job completed or giving a new one, they are refunded "
                                "automatically after two days."));
        QCOMPARE(choiceText(provider, QStringLiteral("orderCompletionDate")), QStringLiteral("Choose a date"));
        // The meeting's fields are there only while its box is ticked, so a plain acceptance never
        // asks for them.
        QVERIFY(!provider.item(QStringLiteral("orderMeetingDate")));
        // Sent empty on purpose. The form must name what is missing and stay open, and the list of
        // actions at the end shows that nothing reached the service.
        send(provider);
        QTRY_COMPARE(sheetError(provider), QStringLiteral("Choose the date the work will be completed."));
        provider.shot(QStringLiteral("accept_check"));
        // The field is empty, so the calendar opens on the first allowed day and the earlier keys
        // must do nothing. With a first day of the 10th, the result is the 13th.
        QVERIFY(pickDayBy(provider, QStringLiteral("orderCompletionDate"), 3, true));
        const QString done = first.addDays(3).toString(Qt::ISODate);
        // The form keeps the ISO date that is sent, while the button shows it formatted, so both
        // are compared.
        QTRY_COMPARE(form(provider)->completionDate(), done);
        QCOMPARE(choiceText(provider, QStringLiteral("orderCompletionDate")), fmtDay(QJsonValue(done)));
        click(provider.win(), provider.item(QStringLiteral("orderMeetingTick")));
        QTRY_VERIFY(provider.item(QStringLiteral("orderMeetingTime")));
        // The box is ticked but date and time are empty. A half-filled meeting must be refused,
        // not dropped without a word.
        send(provider);
        QTRY_COMPARE(sheetError(provider), QStringLiteral("A meeting needs both a date and a time."));
        QVERIFY(pickDayBy(provider, QStringLiteral("orderMeetingDate"), 1, true));
        click(provider.win(), provider.item(QStringLiteral("orderMeetingTime")));
        QTRY_VERIFY(provider.item(QStringLiteral("timePickerWheels")));
        // The wheels are worked by keys, which need the active window just as the calendar does.
        provider.win()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(provider.win()));
        provider.shot(QStringLiteral("accept_time_picker"));
        // One step down has to end on 11:00, so this also fixes the time the wheels open on.
        QTest::keyClick(provider.win(), Qt::Key_Down);
        QTest::keyClick(provider.win(), Qt::Key_Return);
        QTRY_COMPARE(choiceText(provider, QStringLiteral("orderMeetingTime")), QStringLiteral("11:00"));
        // The spaces at both ends are deliberate: the service must receive "Shop 4, MG Road"
        // without them.
        typeInto(provider.win(), fieldIn(provider, QStringLiteral("orderMeetingWhere")), QStringLiteral("  Shop 4, MG Road "));
        provider.shot(QStringLiteral("accept_form"));
        send(provider);
        // Wait for this before reading the service below; until the form closes, the action may
        // still be on its way.
        QVERIFY(sheetClosed(provider));
        QTRY_COMPARE(provider.window.toastText(), QStringLiteral("Accepted — the client can see your dates now"));
        QCOMPARE(o.statusOf(rig.order), QStringLiteral("accepted"));
        const QJsonObject meeting = o.jobOf(rig.order).value(QLatin1String("meeting")).toObject();
        QCOMPARE(o.jobOf(rig.order).value(QLatin1String("completionDate")).toString(), done);
        QCOMPARE(meeting.value(QLatin1String("date")).toString(), first.addDays(1).toString(Qt::ISODate));
        QCOMPARE(meeting.value(QLatin1String("time")).toString(), QStringLiteral("11:00"));
        QCOMPARE(meeting.value(QLatin1String("where")).toString(), QStringLiteral("Shop 4, MG Road"));
        // Built from the expected values and not from the service's answer, so it checks the
        // panel's wording on both windows by itself.
        const QString meetingLine = fmtDay(QJsonValue(first.addDays(1).toString(Qt::ISODate))) +
                                    QStringLiteral(" at 11:00 · Shop 4, MG Road");
        QTRY_COMPARE(textOf(provider.item(QStringLiteral("dealMeeting"))), meetingLine);
        // The customer did nothing, so this line can come only from the window's own pull. That is
        // why it gets a longer wait than the provider's.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(customer.item(QStringLiteral("dealMeeting"))), meetingLine, 10000);
        QCOMPARE(customer.steps(), (QStringList{"done", "now", "todo", "todo"}));
        provider.shot(QStringLiteral("accepted_provider"));
        customer.shot(QStringLiteral("accepted_customer"));

        // ---- change the date: the form starts with the present ones; no meeting is sent as null
        click(provider.win(), provider.button(QStringLiteral("Change date")));
        QVERIFY(sheetOpen(provider, QStringLiteral("Change the date")));
        // Unlike the first form, this one opens filled with what was agreed, so a change to one
        // value doesn't lose the others.
        QCOMPARE(choiceText(provider, QStringLiteral("orderCompletionDate")), fmtDay(QJsonValue(done)));
        QCOMPARE(choiceText(provider, QStringLiteral("orderMeetingTime")), QStringLiteral("11:00"));
        // The calendar opens on the chosen day, first + 3, and two steps lead to first + 5. The
        // earlier keys are left out because they could really move back from here.
        QVERIFY(pickDayBy(provider, QStringLiteral("orderCompletionDate"), 2));
        click(provider.win(), provider.item(QStringLiteral("orderMeetingTick")));
        // Clearing the tick takes the meeting's fields away and also means that the meeting is
        // called off, as the stored job shows below.
        QTRY_VERIFY(!provider.item(QStringLiteral("orderMeetingTime")));
        provider.shot(QStringLiteral("change_date_form"));
        send(provider);
        QVERIFY(sheetClosed(provider));
        QTRY_COMPARE(provider.window.toastText(), QStringLiteral("Date updated — the client has been told"));
        // isNull() is true for a stored null but not for a missing key, so this proves that the
        // meeting was cleared explicitly.
        QVERIFY(o.jobOf(rig.order).value(QLatin1String("meeting")).isNull());
        QCOMPARE(o.jobOf(rig.order).value(QLatin1String("completionDate")).toString(), first.addDays(5).toString(Qt::ISODate));
        QTRY_COMPARE(textOf(provider.item(QStringLiteral("dealRescheduled"))), QStringLiteral(" (rescheduled 1 time)"));
        QCOMPARE(textOf(provider.item(QStringLiteral("dealMeeting"))), QStringLiteral("No meeting scheduled"));

        // ---- the deal amount: the service checks it
        click(provider.win(), provider.button(QStringLiteral("Set deal amount")));
        QVERIFY(sheetOpen(provider, QStringLiteral("Deal amount")));
        QCOMPARE(textOf(provider.item(QStringLiteral("orderDealIntro"))),
                 QStringLiteral("The advance of ₹2,000 was paid online and reaches you from Brovenhal after the work is "
                                "done. Enter the amount you agreed in the chat. The client gets a QR code for exactly this "
                                "amount after you mark the work completed."));
        // Filled in from the payout details stored at the start; the provider doesn't type it.
        QCOMPARE(textOf(fieldIn(provider, QStringLiteral("orderDealUpi"))), QStringLiteral("pavan@okaxis"));
        // The form passes this text on and the service refuses it, which is why the list of
        // actions at the end has "deal" twice.
        typeInto(provider.win(), fieldIn(provider, QStringLiteral("orderDealAmount")), QStringLiteral("lots"));
        send(provider);
        QTRY_COMPARE(sheetError(provider), QStringLiteral("Enter the amount in rupees, like 1500."));
        // After a refusal the form must be free again, or the second send below would do nothing.
        QVERIFY(form(provider) && !form(provider)->busy());
        // typeInto() has to replace the text already there: the stored amount must be 18500,
        // without the earlier word in front.
        typeInto(provider.win(), fieldIn(provider, QStringLiteral("orderDealAmount")), QStringLiteral("18500"));
        typeInto(provider.win(), fieldIn(provider, QStringLiteral("orderDealNote")), QStringLiteral("Tiles and labour"));
        // "Tiles and labour" has 16 characters, spaces included, out of the 200 allowed.
        QCOMPARE(textOf(provider.item(QStringLiteral("orderDealCounter"))), QStringLiteral("16/200"));
        provider.shot(QStringLiteral("deal_form"));
        send(provider);
        QVERIFY(sheetClosed(provider));
        QTRY_COMPARE(provider.window.toastText(), QStringLiteral("Sent — the client can see the amount"));
        const QJsonObject deal = o.dealOf(rig.order).toObject();
        QCOMPARE(deal.value(QLatin1String("amount")).toDouble(), 18500.0);
        QCOMPARE(deal.value(QLatin1String("upi")).toString(), QStringLiteral("pavan@okaxis"));
        QCOMPARE(deal.value(QLatin1String("note")).toString(), QStringLiteral("Tiles and labour"));
        // The customer sees the amount already but can't pay yet: payment opens once the proof of
        // the work has been sent.
        QTRY_VERIFY_WITH_TIMEOUT(customer.notes().contains(QStringLiteral("You pay after the provider sends proof of the completed work.")), 10000);
        QVERIFY(customer.notes().contains(QStringLiteral("Tiles and labour")));
        QCOMPARE(customer.steps(), (QStringList{"done", "done", "now", "todo"}));
        customer.shot(QStringLiteral("deal_set_customer"));

        // ---- mark completed with a proof: kind and size are checked on picking
        click(provider.win(), provider.button(QStringLiteral("Mark completed")));
        QVERIFY(sheetOpen(provider, QStringLiteral("Mark completed")));
        // Without a file the form gives its own message. The refused files that follow are
        // reported by toasts as soon as they are picked, before anything is sent.
        send(provider);
        QTRY_COMPARE(sheetError(provider), QStringLiteral("Choose a PDF or JPG showing the completed work."));
        QVERIFY(chooseFile(provider, file(QStringLiteral("scan.png"), 500)));
        QTRY_COMPARE(provider.window.toastText(), kWrongKind);
        // One byte over the limit. Together with the next file, which has exactly the limit, this
        // fixes the limit as a size that is still allowed.
        QVERIFY(chooseFile(provider, file(QStringLiteral("big.pdf"), kProofLargest + 1)));
        QTRY_COMPARE(provider.window.toastText(), kProofTooBig);
        // A refused file must not stay behind as the form's choice, or Send would take it.
        QVERIFY(!form(provider)->pick());
        // The ending in capitals is deliberate: the kind must be recognised in either case, and
        // the name must reach the customer as it was.
        const QString report = file(QStringLiteral("report.PDF"), kProofLargest);
        QVERIFY(chooseFile(provider, report));
        QTRY_COMPARE(textOf(provider.item(QStringLiteral("orderPickLine"))), QStringLiteral("📎 report.PDF · 2048 KB"));
        provider.shot(QStringLiteral("proof_form"));
        send(provider);
        QVERIFY(sheetClosed(provider));
        QTRY_COMPARE(provider.window.toastText(), QStringLiteral("Sent — the client has been asked to confirm"));
        QCOMPARE(o.statusOf(rig.order), QStringLiteral("awaiting_acknowledgement"));
        QFile sent(report);
        QVERIFY(sent.open(QIODevice::ReadOnly));
        // Compared byte for byte, so a cut or changed upload fails even when its size looks right.
        QCOMPARE(o.proofOf(rig.order), sent.readAll());
        QCOMPARE(o.proofNameOf(rig.order), QStringLiteral("report.PDF"));

        // ---- the customer pays by QR code
        QTRY_VERIFY_WITH_TIMEOUT(customer.button(QStringLiteral("Pay by QR code")), 10000);
        // While the deal is unpaid, paying takes the place of confirming. The confirm button comes
        // back after the provider has acknowledged the payment.
        QVERIFY(!customer.button(QStringLiteral("Confirm the work is done")));
        // The file's name is part of the link's label, so finding the link also proves that the
        // name came through the service.
        QVERIFY(customer.item(QStringLiteral("dealLink:Proof of completion: report.PDF")));
        customer.shot(QStringLiteral("awaiting_payment_customer"));
        click(customer.win(), customer.button(QStringLiteral("Pay by QR code")));
        // The title carries the deal's amount, so the customer sees it before scanning: 18500
        // becomes ₹18,500.
        QVERIFY(sheetOpen(customer, QStringLiteral("Pay ₹18,500")));
        QCOMPARE(textOf(customer.item(QStringLiteral("orderPayTo"))), QStringLiteral("To Pavan Kumar · Bathroom tiling #1040"));
        QVERIFY(customer.item(QStringLiteral("orderPayQr")));
        QCOMPARE(textOf(customer.item(QStringLiteral("orderPayUpi"))), QStringLiteral("pavan@okaxis"));
        QCOMPARE(textOf(customer.item(QStringLiteral("orderPayNote"))), QStringLiteral("Tiles and labour"));
        click(customer.win(), customer.item(QStringLiteral("orderCopyUpi")));
        // Reads the real clipboard, which the test overwrites. Another program that writes to it
        // at this moment would disturb the check.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pavan@okaxis"));
        QTRY_COMPARE(customer.window.toastText(), QStringLiteral("UPI ID copied"));
        send(customer);
        QTRY_COMPARE(sheetError(customer), QStringLiteral("Attach a screenshot of the payment from your UPI app."));
        // The payment screenshot has a limit of its own, 3072 KB against the proof's 2048 KB, so
        // it is tested at its own edge in the same two steps.
        QVERIFY(chooseFile(customer, file(QStringLiteral("huge.png"), kPayLargest + 1)));
        QTRY_COMPARE(customer.window.toastText(), kPayTooBig);
        const QString paid = file(QStringLiteral("paid.png"), kPayLargest, 'p');
        QVERIFY(chooseFile(customer, paid));
        QTRY_COMPARE(textOf(customer.item(QStringLiteral("orderPickLine"))), QStringLiteral("📎 paid.png · 3072 KB"));
        customer.shot(QStringLiteral("pay_form"));
        send(customer);
        QVERIFY(sheetClosed(customer));
        QTRY_COMPARE(customer.window.toastText(), QStringLiteral("Sent — waiting for the provider to confirm"));
        // The customer's word alone makes the deal "claimed", not paid. It takes the provider's
        // answer below to finish it.
        QCOMPARE(o.dealOf(rig.order).toObject().value(QLatin1String("status")).toString(), QStringLiteral("claimed"));
        QCOMPARE(o.dealProofOf(rig.order).size(), kPayLargest);
        QTRY_VERIFY(customer.notes().contains(QStringLiteral("Payment proof sent — waiting for the provider.")));
        customer.shot(QStringLiteral("claimed_customer"));

        // ---- the provider confirms the payment
        QTRY_VERIFY_WITH_TIMEOUT(provider.button(QStringLiteral("Payment received")), 10000);
        // The provider can open the customer's screenshot before deciding, so the link has to be
        // there together with the button.
        QVERIFY(provider.item(QStringLiteral("dealLink:View payment proof")));
        provider.shot(QStringLiteral("claimed_provider"));
        QVERIFY(pressAndAnswer(provider, QStringLiteral("Payment received"), true));
        QTRY_COMPARE(provider.window.toastText(), QStringLiteral("Deal done"));
        QTRY_COMPARE(textOf(provider.item(QStringLiteral("dealLineValue"))), QStringLiteral("Deal done · ₹18,500"));
        // The fourth step is done with the payment, although the customer hasn't confirmed the
        // work yet; the order's own status is still open at this point.
        QCOMPARE(provider.steps(), (QStringList{"done", "done", "done", "done"}));
        // The finished deal closes the chat, but not the panel: the customer still confirms the
        // work from it.
        QTRY_COMPARE(textOf(provider.item(QStringLiteral("orderClosedLine"))), QStringLiteral("This chat is closed — the deal is done."));

        // ---- the customer confirms the work
        QTRY_VERIFY_WITH_TIMEOUT(customer.button(QStringLiteral("Confirm the work is done")), 10000);
        customer.shot(QStringLiteral("paid_customer"));
        click(customer.win(), customer.button(QStringLiteral("Confirm the work is done")));
        // Opened by hand so that the question can be read before it is answered; it warns that the
        // job closes.
        QTRY_VERIFY(customer.dialog());
        QCOMPARE(textOf(customer.item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Confirm this work is done? The payment is settled to the provider and the job closes."));
        click(customer.win(), customer.item(QStringLiteral("confirmAction")));
        QTRY_COMPARE(customer.window.toastText(), QStringLiteral("Confirmed — thank you"));
        QCOMPARE(o.statusOf(rig.order), QStringLiteral("completed"));
        QTRY_VERIFY(customer.item(QStringLiteral("dealWorkDone")));
        // Read after the status is "completed", because the service sets this stamp with the
        // confirmation. Both windows must show the same one.
        const QString closing = QStringLiteral("Completed and confirmed on ") +
                                fmtStamp(o.jobOf(rig.order).value(QLatin1String("completedAt")));
        QCOMPARE(textOf(customer.item(QStringLiteral("dealClosingLine"))), closing);
        customer.shot(QStringLiteral("completed_customer"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(provider.item(QStringLiteral("dealClosingLine"))), closing, 10000);
        provider.shot(QStringLiteral("completed_provider"));
        // The complete history in order. "schedule" is the changed date, and the first "deal" is
        // the refused amount. The sends that the forms stopped themselves, such as an empty date
        // or a missing file, leave no entry.
        QCOMPARE(o.actionsOf(rig.order), (QStringList{"accept", "schedule", "deal", "deal", "complete", "deal/paid",
                                                      "deal/received", "acknowledge"}));
    }

    // One action at a time: while one runs every button is disabled and a second
    // press sends nothing; a failure shows the service's text and the panel its state.
    void oneActionAtATime() {
        // Starts in the middle of an order by writing its state to the service directly, so the
        // test needs no customer window and no earlier steps.
        OrderRig rig;
        QVERIFY(rig.startAll());
        service::Orders &o = rig.svc.orders();
        o.setStatus(rig.order, QStringLiteral("awaiting_acknowledgement"));
        o.setJob(rig.order, QJsonObject{{QStringLiteral("completionDate"), QStringLiteral("2025-03-10")},
                                        {QStringLiteral("acknowledgeDueAt"), QStringLiteral("2030-03-05T10:30:00Z")}});
        o.setCanDeal(rig.order, true);
        o.setDeal(rig.order, QJsonObject{{QStringLiteral("status"), QStringLiteral("claimed")},
                                         {QStringLiteral("amount"), 18500},
                                         {QStringLiteral("payable"), true},
                                         {QStringLiteral("upi"), QStringLiteral("pavan@okaxis")}});
        // The claimed deal gets a stored payment file too, so the service's state is the one a
        // real claim would leave.
        o.setDealProof(rig.order, QByteArray(300, 'j'), QStringLiteral("paid.jpg"));
        Side provider;
        QVERIFY(open(rig, provider, rig.p1.get(), QStringLiteral("Pavan")));
        QVERIFY(provider.button(QStringLiteral("Payment received")));
        QVERIFY(provider.button(QStringLiteral("Not received")));

        // Holds the answer back so that the running state lasts long enough to be looked at. The
        // checks down to the second press have to fit into this time.
        rig.svc.delayHead(QStringLiteral("/api/jobs/%1/deal/not-received").arg(rig.order), 1500);
        QVERIFY(pressAndAnswer(provider, QStringLiteral("Not received"), true));
        QTRY_VERIFY(provider.state()->acting());
        // The buttons stay on the panel while the action runs and are only disabled, so the lookup
        // can be used without a null test.
        QVERIFY(!provider.button(QStringLiteral("Payment received"))->isEnabled());
        QVERIFY(!provider.button(QStringLiteral("Not received"))->isEnabled());
        provider.shot(QStringLiteral("acting"));
        // Entering again sends nothing.
        provider.flow()->press(QVariantMap{{QStringLiteral("label"), QStringLiteral("Payment received")},
                                           {QStringLiteral("confirm"), QStringLiteral("x")},
                                           {QStringLiteral("confirmAction"), QStringLiteral("Received")},
                                           {QStringLiteral("path"), QStringLiteral("/api/jobs/%1/deal/received").arg(rig.order)}});
        // The press above went straight to the flow, past the disabled button, so the flow itself
        // has to refuse it. An allowed press would have opened its dialog within this pause.
        QTest::qWait(100);
        QVERIFY(!provider.dialog());
        QTRY_COMPARE_WITH_TIMEOUT(provider.window.toastText(), QStringLiteral("The client has been told"), 10000);
        QTRY_VERIFY(!provider.state()->acting());
        // The single entry proves that the second press left no trace in the service, even after
        // the first one ended.
        QCOMPARE(o.actionsOf(rig.order), QStringList{QStringLiteral("deal/not-received")});
        // The service asked for the payment again: the deal waits.
        QTRY_VERIFY(provider.notes().contains(QStringLiteral("Waiting for the client to pay.")));
        // The claim was turned down, so there is nothing left to confirm until the customer claims
        // again.
        QVERIFY(!provider.button(QStringLiteral("Payment received")));

        // A claim the service no longer has: its text, and the panel follows the pull.
        o.setDeal(rig.order, QJsonObject{{QStringLiteral("status"), QStringLiteral("claimed")},
                                         {QStringLiteral("amount"), 18500},
                                         {QStringLiteral("payable"), true}});
        // The claim was put back in the service alone, so the button returns with the next pull
        // and needs the longer wait.
        QTRY_VERIFY_WITH_TIMEOUT(provider.button(QStringLiteral("Payment received")), 10000);
        click(provider.win(), provider.button(QStringLiteral("Payment received")));
        QTRY_VERIFY(provider.dialog());
        QCOMPARE(textOf(provider.item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Has ₹18,500 reached your account? Confirm only after you have seen it in your bank or UPI "
                                "app. This cannot be undone, and it closes the chat."));
        // The service moves on before the answer.
        o.setDeal(rig.order, QJsonObject{{QStringLiteral("status"), QStringLiteral("unpaid")}, {QStringLiteral("amount"), 18500}});
        // The dialog was opened for a claim that is gone by now. The answer is still sent, and the
        // service is the one to refuse it.
        click(provider.win(), provider.item(QStringLiteral("confirmAction")));
        QTRY_COMPARE_WITH_TIMEOUT(provider.window.toastText(), QStringLiteral("This job has moved on. Please look again."), 10000);
        // The refusal must not leave the old buttons standing: the panel has to show the deal as
        // the service now has it.
        QTRY_VERIFY(provider.notes().contains(QStringLiteral("Not paid. It stays due on the client's account until it is paid.")));
        // A failed action must end the running state as a successful one does, or the panel's
        // buttons would stay disabled.
        QVERIFY(!provider.state()->acting());
        provider.shot(QStringLiteral("unpaid_provider"));
    }

    // Tapping the band folds the panel to its stepper, in every state.
    void folded() {
        // Uses the request state because it has both a note and buttons, so there is something to
        // disappear when the panel folds.
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.svc.orders().setStatus(rig.order, QStringLiteral("awaiting_provider"));
        Side provider;
        QVERIFY(open(rig, provider, rig.p1.get(), QStringLiteral("Pavan")));
        QVERIFY(provider.button(QStringLiteral("Accept job")));
        click(provider.win(), provider.item(QStringLiteral("orderBandChevron")));
        QTRY_VERIFY(!provider.state()->stripOpen());
        // Waited for apart from the state above: the flag can change before the buttons have left
        // the screen.
        QTRY_VERIFY(!provider.button(QStringLiteral("Accept job")));
        // notes() passes over hidden items, so an empty list means that no note is visible,
        // whether or not the items still exist.
        QVERIFY(provider.notes().isEmpty());
        QVERIFY(provider.item(QStringLiteral("dealStepper")));
        provider.shot(QStringLiteral("folded"));
        click(provider.win(), provider.item(QStringLiteral("orderBandChevron")));
        // The second click on the same control brings the actions back, so folding hides them
        // without ending or changing the request.
        QTRY_VERIFY(provider.button(QStringLiteral("Accept job")));
    }
};

// Makes the main function that runs the slots in the order they are declared. The include after it
// brings in the code moc generates, which a Q_OBJECT class declared in a .cpp file needs.
QTEST_MAIN(TestScreenDealFlow)
#include "test_screen_deal_flow.moc"
