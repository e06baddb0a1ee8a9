/*
 * Builds five orders between one customer and one provider, from declined to waiting for
 * acceptance, and keeps both parties' devices alive afterwards. Chat texts are really sealed: a
 * device makes a random key, wraps it for the devices of both parties, posts the wraps to the
 * service, and the other side opens its wrap before it writes. Histories are seeded first; then
 * two hooks are set on Orders, one that hands keys to new devices before a pull and one that lets
 * the provider answer. The helper object is a child of the service, so it lives as long as the
 * hooks can use it.
 */
#include "service/demo_orders.h"

#include "core/crypto.h"
#include "core/keys.h"
#include "core/order_seal.h"
#include "service/keys_state.h"
#include "service/local_service.h"
#include "service/maker.h"
#include "service/orders.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

namespace quel::service {

namespace {

// A party's order device: its pair and the order keys it holds.
struct OrderDevice {
    QString user;
    // Either "customer" or "provider". The same string marks who sent a message and is compared
    // with the sides that have already wrapped a key, so it must match the service's spelling.
    QString role;
    // The private half stays here; the service is given only the public one.
    KeyPair pair;
    QHash<QString, QByteArray> keys; // "order|kid" -> key
};

// Key ids are looked up together with their order, so the same kid in two orders cannot mix up
// their keys.
QString tag(const QString &order, const QString &kid) { return order + QLatin1Char('|') + kid; }

QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A photo of a payment slip: a card with a green band and a big tick.
QByteArray paymentPhoto()
{
    QImage img(720, 960, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 720, 960);
    bg.setColorAt(0, QColor(0xE8F5E9));
    bg.setColorAt(1, QColor(0xC8E6C9));
    p.fillRect(img.rect(), bg);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(80, 120, 560, 720), 28, 28);
    p.setBrush(QColor(0x00A884));
    p.drawRoundedRect(QRectF(80, 120, 560, 140), 28, 28);
    p.drawEllipse(QRectF(280, 330, 160, 160));
    p.setPen(QPen(Qt::white, 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick stays inside the circle, whose centre is (360, 410) and radius 80.
    p.drawPolyline(QPolygonF({QPointF(318, 412), QPointF(350, 444), QPointF(404, 378)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDDE3E6));
    // Five grey bars stand for lines of text, at y = 560, 612, 664, 716 and 768, with widths
    // alternating between 440 and 300. The last one ends at 790, still inside the card, which ends
    // at 840.
    for (int i = 0; i < 5; ++i) p.drawRoundedRect(QRectF(140, 560 + i * 52, i % 2 ? 300 : 440, 22), 11, 11);
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // Written as JPEG to agree with the payment.jpg name the proof is stored under.
    QImageWriter w(&buf, "jpeg");
    w.setQuality(85);
    w.write(img);
    return out;
}

// Used in turn, starting again after the last one.
const char *const kProviderReplies[] = {
    "Noted, thank you!",
    "Sure, I will take care of it.",
    "Okay, I will call you before I come.",
    "Got it. See you soon.",
};

// Plays both parties' devices. Each method takes the device that acts, so the same code serves
// either side, and what a device knows is just what it made or could open from the service.
class DemoOrderDevices : public QObject {
public:
    DemoOrderDevices(LocalService &s, const QString &customer, const QString &provider) : QObject(&s), s_(s)
    {
        // The order of this list fixes the positions in devices_ that customer() and provider()
        // rely on.
        for (const auto &[user, role] : {std::pair{customer, QStringLiteral("customer")},
                                         std::pair{provider, QStringLiteral("provider")}}) {
            OrderDevice d{user, role, KeyPair::generate(), {}};
            s_.keys().addDevice(user, d.pair.pub);
            devices_.append(d);
        }
    }

    // The references stay valid after the constructor, because nothing is added to or removed from
    // devices_ later.
    OrderDevice &customer() { return devices_[0]; }
    OrderDevice &provider() { return devices_[1]; }

    // The parties' devices, as a pull lists them.
    QList<QPair<QString, QString>> partyDevices(const QString &order) const
    {
        // Asked afresh on each call, so a device registered after seeding is included the next
        // time keys are shared.
        QList<QPair<QString, QString>> out;
        Orders &o = s_.orders();
        for (const QString &user : {o.customerOf(order), o.providerOf(order)})
            for (const QString &id : s_.keys().devicesOf(user)) out.append({id, s_.keys().pubOf(id)});
        return out;
    }

    // Opens the wraps addressed to the device that come from a party's device.
    void learn(OrderDevice &d, const QString &order)
    {
        // Only wraps made by a device of the customer or provider are accepted; a key from any
        // other public key is passed over even if it would open.
        QSet<QString> pubs;
        for (const auto &[id, pub] : partyDevices(order)) pubs.insert(pub);
        for (const QString &kid : s_.orders().kids(order)) {
            if (d.keys.contains(tag(order, kid))) continue;
            for (const QJsonValue &v : s_.orders().wrapsFor(order, kid, d.pair.id)) {
                const QJsonObject w = v.toObject();
                const QString pub = w.value(QLatin1String("pub")).toString();
                if (!pubs.contains(pub)) continue;
                try {
                    // The wrapping key comes from this device's private number and the sender's
                    // public key. The sender reached the same one from its own private number and
                    // this device's public key, so no secret has to be sent.
                    const QByteArray key = openOrderWrap(orderWrapKeyFor(d.pair.d, pub), w.value(QLatin1String("iv")).toString(),
                                                         w.value(QLatin1String("ct")).toString(), order, kid);
                    // Order keys are 32 bytes. One of another length is dropped and the next wrap
                    // for the same kid is tried.
                    if (key.size() != 32) continue;
                    d.keys.insert(tag(order, kid), key);
                    // One good wrap is enough. A wrap that fails to open throws and is skipped, so
                    // it cannot stop the ones after it.
                    break;
                } catch (const CryptoError &) {
                }
            }
        }
    }

    // Wraps of the keys the device holds for the parties' devices lacking one from its side.
    void share(OrderDevice &d, const QString &order)
    {
        // Learning first lets a device pass on keys the other party made, not just its own.
        learn(d, order);
        for (const QString &kid : s_.orders().kids(order)) {
            const auto held = d.keys.constFind(tag(order, kid));
            // A key this device could not open cannot be wrapped for others.
            if (held == d.keys.constEnd()) continue;
            QJsonObject wraps;
            for (const auto &[id, pub] : partyDevices(order)) {
                // Checked by side and not only by device: a wrap from the provider does not stop
                // the customer's device from adding its own. A new device therefore gets up to two
                // wraps of a key, one from each party, and a second run finds nothing to add.
                if (s_.orders().sidesFor(order, kid, id).contains(d.role)) continue;
                try {
                    // A public key that cannot be used throws, and just that device is left out.
                    wraps.insert(id, orderWrap(orderWrapKeyFor(d.pair.d, pub), d.pair.pub, order, kid, *held));
                } catch (const CryptoError &) {
                }
            }
            if (!wraps.isEmpty()) post(d, order, kid, wraps);
        }
    }

    // A new key made by the device and wrapped for every device of both parties.
    QString makeKey(OrderDevice &d, const QString &order)
    {
        // Six random bytes give a kid of 12 hex digits.
        const QString kid = hexOf(randomBytes(6));
        const QByteArray key = randomBytes(32);
        QJsonObject wraps;
        for (const auto &[id, pub] : partyDevices(order))
            wraps.insert(id, orderWrap(orderWrapKeyFor(d.pair.d, pub), d.pair.pub, order, kid, key));
        // The wraps include this device's own, since it is among the parties' devices.
        post(d, order, kid, wraps);
        d.keys.insert(tag(order, kid), key);
        newest_.insert(order, kid);
        return kid;
    }

    // A text sealed by the device with the order's newest key it holds.
    qint64 say(OrderDevice &d, const QString &order, const QString &text, qint64 at)
    {
        // Without this step a party would not see a key the other one just made and would make a
        // second key. In the balcony order the provider makes the key, and the customer's first
        // text finds it here.
        learn(d, order);
        QString kid;
        // The last match wins, so this picks the newest held key as long as kids() lists them
        // oldest first.
        for (const QString &k : s_.orders().kids(order))
            if (d.keys.contains(tag(order, k))) kid = k;
        // Reached when the order has no key yet, or none that this device can open.
        if (kid.isEmpty()) kid = makeKey(d, order);
        // The role goes into the sealing as well as into addMessage, and the two must name the
        // same sender.
        const QJsonObject enc = sealOrderText(d.keys.value(tag(order, kid)), order, kid, d.role, text);
        return s_.orders().addMessage(order, d.role, QJsonObject{{QStringLiteral("enc"), enc}}, at);
    }

    // Starts the live behaviour, for the orders listed in `talking`. seedDemoOrders calls it last,
    // so neither hook is in place while the histories are written.
    void follow(const QStringList &talking)
    {
        talking_ = talking;
        Orders &o = s_.orders();
        // Runs before the pull is answered, so a device that has just been added finds its wraps
        // in that same pull. Both parties share, which gives it a wrap from each side. Orders the
        // service does not know are ignored.
        o.beforePull = [this](const QString &order, const QString &) {
            if (!s_.orders().ids().contains(order)) return;
            share(customer(), order);
            share(provider(), order);
        };
        // Only the customer's messages are answered. The provider's reply is a message too, and
        // answering it would never end.
        o.afterMessage = [this](const QString &order, const QString &from) {
            if (from != QLatin1String("customer") || !talking_.contains(order)) return;
            // With `this` as the context, a pending reply is dropped if the object is destroyed
            // during the pause.
            QTimer::singleShot(replyDelayMs, this, [this, order] {
                Orders &o = s_.orders();
                // Counted when the pause is over, so texts that came in meanwhile are marked too.
                // Each text starts its own timer, so two quick texts get two replies.
                const qint64 last = o.messages(order).size();
                // The provider receives and reads before answering. With 7 messages in the chat
                // both marks go to 7, the reply becomes number 8, and the marks below move to 8 to
                // cover the provider's own text.
                o.setGot(order, QStringLiteral("provider"), last);
                o.setSeen(order, QStringLiteral("provider"), last);
                // The counter is shared by all orders, so the replies go round across chats: the
                // fifth one is the first text again.
                const QString reply = QString::fromUtf8(kProviderReplies[replies_++ % int(std::size(kProviderReplies))]);
                say(provider(), order, reply, QDateTime::currentMSecsSinceEpoch());
                o.setGot(order, QStringLiteral("provider"), last + 1);
                o.setSeen(order, QStringLiteral("provider"), last + 1);
            });
        };
    }

    // The pause before a reply, in milliseconds. It is read when a message arrives, so a change
    // affects later messages only.
    int replyDelayMs = 2500;

private:
    void post(OrderDevice &d, const QString &order, const QString &kid, const QJsonObject &wraps)
    {
        // Keys go in through the same request a client would send, as the device's user, and not
        // by writing to the state directly.
        const ExtraCall call{"POST", QStringLiteral("/api/jobs/%1/chat/key").arg(order), {}, "application/json",
                             compact(QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("wraps"), wraps}}), d.user};
        s_.orders().answer(call);
    }

    LocalService &s_;
    QList<OrderDevice> devices_;
    QHash<QString, QString> newest_;
    // Orders where the provider answers; set by follow() and empty until then.
    QStringList talking_;
    int replies_ = 0;
};

// A calendar date in local time, such as day(-7) for a week ago.
QString day(int fromToday) { return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate); }

// A moment in UTC with milliseconds: stamp(0) is 1970-01-01T00:00:00.000Z.
QString stamp(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

} // namespace

DemoOrders seedDemoOrders(LocalService &s, const QString &customer, const QString &provider)
{
    Orders &o = s.orders();
    // Owned by the service through its QObject parent, so it outlives this function and needs no
    // delete here.
    auto *devices = new DemoOrderDevices(s, customer, provider);
    OrderDevice &c = devices->customer();
    OrderDevice &p = devices->provider();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = 60 * 1000;
    const qint64 hour = 60 * minute;
    const qint64 dayMs = 24 * hour;
    DemoOrders demo{customer, provider, {}};

    // Declined at once: no chat.
    const QString door = o.addOrder(customer, provider, QStringLiteral("door repair"), QStringLiteral("declined"));
    o.setOpen(door, false);
    o.setJob(door, QJsonObject{{QStringLiteral("decidedAt"), stamp(now - 12 * dayMs)}, {QStringLiteral("free"), true}});

    // Done and paid; the chat is closed but keeps its messages.
    const QString balcony = o.addOrder(customer, provider, QStringLiteral("balcony waterproofing"), QStringLiteral("completed"));
    // A key exists before the first text, and both sides then write with it. System lines are
    // handed over as plain text and need no key.
    devices->makeKey(p, balcony);
    o.addSystemLine(balcony, QStringLiteral("Order placed."), now - 9 * dayMs);
    o.addSystemLine(balcony, QStringLiteral("Kabir accepted the job."), now - 9 * dayMs + 2 * hour);
    devices->say(c, balcony, QStringLiteral("The balcony leaks near the drain pipe."), now - 9 * dayMs + 3 * hour);
    devices->say(p, balcony, QStringLiteral("I will seal it with two coats. Half a day of work."), now - 9 * dayMs + 4 * hour);
    o.addSystemLine(balcony, QStringLiteral("Payment confirmed. The deal is done."), now - 6 * dayMs);
    devices->say(c, balcony, QStringLiteral("Thank you, no more leaks!"), now - 6 * dayMs + hour);
    o.setDeal(balcony, QJsonObject{{QStringLiteral("status"), QStringLiteral("done")},
                                   {QStringLiteral("amount"), 6400},
                                   {QStringLiteral("note"), QStringLiteral("Two coats, materials included")}});
    // The deal's proof is the payment photo; the wall painting order below has a proof of the work
    // instead.
    o.setDealProof(balcony, paymentPhoto(), QStringLiteral("payment.jpg"));
    o.setJob(balcony, QJsonObject{{QStringLiteral("completedAt"), stamp(now - 6 * dayMs)},
                                  {QStringLiteral("completionDate"), day(-7)}});
    o.setOpen(balcony, false);

    // Work done; the customer is asked to confirm, the proof is a PDF report.
    const QString painting = o.addOrder(customer, provider, QStringLiteral("wall painting"),
                                        QStringLiteral("awaiting_acknowledgement"));
    devices->makeKey(p, painting);
    o.addSystemLine(painting, QStringLiteral("Order placed."), now - 4 * dayMs);
    o.addSystemLine(painting, QStringLiteral("Kabir accepted the job."), now - 4 * dayMs + hour);
    devices->say(c, painting, QStringLiteral("Living room in ivory, bedroom in pale blue please."), now - 4 * dayMs + 2 * hour);
    devices->say(p, painting, QStringLiteral("Done. I have uploaded the completion report."), now - 3 * hour);
    o.addSystemLine(painting, QStringLiteral("Kabir marked the work as completed."), now - 3 * hour + minute);
    // Each room becomes a page, so the report has six pages and gives a viewer something to scroll
    // through.
    const QStringList rooms = {QStringLiteral("Living room"), QStringLiteral("Bedroom"), QStringLiteral("Kitchen"),
                               QStringLiteral("Hallway"), QStringLiteral("Balcony"), QStringLiteral("Materials")};
    QStringList pages;
    for (const QString &room : rooms)
        pages << room + QStringLiteral("\n\nWalls cleaned, primed and painted in two coats.\nEdges taped and finished.\n"
                                       "Furniture covered and put back.\n\nChecked by: Kabir Shah");
    o.setProof(painting, textPdf(pages, QStringLiteral("Painting completion report")),
               QStringLiteral("Painting completion report.pdf"));
    o.setJob(painting, QJsonObject{{QStringLiteral("acknowledgeDueAt"), stamp(now + 2 * dayMs)},
                                   {QStringLiteral("completionDate"), day(0)}});
    // The work is finished here, so the amount can be paid now; in the tiling order below it
    // cannot yet.
    o.setDeal(painting, QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting")},
                                    {QStringLiteral("amount"), 12000},
                                    {QStringLiteral("payable"), true},
                                    {QStringLiteral("upi"), QStringLiteral("kabir.shah@okaxis")},
                                    {QStringLiteral("payee"), QStringLiteral("Kabir Shah")}});
    o.setCanDeal(painting, true);
    // Marks are message numbers counted from 1, system lines included. Number 4 is the provider's
    // last text: it has reached the customer, who has read up to 3, so it shows as delivered but
    // not read.
    o.setGot(painting, QStringLiteral("customer"), 4);
    o.setSeen(painting, QStringLiteral("customer"), 3);

