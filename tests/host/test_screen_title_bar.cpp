// The title bar variant reaches the window manager as the window's property
// (X11; runs under Xvfb, skips elsewhere).
#include "host/linux/desktop_theme.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

using quel::DesktopTheme;

namespace {
// The window's _GTK_THEME_VARIANT as the X server holds it; "<none>" when unset.
QByteArray variantOf(QWindow &w) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const char name[] = "_GTK_THEME_VARIANT";
    // The atom name goes out by length, without its closing zero: sizeof gives 19, the name has 18
    // characters.
    xcb_intern_atom_reply_t *a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    // Reads up to 64 units of 32 bits, so 256 bytes. A property that is not set answers with type
    // XCB_ATOM_NONE; a set one need not end in a zero, so its length is taken along.
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w.winId()), a->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    QByteArray out = "<none>";
    if (p && p->type != XCB_ATOM_NONE)
        out = QByteArray(static_cast<const char *>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
    // xcb hands over replies allocated with malloc, and the caller frees them.
    std::free(p);
    std::free(a);
    return out;
}
} // namespace

class TestScreenTitleBar : public QObject {
    Q_OBJECT
private slots:
    void variantFollowsTheScheme() {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs X11 (runs again under Xvfb)");
        QWindow w;
        // The native window must exist before its properties can be read; it is never shown.
        w.create();
        QCOMPARE(variantOf(w), QByteArray("<none>"));
        quel::applyTitleBarScheme(&w, DesktopTheme::Scheme::Dark);
        QCOMPARE(variantOf(w), QByteArray("dark"));
        quel::applyTitleBarScheme(&w, DesktopTheme::Scheme::Light);
        QCOMPARE(variantOf(w), QByteArray("light"));
        // Unknown has to remove the value "light" set just before, not merely leave it alone.
        quel::applyTitleBarScheme(&w, DesktopTheme::Scheme::Unknown);
        QCOMPARE(variantOf(w), QByteArray("<none>"));
    }
};

QTEST_MAIN(TestScreenTitleBar)
#include "test_screen_title_bar.moc"
