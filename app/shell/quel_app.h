#pragma once
// The application root's state: the last phase seen (leaving `ready` closes every
// page above the first) and the text scale applied to every page.
#include "core/store.h"
#include "ui/navigator.h"

#include <QObject>
#include <QPointer>

namespace quel {

// The factor pages scale their text by. `system14` is the system's own scaling
// applied to a 14-pixel font; `userScale` the user's chosen scale.
double textScaleFactor(double system14, double userScale);

class QuelAppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    // The system's text scale; the desktop states none, so 1.
    Q_PROPERTY(double systemTextScale READ systemTextScale WRITE setSystemTextScale NOTIFY textScaleChanged)
public:
    using QObject::QObject;

    QObject *storeObject() const { return store_; }
    void setStore(QObject *store);
    QObject *navigatorObject() const { return navigator_; }
    void setNavigator(QObject *navigator);
    double textScale() const;
    double systemTextScale() const { return system_; }
    void setSystemTextScale(double s);

signals:
    void storeChanged();
    void navigatorChanged();
    void textScaleChanged();

private:
    void changed();

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    Phase last_ = Phase::starting;
    double system_ = 1.0;
};

} // namespace quel
