#pragma once
// One order between Chitra (the customer) and Pavan (the provider) in a local
// service of this process, each signed in on two devices of their own; more
// devices can join later. Every device has its own secure store, Api, key ring
// and store, as separate installations would.
#include "core/road_rig.h"

#include "business/order_keys.h"
#include "core/api.h"
#include "service/orders.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace quel::orders {

using road::Gadget;

struct OrderRig {
    QTemporaryDir dir;
    service::LocalService svc;
    QString ca;
    QString customer, provider, outsider;
    QString order;
    std::unique_ptr<Gadget> c1, c2, p1, p2;
    std::vector<std::unique_ptr<Gadget>> more;

    explicit OrderRig(service::Options o = {}) : svc(o)
    {
        if (!svc.listen()) qFatal("local service did not start");
        ca = test::writeCa(dir, svc.caPem());
        customer = svc.addUser(QStringLiteral("chitra@example.com"), QStringLiteral("chitra Rao"), QStringLiteral("9876511111"));
        provider = svc.addUser(QStringLiteral("pavan@example.com"), QStringLiteral("Pavan Kumar"), QStringLiteral("9876522222"));
        outsider = svc.addUser(QStringLiteral("omar@example.com"), QStringLiteral("Omar"), QStringLiteral("9876533333"));
        order = svc.orders().addOrder(customer, provider, QStringLiteral("bathroom tiling"));
        c1 = std::make_unique<Gadget>(svc, ca, customer);
        c2 = std::make_unique<Gadget>(svc, ca, customer);
        p1 = std::make_unique<Gadget>(svc, ca, provider);
        p2 = std::make_unique<Gadget>(svc, ca, provider);
        for (Gadget *g : all()) g->clock.now = QDateTime::currentMSecsSinceEpoch();
    }
    ~OrderRig()
    {
        for (Gadget *g : all()) *g->hold = false;
        for (Gadget *g : all()) g->store.reset();
        more.clear();
        c1.reset();
        c2.reset();
        p1.reset();
        p2.reset();
        QTest::qWait(30);
    }

    QList<Gadget *> all() const
    {
        QList<Gadget *> out;
        for (Gadget *g : {c1.get(), c2.get(), p1.get(), p2.get()})
            if (g) out << g;
        for (const auto &g : more) out << g.get();
        return out;
    }

    // Every device signed in, its device key registered.
    bool startAll()
    {
        for (Gadget *g : all())
            if (!g->start()) return false;
        return true;
    }

    // One more device of a user, started.
    Gadget *join(const QString &user)
    {
        more.push_back(std::make_unique<Gadget>(svc, ca, user));
        Gadget *g = more.back().get();
        g->clock.now = QDateTime::currentMSecsSinceEpoch();
        if (!g->start()) qFatal("a device did not start");
        return g;
    }

    QString deviceOf(Gadget *g) const { return g->ring->device ? g->ring->device->id : QString(); }

    // The chat's pull as a device makes it.
    QJsonObject pull(Gadget *g, qint64 after = 0, const QString &orderId = {})
    {
        QString path = QStringLiteral("/api/jobs/") + seg(orderId.isEmpty() ? order : orderId) +
                       QStringLiteral("/chat?after=") + QString::number(after);
        if (g->ring->device) path += QStringLiteral("&device=") + qv(g->ring->device->id);
        const auto r = test::run(g->api->req(QStringLiteral("GET"), path));
        if (!r.ok() || !r.value->isObject()) qFatal("pull failed: %s", qPrintable(r.describe()));
        return r.value->toObject();
    }
    static QJsonObject e2eOf(const QJsonObject &pulled) { return pulled.value(QLatin1String("e2e")).toObject(); }
    static QString roleOf(const QJsonObject &pulled) { return pulled.value(QLatin1String("role")).toString(); }

    // A text sealed and posted by a device, as the order chat sends one.
    qint64 send(Gadget *g, const QString &text)
    {
        const QJsonObject pulled = pull(g);
        OrderKeys keys(g->store.get(), order);
        const auto sealed = test::run(keys.write(e2eOf(pulled), roleOf(pulled), text));
        if (!sealed.ok()) qFatal("sealing failed: %s", qPrintable(sealed.describe()));
        const auto r = test::run(g->api->req(QStringLiteral("POST"), QStringLiteral("/api/jobs/") + seg(order) +
                                                                         QStringLiteral("/chat"),
                                             QJsonObject{{QStringLiteral("enc"), *sealed.value}}));
        if (!r.ok()) qFatal("sending failed: %s", qPrintable(r.describe()));
        return r.value->toObject().value(QLatin1String("n")).toInteger();
    }

    // The texts a device can read now, after one pull and sync, in order; "" for
    // messages it cannot open.
    QStringList read(Gadget *g)
    {
        const QJsonObject pulled = pull(g);
        OrderKeys keys(g->store.get(), order);
        keys.sync(e2eOf(pulled), roleOf(pulled));
        QStringList out;
        for (const QJsonValue &v : pulled.value(QLatin1String("messages")).toArray()) {
            const OM m = OM::of(v.toObject(), keys, 0);
            if (m.from == QLatin1String("system")) continue;
            out << m.text.value_or(QString());
        }
        return out;
    }

    // Lets the shares started by syncs reach the service.
    void settle(int ms = 150) { QTest::qWait(ms); }
};

} // namespace quel::orders
