#pragma once
// A signed-in app on screen against the local service in this process, with the
// demo world seeded: the main demo account's saved session is in the secure
// store, so the app starts straight into the home page.
#include "ui/screen_support.h"

#include "core/store.h"
#include "engine/engine.h"
#include "facilities/secure_store.h"
#include "service/demo.h"
#include "service/local_service.h"
#include "shell/main.h"
#include "ui/blocks.h"
#include "ui/navigator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickView>
#include <QTemporaryDir>

namespace quel::screens {

struct HomeRig {
    QTemporaryDir data;
    std::unique_ptr<service::LocalService> service;
    std::unique_ptr<Engine> engine;
    AppRun *run = nullptr;
    service::Demo demo;
    // Runs after the demo world is seeded and before the app starts.
    std::function<void()> beforeApp;

    QQuickView *view() const { return engine->view(); }
    QuelStore *store() const { return run->store; }
    Navigator *nav() const { return run->navigator; }
    QQuickItem *root() const { return view()->contentItem(); }
    QQuickItem *item(const QString &name) const { return shown(root(), name); }
    // A pop-up (sheet, dialog) of that name while it is open.
    QObject *popup(const QString &name) const {
        for (QObject *o : root()->findChildren<QObject *>(name))
            if (o->property("opened").toBool()) return o;
        return nullptr;
    }
    // Every visible item of that name, through the visual tree (delegates and
    // pop-ups included), in the window or under `under`.
    QList<QQuickItem *> all(const QString &name, QQuickItem *under = nullptr) const {
        QList<QQuickItem *> out;
        collect(under ? under : root(), name, &out);
        return out;
    }
    // Clicks the home page's tab at that place on the rail (which shows four).
    void goTab(int index) const {
        const QList<QQuickItem *> entries = all(QStringLiteral("railEntry"));
        QCOMPARE(entries.size(), 4);
        click(view(), entries.at(index));
    }

    bool start(QSize size) {
        qunsetenv("QUELMO_BASE_URL");
        qunsetenv("QUELMO_SITE_URL");
        qunsetenv("QUELMO_CA_FILE");
        toastMs = 60000;
        service = std::make_unique<service::LocalService>();
        if (!service->listen()) return false;
        demo = service::seedDemo(*service);
        if (beforeApp) beforeApp();
        QFile ca(data.filePath(QStringLiteral("ca.pem")));
        if (!ca.open(QIODevice::WriteOnly)) return false;
        ca.write(service->caPem());
        ca.close();
        QFile settings(data.filePath(QStringLiteral("settings.json")));
        if (!settings.open(QIODevice::WriteOnly)) return false;
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("baseUrl"), service->baseUrl().toString()},
                                                 {QStringLiteral("siteUrl"), QStringLiteral("https://brovenhal.example")},
                                                 {QStringLiteral("caFile"), ca.fileName()}})
                           .toJson());
        settings.close();
        auto secure = std::make_shared<MemorySecureStore>();
        const QJsonObject jar{{QStringLiteral("qsid"), service->newSession(demo.users.at(0))}};
        secure->values.insert(QStringLiteral("cookies"), QString::fromUtf8(QJsonDocument(jar).toJson(QJsonDocument::Compact)));
        engine = std::make_unique<Engine>();
        engine->facilities().add<SecureStore>(QStringLiteral("secure_store"), [secure] { return secure; });
        view()->resize(size);
        run = appMain(engine.get(), data.path());
        if (!run) return false;
        view()->show();
        return QTest::qWaitForWindowExposed(view());
    }

    void stop() {
        engine.reset();
        service.reset();
    }

private:
    static void collect(QQuickItem *at, const QString &name, QList<QQuickItem *> *out) {
        for (QQuickItem *c : at->childItems()) {
            if (!c->isVisible()) continue;
            if (c->objectName() == name) out->append(c);
            collect(c, name, out);
        }
    }
};

} // namespace quel::screens
