// The demo world's orders as a new user meets them: Asha signs in on a fresh
// device and finds her orders with Kabir in their several states; the order
// chats' texts open on it, Kabir answers a new text, and the proofs are a PDF
// the service renders and a photo.
#include "core/road_rig.h"

#include "business/doc_view.h"
#include "business/order_chat.h"
#include "business/order_keys.h"
#include "service/demo.h"
#include "service/orders.h"

#include <QJsonArray>
#include <QTest>

using namespace quel;

namespace {

// Takes the first order whose serviceName matches. With no match it gives an empty object, so a
// chained read of "id" yields an empty text rather than a crash.
QJsonObject byService(const QJsonArray &orders, const QString &name)
{
    for (const QJsonValue &o : orders)
        if (o.toObject().value(QLatin1String("serviceName")).toString() == name) return o.toObject();
    return {};
}

// Ends a device as a closing app does, and lets the work waiting on it see its end.
void finish(road::Gadget &g)
{
    *g.hold = false;
    g.store.reset();
    g.ring.reset();
    g.api.reset();
    // qWait runs the event loop for 30 ms. A plain sleep would not deliver the queued callbacks
    // that are to notice the objects dropped above.
    QTest::qWait(30);
}

} // namespace

// Each slot makes its own LocalService, so no orders carry over between tests. The slots share
// only dir_, which holds the CA file and is removed with the object.
class TestDemoOrders : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QJsonObject pull(road::Gadget &g, const QString &order)
    {
        const auto r = test::run(g.api->req(QStringLiteral("GET"), QStringLiteral("/api/jobs/%1/chat?after=0&device=%2")
                                                                        .arg(order, g.ring->device->id)));
        // QVERIFY expands to a bare return, which does not compile in a function that returns a
        // value, so a failed pull ends the whole run here.
        if (!r.ok()) qFatal("pull failed: %s", qPrintable(r.describe()));
        return r.value->toObject();
    }
    // Reads a chat as the device sees it: a new pull, then keys synced from its "e2e" part for the
    // caller's role, then each message opened with those keys. The sync has to come before OM::of,
    // which gets the keys to open the texts.
    QStringList texts(road::Gadget &g, const QString &order)
    {
        const QJsonObject pulled = pull(g, order);
        OrderKeys keys(g.store.get(), order);
        keys.sync(pulled.value(QLatin1String("e2e")).toObject(), pulled.value(QLatin1String("role")).toString());
        QStringList out;
        for (const QJsonValue &v : pulled.value(QLatin1String("messages")).toArray()) {
            const OM m = OM::of(v.toObject(), keys, 0);
            // System messages are left out. A message without a readable text still takes a place
            // as "<locked>", so both the size and the positions of the list can be relied on.
            if (m.from != QLatin1String("system")) out << m.text.value_or(QStringLiteral("<locked>"));
        }
        return out;
    }

