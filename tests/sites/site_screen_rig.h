#pragma once
// The ground of the sites' screen tests: the app signed in to the demo world of
// the local service with the demo sites seeded (the maker's site on
// https://brovenhal.example), addresses sent to the browser caught, and the
// finger's ways on the window.
#include "chat/home_rig.h"

#include "service/demo_sites.h"
#include "service/local_service.h"
#include "sites/site_screen.h"
#include "ui/open_page.h"

#include <functional>

namespace quel::screens {

class SiteScreenTest : public QObject {
protected:
    HomeRig rig_;
    service::DemoSites sites_;
    QList<QUrl> opened_; // what reached the browser

    // Seeds the demo sites, then what `seed` adds; starts the app and waits for
    // the home page, settled, with the sites loaded.
    bool startApp(std::function<void()> seed = {}) {
        urlOpener() = [this](const QUrl &u) {
            opened_ << u;
            return true;
        };
        rig_.beforeApp = [this, seed] {
            sites_ = service::seedSitesDemo(*rig_.service, rig_.demo.users.mid(0, 1), QStringLiteral("https://brovenhal.example"));
            if (seed) seed();
        };
        if (!rig_.start(QSize(1100, 800))) return false;
        return QTest::qWaitFor(
            [this] {
                QQuickItem *home = item(QStringLiteral("homeScreen"));
                return home && home->opacity() == 1.0 && rig_.store()->sitesLoaded && rig_.nav()->deskMode();
            },
            30000);
    }

    QString me() const { return rig_.demo.users.at(0); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    QString toastShown() const { return textOf(item(QStringLiteral("toastText"))); }

    // Every visible item of that name, in the window or in `in`.
    QList<QQuickItem *> all(const QString &name, QQuickItem *in = nullptr) const { return rig_.all(name, in); }
    QQuickItem *page() const { return item(QStringLiteral("siteScreen")); }
    SiteScreenState *pageState() const {
        return page() ? qobject_cast<SiteScreenState *>(page()->property("screenState").value<QObject *>()) : nullptr;
    }

    bool stacksBusy() const {
        for (QQuickItem *stack : rig_.view()->contentItem()->findChildren<QQuickItem *>())
            if (stack->objectName() == QLatin1String("rootStack") && stack->property("busy").toBool()) return true;
        return false;
    }
    void stackStill() {
        QTRY_VERIFY_WITH_TIMEOUT(!stacksBusy(), 20000);
        settle(rig_.view());
    }
    QStringList texts(const QString &name, QQuickItem *in = nullptr) const {
        QStringList out;
        for (QQuickItem *t : all(name, in)) out << textOf(t);
        return out;
    }
    SiteScreenState *st() const { return pageState(); }
    QQuickItem *list() const { return item(QStringLiteral("sitesList")); }
    // A box's tile on the dashboard grid, and its badge's text.
    QQuickItem *tile(const QString &key) const { return item(QStringLiteral("tile_") + key); }
    QString badgeOf(const QString &key) const {
        QQuickItem *b = tile(key) ? shown(tile(key), QStringLiteral("tileBadgeText")) : nullptr;
        return b ? textOf(b) : QString();
    }
    // The maker's own site (Brovenhal) opened from its tab or the sites list, its
    // dashboard loaded and, with `waitLive`, its live counts too.
    void openBoxSite(bool waitLive = true) {
        if (!page()) {
            if (!(list() && list()->isVisible())) {
                QQuickItem *tab = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((tab = [this] {
                    for (QQuickItem *t : all(QStringLiteral("chatTab")))
                        if (t->property("label").toString() == QLatin1String("Brovenhal")) return t;
                    return static_cast<QQuickItem *>(nullptr);
                }()), 20000);
                click(rig_.view(), tab);
                // The maker's own site may open straight away; else the list shows.
                QTRY_VERIFY_WITH_TIMEOUT(list() || page(), 20000);
            }
            if (!page()) {
                QQuickItem *row = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((row = [this] {
                    for (QQuickItem *r : all(QStringLiteral("siteRow")))
                        if (r->property("name").toString() == QLatin1String("Brovenhal")) return r;
                    return static_cast<QQuickItem *>(nullptr);
                }()), 20000);
                click(rig_.view(), row);
            }
            QTRY_VERIFY_WITH_TIMEOUT(page(), 20000);
            stackStill();
        }
        QTRY_VERIFY_WITH_TIMEOUT(st() && !st()->loading(), 20000);
        if (!waitLive) return;
        QTRY_VERIFY_WITH_TIMEOUT(st()->mine().has_value(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!st()->liveLoading(), 20000);
    }
    // The box of that key opened from the dashboard's grid.
    void openTile(const QString &key) {
        if (st()->section()) {
            click(rig_.view(), shown(page(), QStringLiteral("allBoxes")));
            QTRY_VERIFY_WITH_TIMEOUT(!st()->section(), 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(tile(key), 20000);
        click(rig_.view(), tile(key));
        QTRY_COMPARE_WITH_TIMEOUT(st()->sectionText(), key, 20000);
        settle(rig_.view());
    }
    // A finger's drag across the window, in small steps.
    void drag(QPoint from, QPoint to) {
        settle(rig_.view());
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, from);
        const int steps = 20;
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(rig_.view(), from + (to - from) * i / steps, 16);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, to, 16);
    }
    // A pull down from the top of `in`.
    void pullDown(QQuickItem *in) {
        QVERIFY(in);
        const QPoint top = in->mapToScene(QPointF(in->width() / 2, 40)).toPoint();
        drag(top, top + QPoint(0, 260));
    }
    void longPress(QQuickItem *it) {
        QVERIFY(it);
        settle(rig_.view());
        const QPoint at = centreOf(it);
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(1100);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

} // namespace quel::screens
