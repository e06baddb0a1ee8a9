/*
 * Carries the desktop's colour preference from the settings portal to the window's title bar. The
 * reply to the first Read and each later SettingChanged signal are unwrapped, mapped by fromPortal
 * and passed to set, which drops repeats, applies the hint and then emits changed. The scheme and
 * the window are stored separately and apply needs the window's handle, so follow and start work
 * in either order.
 */
#include "host/linux/desktop_theme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace quel {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; ReadOne and the change signal one.
QVariant unwrap(QVariant v) {
    // Read's double wrapping takes two passes and a bare value none; the bound of 4 keeps odd
    // nesting from looping on.
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    // Waits for the X server's answer. The 0 lets the server create an atom that does not exist
    // yet.
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb hands the reply over to the caller; free accepts the null of a failed request.
    free(r);
    return a;
}

} // namespace

DesktopTheme::DesktopTheme(QObject *parent) : DesktopTheme(QDBusConnection::sessionBus(), parent) {}

DesktopTheme::DesktopTheme(const QDBusConnection &bus, QObject *parent) : QObject(parent), bus_(bus) {}

DesktopTheme::Scheme DesktopTheme::fromPortal(uint value) {
    if (value == 1) return Scheme::Dark;
    if (value == 2) return Scheme::Light;
    return Scheme::Unknown;
}

void DesktopTheme::start() {
    // Without a bus the scheme stays Unknown and no change is ever reported.
    if (!bus_.isConnected()) return;
    // The whole message: Qt 6.4 refuses a slot with a QDBusVariant parameter here.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QDBusMessage)));
    // Sent after the subscription above, so a change made between the two is not missed.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    // Never blocks the start: the answer may come after the window is shown.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deferred because the watcher is still emitting finished here.
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // An error, such as no portal or no answer within 5000 ms, keeps the current scheme.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        const QVariant v = unwrap(reply.arguments().constFirst());
        bool ok = false;
        const uint value = v.toUInt(&ok);
        // An unreadable value is ignored; taken as 0 it would become Unknown and remove the hint.
        if (ok) set(fromPortal(value));
    });
}

void DesktopTheme::settingChanged(const QDBusMessage &message) {
    const QVariantList args = message.arguments();
    // The signal reports other settings too, as group, key and value, so only the colour scheme's
    // passes.
    if (args.size() != 3 || args.at(0).toString() != kGroup || args.at(1).toString() != kKey) return;
    bool ok = false;
    const uint v = unwrap(args.at(2)).toUInt(&ok);
    if (ok) set(fromPortal(v));
}

void DesktopTheme::set(Scheme scheme) {
    // The scheme starts as Unknown, so a first answer of 0 neither touches the window nor emits
    // changed.
    if (scheme == scheme_) return;
    scheme_ = scheme;
    apply();
    emit changed(scheme_);
}

void DesktopTheme::follow(QWindow *window) {
    window_ = window;
    if (!window) return;
    // A window made later than the answer gets the hint as soon as it has a handle.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) apply();
    });
    // Covers a window that already has its handle, and may already be visible.
    apply();
}

void DesktopTheme::apply() {
    // The handle is tested first because winId() would otherwise create the native window early.
    // window_ turns null when the window is destroyed.
    if (window_ && window_->handle()) applyTitleBarScheme(window_, scheme_);
}

void applyTitleBarScheme(QWindow *window, DesktopTheme::Scheme scheme) {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xcb_connection_t *c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t variant = atom(c, "_GTK_THEME_VARIANT");
    if (variant == XCB_ATOM_NONE) return;
    if (scheme == DesktopTheme::Scheme::Unknown) {
        xcb_delete_property(c, id, variant);
    } else {
        const QByteArray value = scheme == DesktopTheme::Scheme::Dark ? "dark" : "light";
        // Format 8 means the length counts bytes, without a terminating zero: 4 for "dark", 5 for
        // "light".
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, variant, atom(c, "UTF8_STRING"), 8, uint32_t(value.size()),
                            value.constData());
    }
    // xcb buffers requests, and neither one above waits for a reply, so without the flush the
    // change could sit unsent.
    xcb_flush(c);
}

} // namespace quel