    // Accepted, with a meeting and a deal amount waiting to be paid.
    const QString tiling = o.addOrder(customer, provider, QStringLiteral("bathroom tiling"), QStringLiteral("accepted"));
    devices->makeKey(p, tiling);
    o.addSystemLine(tiling, QStringLiteral("Order placed."), now - 2 * dayMs);
    o.addSystemLine(tiling, QStringLiteral("Kabir accepted the job."), now - 2 * dayMs + 30 * minute);
    devices->say(c, tiling, QStringLiteral("Hi Kabir, can you start on Monday?"), now - 2 * dayMs + hour);
    devices->say(p, tiling, QStringLiteral("Yes, Monday 10:30 works. I will bring the tile samples."), now - 2 * dayMs + 2 * hour);
    devices->say(c, tiling, QStringLiteral("Great, see you then 👍"), now - 2 * dayMs + 3 * hour);
    // The amount is written out in this text and again as 18500 in the deal below; keep the two
    // equal.
    o.addSystemLine(tiling, QStringLiteral("The deal amount is ₹18,500."), now - 50 * minute);
    devices->say(p, tiling, QStringLiteral("Please check the amount when you can."), now - 45 * minute);
    o.setJob(tiling, QJsonObject{{QStringLiteral("completionDate"), day(5)},
                                 {QStringLiteral("reschedules"), 1},
                                 {QStringLiteral("amount"), 2000},
                                 {QStringLiteral("meeting"), QJsonObject{{QStringLiteral("date"), day(2)},
                                                                         {QStringLiteral("time"), QStringLiteral("10:30")},
                                                                         {QStringLiteral("where"), QStringLiteral("Indiranagar flat")}}}});
    // Paid once the work is marked completed.
    o.setDeal(tiling, QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting")},
                                  {QStringLiteral("amount"), 18500},
                                  {QStringLiteral("note"), QStringLiteral("Tiles and labour for the bathroom")},
                                  {QStringLiteral("payable"), false},
                                  {QStringLiteral("upi"), QStringLiteral("kabir.shah@okaxis")},
                                  {QStringLiteral("payee"), QStringLiteral("Kabir Shah")}});
    o.setCanDeal(tiling, true);
    // The provider has read up to 5, the customer's last text. The customer has received all 7
    // messages but read 6, which leaves the provider's question about the amount unread.
    o.setGot(tiling, QStringLiteral("provider"), 5);
    o.setSeen(tiling, QStringLiteral("provider"), 5);
    o.setGot(tiling, QStringLiteral("customer"), 7);
    o.setSeen(tiling, QStringLiteral("customer"), 6);

    // Waiting for the provider to accept.
    const QString plumbing = o.addOrder(customer, provider, QStringLiteral("kitchen plumbing"),
                                        QStringLiteral("awaiting_provider"));
    // Here the customer makes the key, since the provider has not accepted yet. The provider's
    // device opens its wrap later, when it first shares or answers.
    devices->makeKey(c, plumbing);
    o.addSystemLine(plumbing, QStringLiteral("Order placed."), now - 70 * minute);
    devices->say(c, plumbing, QStringLiteral("The sink drains slowly, can you have a look this week?"), now - hour);
    o.setJob(plumbing, QJsonObject{{QStringLiteral("completionDate"), day(3)}, {QStringLiteral("free"), true}});

    // Where the provider's deal amounts are paid, offered by the deal form.
    s.maker().setPayout(provider, QJsonObject{{QStringLiteral("method"), QStringLiteral("upi")},
                                              {QStringLiteral("upi"), QStringLiteral("kabir.shah@okaxis")},
                                              {QStringLiteral("summary"), QStringLiteral("UPI · kabir.shah@okaxis")}});

    // The declined and the completed order are left out, as their chats are closed.
    devices->follow({tiling, painting, plumbing});
    // Oldest first by their dates: 12, 9, 4 and 2 days ago, then 70 minutes ago.
    demo.orders = {door, balcony, painting, tiling, plumbing};
    return demo;
}

} // namespace quel::service