private slots:
    void aFreshDeviceFindsTheOrdersAndReadsThem()
    {
        service::LocalService svc;
        QVERIFY(svc.listen());
        const QString ca = test::writeCa(dir_, svc.caPem());
        const service::Demo demo = service::seedDemo(svc);
        const QString asha = demo.users.at(0);
        road::Gadget phone(svc, ca, asha);
        phone.clock.now = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(phone.start());

        const QJsonArray orders = svc.orders().ordersOf(asha);
        QCOMPARE(orders.size(), 5);
        QStringList statuses;
        int withChat = 0;
        for (const QJsonValue &o : orders) {
            statuses << o.toObject().value(QLatin1String("status")).toString();
            withChat += orderHasChat(o.toObject()) ? 1 : 0;
        }
        // Sorting makes the check independent of the order in which ordersOf lists them. The
        // expected list is alphabetical for the same reason, so a new status has to be put in its
        // sorted place.
        statuses.sort();
        QCOMPARE(statuses, (QStringList{"accepted", "awaiting_acknowledgement", "awaiting_provider", "completed", "declined"}));
        QCOMPARE(withChat, 4); // the declined order has none
        // Kabir sees the same orders from his side.
        QCOMPARE(svc.orders().ordersOf(demo.users.at(3)).size(), 5);

        // Going through toVariant reads an id stored as a number as well as one stored as text;
        // QJsonValue::toString alone gives an empty text for a number.
        const QString tiling = byService(orders, QStringLiteral("bathroom tiling")).value(QLatin1String("id")).toVariant().toString();
        const QJsonObject pulled = pull(phone, tiling);
        QCOMPARE(pulled.value(QLatin1String("role")).toString(), QStringLiteral("customer"));
        QCOMPARE(pulled.value(QLatin1String("other")).toString(), QStringLiteral("Kabir Shah"));
        QCOMPARE(pulled.value(QLatin1String("deal")).toObject().value(QLatin1String("status")).toString(), QStringLiteral("waiting"));
        // The whole list is compared, so this also shows that none of the four texts came back as
        // "<locked>" and that they keep their order.
        QCOMPARE(texts(phone, tiling), (QStringList{QStringLiteral("Hi Kabir, can you start on Monday?"),
                                                     QStringLiteral("Yes, Monday 10:30 works. I will bring the tile samples."),
                                                     QStringLiteral("Great, see you then 👍"),
                                                     QStringLiteral("Please check the amount when you can.")}));

        // A new text is answered after a short pause, sealed so that it opens here.
        const QJsonObject now = pull(phone, tiling);
        // These keys work on the phone's own store, and write gets the "e2e" part of the pull made
        // just before, along with the role the phone has in this order.
        OrderKeys keys(phone.store.get(), tiling);
        const auto sealed = test::run(keys.write(now.value(QLatin1String("e2e")).toObject(), QStringLiteral("customer"),
                                                 QStringLiteral("Is Tuesday fine too?")));
        QVERIFY(sealed.ok());
        // The body carries just the sealed value under "enc"; the readable text is not sent beside
        // it.
        const auto sent = test::run(phone.api->req(QStringLiteral("POST"), QStringLiteral("/api/jobs/%1/chat").arg(tiling),
                                                   QJsonObject{{QStringLiteral("enc"), *sealed.value}}));
        QVERIFY(sent.ok());
        // Pulls again on each try until the count fits or 8 seconds pass: four seeded texts, the
        // one just sent and Kabir's answer make 6.
        QTRY_COMPARE_WITH_TIMEOUT(texts(phone, tiling).size(), 6, 8000);
        const QStringList after = texts(phone, tiling);
        QCOMPARE(after.at(4), QStringLiteral("Is Tuesday fine too?"));
        // The wording of the answer is left open. What counts is that it could be opened on this
        // device and is not empty.
        QVERIFY(after.at(5) != QLatin1String("<locked>"));
        QVERIFY(!after.at(5).isEmpty());

        // The closed orders: the chat of the done one keeps its texts.
        const QString balcony = byService(orders, QStringLiteral("balcony waterproofing")).value(QLatin1String("id")).toVariant().toString();
        QCOMPARE(pull(phone, balcony).value(QLatin1String("open")).toBool(), false);
        QVERIFY(!texts(phone, balcony).contains(QStringLiteral("<locked>")));
        finish(phone);
    }

    void theProofsAreAPdfAndAPhoto()
    {
        service::LocalService svc;
        QVERIFY(svc.listen());
        const QString ca = test::writeCa(dir_, svc.caPem());
        const service::Demo demo = service::seedDemo(svc);
        road::Gadget phone(svc, ca, demo.users.at(0));
        QVERIFY(phone.start());
        const QJsonArray orders = svc.orders().ordersOf(demo.users.at(0));
        const QJsonObject painting = byService(orders, QStringLiteral("wall painting"));
        QCOMPARE(painting.value(QLatin1String("proof")).toObject().value(QLatin1String("originalName")).toString(),
                 QStringLiteral("Painting completion report.pdf"));
        const QString id = painting.value(QLatin1String("id")).toVariant().toString();
        const auto pdf = test::run(phone.api->bytes(*docPathOf(QStringLiteral("/api/jobs/%1/proof").arg(id), {})));
        QVERIFY(pdf.ok());
        // docKindOf gets the bytes alone, without a file name or content type, so the kind must
        // come from the content.
        QCOMPARE(docKindOf(*pdf.value), QStringLiteral("pdf"));
        const auto pages = test::run(phone.api->raw(QStringLiteral("/api/cv/doc-pages"), *pdf.value, QStringLiteral("application/pdf")));
        QVERIFY(pages.ok());
        // The status is checked apart from ok(), since raw hands back the status together with the
        // data.
        QCOMPARE(pages.value->status, 200);
        const QJsonObject answer = pages.value->data.toObject();
        // "total" counts the pages of the document while "pages" holds the pictures sent, so the
        // two may differ: here 6 pages give 4 pictures. The two-page file in the next test comes
        // back whole.
        QCOMPARE(answer.value(QLatin1String("total")).toInt(), 6);
        QCOMPARE(answer.value(QLatin1String("pages")).toArray().size(), 4);
        const QImage first = decodeDocPicture(unb64(answer.value(QLatin1String("pages")).toArray().first().toString()));
        QVERIFY(!first.isNull());
        // A loose check of the shape that rejects a narrow strip: a picture 600 wide and 800 high
        // passes with 600 > 400, one 300 wide would not.
        QVERIFY(first.width() > first.height() / 2);

        const QString balcony = byService(orders, QStringLiteral("balcony waterproofing")).value(QLatin1String("id")).toVariant().toString();
        const auto photo = test::run(phone.api->bytes(QStringLiteral("/api/jobs/%1/deal/proof").arg(balcony)));
        QVERIFY(photo.ok());
        QCOMPARE(docKindOf(*photo.value), QStringLiteral("image"));
        QVERIFY(!decodeDocPicture(*photo.value).isNull());
        finish(phone);
    }

    void theRendererRefusesWhatIsNoPdf()
    {
        // renderPages is called directly on the service's orders, so this test needs no listen(),
        // no device and no finish().
        service::LocalService svc;
        // A correct PDF header is not enough. A broken body gets the same error text as bytes that
        // were no PDF at all.
        QCOMPARE(svc.orders().renderPages("%PDF-1.4 but nothing after").value(QLatin1String("error")).toString(),
                 QStringLiteral("This PDF could not be read."));
        QCOMPARE(svc.orders().renderPages("hello").value(QLatin1String("error")).toString(),
                 QStringLiteral("This PDF could not be read."));
        // textPdf makes one page for each string, so two strings must give a total of 2 and two
        // pictures.
        const QJsonObject two = svc.orders().renderPages(service::textPdf({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(two.value(QLatin1String("total")).toInt(), 2);
        QCOMPARE(two.value(QLatin1String("pages")).toArray().size(), 2);
    }
};

// Supplies main() with an application object, which the event loop behind the waits needs. The moc
// include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDemoOrders)
#include "test_demo_orders.moc"
