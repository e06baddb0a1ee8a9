#pragma once
// A signed-in client (its own device, key ring and store) and other people's
// devices that seal and post messages, all against one local service in this
// process, with a clock the test sets by hand.
#include "core/crypto.h"
#include "core/store.h"
#include "key_ring_rig.h"
#include "service/chats.h"
#include "service/messages.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>

namespace quel::test {

inline QCoro::Task<void> awaitShared(SharedTask<void> t) { co_await t; }

struct ListRig {
    World w;
    QString me, pia, tara;
    std::unique_ptr<Device> dev;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;
    std::unique_ptr<Phone> piaPhone, taraPhone;
    int nextCid = 1;

    // deviceFirst: this device's key is known to the service before anyone writes,
    // so the messages written before the start carry a copy of their key for it.
    explicit ListRig(bool deviceFirst = true)
    {
        me = w.svc.addUser(QStringLiteral("mina@example.com"), QStringLiteral("Mina"), QStringLiteral("9876543210"));
        pia = w.svc.addUser(QStringLiteral("pia@example.com"), QStringLiteral("Pia"), QStringLiteral("9123456780"));
        tara = w.svc.addUser(QStringLiteral("tara@example.com"), QStringLiteral("Tara"), QStringLiteral("9000000001"));
        dev = std::make_unique<Device>(w.svc.baseUrl(), w.ca, w.svc.newSession(me));
        ring = std::make_unique<KeyRing>(dev->api.get(), &dev->store, &w.clock);
        store = std::make_unique<QuelStore>(dev->api.get(), ring.get());
        store->clock = &w.clock;
        piaPhone = w.phone(pia);
        taraPhone = w.phone(tara);
        if (!piaPhone->start() || !taraPhone->start()) qFatal("the other devices did not start");
        if (deviceFirst && !finish(ring->start(me)).ok) qFatal("this device did not register");
    }
    ~ListRig()
    {
        // Requests nobody waits for (receipts) end before their client goes, or
        // their coroutines would never resume.
        for (int i = 0; i < 500 && busy(); ++i) QTest::qWait(10);
        store.reset();
        ring.reset();
        dev.reset();
        // Requests cut by the client's end wake their waiters from the event loop.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    bool busy() const
    {
        for (QNetworkReply *r : dev->api->http()->findChildren<QNetworkReply *>())
            if (!r->isFinished() && r->url().path() != QLatin1String("/api/quel/stream")) return true;
        return false;
    }
    bool start()
    {
        QCoro::waitFor(store->start());
        return store->phase == Phase::ready;
    }
    void load() { QCoro::waitFor(awaitShared(store->loadList())); }
    // Once the live line is open and its "hello" taken (a marker event sent after
    // the line opened has come through), loads until nothing else loads the list.
    bool lineSettled()
    {
        if (!QTest::qWaitFor([&] { return w.svc.openStreams(me) > 0; }, 30000)) return false;
        const QString mark = w.svc.pushEvent(me, QStringLiteral("test-mark"), QJsonObject());
        if (!QTest::qWaitFor([&] { return store->lastEventId == mark; }, 30000)) return false;
        load();
        return true;
    }
    // Loads until `done` holds (other work, such as the live line, may change the
    // list between loads); false when it never does.
    template <class F> bool loadUntil(F done)
    {
        for (int i = 0; i < 50; ++i) {
            load();
            if (done()) return true;
            QTest::qWait(20);
        }
        return false;
    }
    int listGets() const { return w.svc.requestCount(QStringLiteral("/api/quel/chats")); }

    QString direct(const QString &other) { return w.svc.addChat({me, other}); }
    QString group(const QString &title, const QStringList &others)
    {
        return w.svc.chats().addGroup(title, QStringList{me} + others);
    }

    // A text message sealed and posted by another person's device; gives its id.
    QString say(Phone &p, const QString &chat, const QString &text)
    {
        const QString kid = p.keyToWrite(chat);
        const auto key = p.ring.keyOf(chat, kid);
        if (kid.isEmpty() || !key) return {};
        const QString body = QString::fromUtf8(QJsonDocument(QJsonObject{{"t", text}}).toJson(QJsonDocument::Compact));
        const SealedText s = sealBody(*key, chat, kid, p.user, body);
        const QJsonObject post{{"kind", "text"}, {"clientId", QStringLiteral("c%1").arg(nextCid++)}, {"fwd", 0},
                               {"kid", kid}, {"iv", s.iv}, {"ct", s.ct}};
        auto o = run(p.dev.api->req("POST", QStringLiteral("/api/quel/chats/%1/messages").arg(chat), post));
        if (!o.ok() || !o.value->isObject()) return {};
        return o.value->toObject().value("id").toString();
    }
    bool edit(Phone &p, const QString &chat, const QString &id, const QString &text)
    {
        const QString kid = p.keyToWrite(chat);
        const auto key = p.ring.keyOf(chat, kid);
        if (!key) return false;
        const QString body = QString::fromUtf8(QJsonDocument(QJsonObject{{"t", text}}).toJson(QJsonDocument::Compact));
        const SealedText s = sealBody(*key, chat, kid, p.user, body);
        return run(p.dev.api->req("PUT", "/api/quel/messages/" + id, QJsonObject{{"kid", kid}, {"iv", s.iv}, {"ct", s.ct}}))
            .ok();
    }

    const Chat *chat(const QString &id) const { return store->chatOf(id); }
    QString preview(const QString &id) const
    {
        const Chat *c = chat(id);
        return c && c->last && c->last->body ? c->last->text() : QStringLiteral("<unreadable>");
    }
    // My receipts that the service took, as "chat:delivered" or "chat:read".
    QStringList myReceipts(const char *kind)
    {
        QStringList out;
        for (const QJsonObject &r : w.svc.messages().receipts())
            if (r.value("user").toString() == me && r.contains(QLatin1String(kind)))
                out.append(r.value("chat").toString() + ":" + r.value(QLatin1String(kind)).toString());
        return out;
    }
};

template <class T> T wait(QCoro::Task<T> t) { return QCoro::waitFor(std::move(t)); }

} // namespace quel::test
