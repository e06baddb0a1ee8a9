// The order panel and its forms on screen, for a provider and a customer on
// devices of their own going through the local service: a request declined, a
// whole order walked from the request to the paid deal and the confirmed work,
// one action at a time, failures and the folded panel.
#include "business/order_rig.h"
#include "business/screen_rig.h"

#include "business/deal_flow.h"
#include "business/order_forms.h"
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
    Gadget *device = nullptr;
    QString name;

    QQuickWindow *win() const { return window.win(); }
    QQuickItem *page() const { return window.item(QStringLiteral("orderChatScreen")); }
    OrderChatScreenState *state() const {
        QQuickItem *p = page();
        return p ? qobject_cast<OrderChatScreenState *>(p->property("screenState").value<QObject *>()) : nullptr;
    }
    DealFlow *flow() const {
        QQuickItem *strip = window.item(QStringLiteral("dealStripPanel"));
        return strip ? qobject_cast<DealFlow *>(strip->property("flow").value<QObject *>()) : nullptr;
    }
    QQuickItem *item(const QString &name) const { return window.item(name); }
    // The confirm dialog while it is open.
    QObject *dialog() const {
        for (QObject *o : window.top()->findChildren<QObject *>(QStringLiteral("confirmDialog")))
            if (o->property("opened").toBool()) return o;
        return nullptr;
    }
    QQuickItem *button(const QString &label) const { return item(QStringLiteral("dealButton:") + label); }
    // The texts of the panel's shown notes and warnings.
    QStringList notes() const {
        QStringList out;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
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
    void shot(const QString &what) const { QVERIFY(screenshot(win(), QStringLiteral("deal_flow_") + what)); }
};

QJsonObject orderMap(const QString &id, const QString &status) {
    return QJsonObject{{QStringLiteral("id"), id.toLongLong()},
                       {QStringLiteral("serviceName"), QStringLiteral("bathroom tiling")},
                       {QStringLiteral("status"), status}};
}

} // namespace

class TestScreenDealFlow : public QObject {
    Q_OBJECT
    QTemporaryDir files_;

    bool open(OrderRig &rig, Side &side, Gadget *device, const QString &name) {
        side.device = device;
        side.name = name;
        if (!side.window.show({1100, 860}, name)) return false;
        openOrderChat(side.window.root, device->store.get(), orderMap(rig.order, rig.svc.orders().statusOf(rig.order)));
        if (!QTest::qWaitFor([&] { return side.state() && side.state()->loaded() && side.flow(); }, 10000)) return false;
        return QTest::qWaitFor([&] {
            QQuickItem *f = side.window.item(QStringLiteral("popupFrame"));
            return f && f->opacity() >= 1.0;
        }, 5000);
    }

    // Presses a panel button and answers its confirmation dialog.
    static bool pressAndAnswer(Side &side, const QString &label, bool yes) {
        QQuickItem *b = side.button(label);
        if (!b) {
            qWarning("no button %s", qPrintable(label));
            return false;
        }
        click(side.win(), b);
        if (!QTest::qWaitFor([&] { return side.dialog() != nullptr; }, 5000)) return false;
        click(side.win(), side.item(yes ? QStringLiteral("confirmAction") : QStringLiteral("confirmCancel")));
        return QTest::qWaitFor([&] { return side.dialog() == nullptr; }, 5000);
    }

    QString file(const QString &name, qint64 size, char fill = 'x') {
        const QString path = files_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        QByteArray bytes(size, fill);
        if (name.endsWith(QLatin1String(".pdf"))) bytes.replace(0, 5, "%PDF-");
        f.write(bytes);
        return path;
    }

private slots:
    void initTestCase() {
        toastMs = 60000;
        OrderChatScreenState::pollMs = 300;
    }

