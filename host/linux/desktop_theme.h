#pragma once
// The desktop's light or dark preference, read from the freedesktop appearance
// portal on the session bus and followed while the program runs. Without a portal
// (or with no preference) nothing is changed.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace quel {

class DesktopTheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Unknown, Light, Dark };
    Q_ENUM(Scheme)

    explicit DesktopTheme(QObject *parent = nullptr);
    DesktopTheme(const QDBusConnection &bus, QObject *parent = nullptr);

    // Asks the portal once and watches its changes.
    void start();
    Scheme scheme() const { return scheme_; }

    // Gives `window` the scheme now (when known) and on every change.
    void follow(QWindow *window);

    // The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, the rest none.
    static Scheme fromPortal(uint value);

signals:
    void changed(quel::DesktopTheme::Scheme scheme);

private slots:
    void settingChanged(const QDBusMessage &message);

private:
    void set(Scheme scheme);
    void apply();

    QDBusConnection bus_;
    Scheme scheme_ = Scheme::Unknown;
    QPointer<QWindow> window_;
};

// Tells the window manager which title bar variant the window wants (X11 only; the
// same hint that other toolkits give). Unknown removes the hint.
void applyTitleBarScheme(QWindow *window, DesktopTheme::Scheme scheme);

} // namespace quel