    void requestDeclined() {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.svc.orders().setStatus(rig.order, QStringLiteral("awaiting_provider"));
        Side provider, customer;
        QVERIFY(open(rig, provider, rig.p1.get(), QStringLiteral("Pavan")));
        QVERIFY(open(rig, customer, rig.c1.get(), QStringLiteral("Chitra")));

        QCOMPARE(provider.steps(), (QStringList{"now", "todo", "todo", "todo"}));
        QCOMPARE(provider.notes(), QStringList{QStringLiteral("Accept this request and say when the work will be done, or decline it.")});
        QVERIFY(provider.button(QStringLiteral("Accept job")));
        QVERIFY(provider.button(QStringLiteral("Decline & refund")));
        QCOMPARE(customer.notes(), QStringList{QStringLiteral("Waiting for the provider to accept.")});
        QVERIFY(!customer.button(QStringLiteral("Accept job")));
        provider.shot(QStringLiteral("request_provider"));
        customer.shot(QStringLiteral("request_customer"));

        // Cancel sends nothing.
        click(provider.win(), provider.button(QStringLiteral("Decline & refund")));
        QTRY_VERIFY(provider.dialog());
        QCOMPARE(textOf(provider.item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Decline this job? The customer is refunded in full, and nothing is added to your responses."));
        QCOMPARE(textOf(provider.item(QStringLiteral("confirmAction"))), QStringLiteral("Decline"));
        provider.shot(QStringLiteral("decline_confirm"));
        click(provider.win(), provider.item(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!provider.dialog());
        QTest::qWait(300);
        QCOMPARE(rig.svc.orders().actionsOf(rig.order), QStringList());

        QVERIFY(pressAndAnswer(provider, QStringLiteral("Decline & refund"), true));
        QTRY_COMPARE(provider.window.toastText(), QStringLiteral("Declined — the customer has been refunded"));
        QCOMPARE(rig.svc.orders().actionsOf(rig.order), QStringList{QStringLiteral("decline")});
        QCOMPARE(rig.svc.orders().statusOf(rig.order), QStringLiteral("declined"));
        const QString closing = QStringLiteral("Declined and refunded on ") +
                                fmtStamp(rig.svc.orders().jobOf(rig.order).value(QLatin1String("decidedAt")));
        QTRY_COMPARE(provider.notes(), QStringList{closing});
        QCOMPARE(provider.steps(), (QStringList{"no", "todo", "todo", "todo"}));
        QVERIFY(!provider.button(QStringLiteral("Accept job")));
        provider.shot(QStringLiteral("declined_provider"));
        // The customer's next pull shows the same.
        QTRY_COMPARE_WITH_TIMEOUT(customer.notes(), QStringList{closing}, 10000);
        QVERIFY(textOf(customer.item(QStringLiteral("orderClosedLine"))) == QStringLiteral("This chat is closed."));
        customer.shot(QStringLiteral("declined_customer"));
    }

    // One action at a time: while one runs every button is disabled and a second
    // press sends nothing; a failure shows the service's text and the panel its state.
    void oneActionAtATime() {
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
        o.setDealProof(rig.order, QByteArray(300, 'j'), QStringLiteral("paid.jpg"));
        Side provider;
        QVERIFY(open(rig, provider, rig.p1.get(), QStringLiteral("Pavan")));
        QVERIFY(provider.button(QStringLiteral("Payment received")));
        QVERIFY(provider.button(QStringLiteral("Not received")));

        rig.svc.delayHead(QStringLiteral("/api/jobs/%1/deal/not-received").arg(rig.order), 1500);
        QVERIFY(pressAndAnswer(provider, QStringLiteral("Not received"), true));
        QTRY_VERIFY(provider.state()->acting());
        QVERIFY(!provider.button(QStringLiteral("Payment received"))->isEnabled());
        QVERIFY(!provider.button(QStringLiteral("Not received"))->isEnabled());
        provider.shot(QStringLiteral("acting"));
        // Entering again sends nothing.
        provider.flow()->press(QVariantMap{{QStringLiteral("label"), QStringLiteral("Payment received")},
                                           {QStringLiteral("confirm"), QStringLiteral("x")},
                                           {QStringLiteral("confirmAction"), QStringLiteral("Received")},
                                           {QStringLiteral("path"), QStringLiteral("/api/jobs/%1/deal/received").arg(rig.order)}});
        QTest::qWait(100);
        QVERIFY(!provider.dialog());
        QTRY_COMPARE_WITH_TIMEOUT(provider.window.toastText(), QStringLiteral("The client has been told"), 10000);
        QTRY_VERIFY(!provider.state()->acting());
        QCOMPARE(o.actionsOf(rig.order), QStringList{QStringLiteral("deal/not-received")});
        // The service asked for the payment again: the deal waits.
        QTRY_VERIFY(provider.notes().contains(QStringLiteral("Waiting for the client to pay.")));
        QVERIFY(!provider.button(QStringLiteral("Payment received")));

        // A claim the service no longer has: its text, and the panel follows the pull.
        o.setDeal(rig.order, QJsonObject{{QStringLiteral("status"), QStringLiteral("claimed")},
                                         {QStringLiteral("amount"), 18500},
                                         {QStringLiteral("payable"), true}});
        QTRY_VERIFY_WITH_TIMEOUT(provider.button(QStringLiteral("Payment received")), 10000);
        click(provider.win(), provider.button(QStringLiteral("Payment received")));
        QTRY_VERIFY(provider.dialog());
        QCOMPARE(textOf(provider.item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Has ₹18,500 reached your account? Confirm only after you have seen it in your bank or UPI "
                                "app. This cannot be undone, and it closes the chat."));
        // The service moves on before the answer.
        o.setDeal(rig.order, QJsonObject{{QStringLiteral("status"), QStringLiteral("unpaid")}, {QStringLiteral("amount"), 18500}});
        click(provider.win(), provider.item(QStringLiteral("confirmAction")));
        QTRY_COMPARE_WITH_TIMEOUT(provider.window.toastText(), QStringLiteral("This job has moved on. Please look again."), 10000);
        QTRY_VERIFY(provider.notes().contains(QStringLiteral("Not paid. It stays due on the client's account until it is paid.")));
        QVERIFY(!provider.state()->acting());
        provider.shot(QStringLiteral("unpaid_provider"));
    }

    // Tapping the band folds the panel to its stepper, in every state.
    void folded() {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.svc.orders().setStatus(rig.order, QStringLiteral("awaiting_provider"));
        Side provider;
        QVERIFY(open(rig, provider, rig.p1.get(), QStringLiteral("Pavan")));
        QVERIFY(provider.button(QStringLiteral("Accept job")));
        click(provider.win(), provider.item(QStringLiteral("orderBandChevron")));
        QTRY_VERIFY(!provider.state()->stripOpen());
        QTRY_VERIFY(!provider.button(QStringLiteral("Accept job")));
        QVERIFY(provider.notes().isEmpty());
        QVERIFY(provider.item(QStringLiteral("dealStepper")));
        provider.shot(QStringLiteral("folded"));
        click(provider.win(), provider.item(QStringLiteral("orderBandChevron")));
        QTRY_VERIFY(provider.button(QStringLiteral("Accept job")));
    }
};

QTEST_MAIN(TestScreenDealFlow)
#include "test_screen_deal_flow.moc"
