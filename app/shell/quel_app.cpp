/*
 * Follows the store's phase and font scale for the application root. Swapping the store moves both
 * signal connections to the new one, and a phase change to anything but ready sends a navigator
 * that has state back to its first page.
 */
#include "shell/quel_app.h"

namespace quel {

double textScaleFactor(double system14, double userScale) {
    // A system14 of 21 and a user scale of 1.2 give 1.5 * 1.2 = 1.8; zero or less counts as a
    // system scale of 1.
    const double system = system14 > 0 ? system14 / 14.0 : 1.0;
    if (userScale == 1.0) return system;
    return system * userScale;
}

void QuelAppState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    if (store_) {
        disconnect(store_, nullptr, this, nullptr);
        // The font scale is a sender of its own: disconnecting the store does not cut it.
        if (store_->fontScale) disconnect(store_->fontScale, nullptr, this, nullptr);
    }
    store_ = s;
    if (store_) {
        last_ = Phase::starting;
        connect(store_, &QuelStore::changed, this, &QuelAppState::changed);
        if (store_->fontScale)
            connect(store_->fontScale, &NotifyingReal::changed, this, &QuelAppState::textScaleChanged);
    }
    emit storeChanged();
    emit textScaleChanged();
}

void QuelAppState::setNavigator(QObject *navigator) {
    auto *n = qobject_cast<Navigator *>(navigator);
    if (n == navigator_) return;
    navigator_ = n;
    emit navigatorChanged();
}

double QuelAppState::textScale() const {
    const double user = store_ && store_->fontScale ? store_->fontScale->value() : 1.0;
    return textScaleFactor(system_ * 14.0, user);
}

void QuelAppState::setSystemTextScale(double s) {
    if (s == system_) return;
    system_ = s;
    emit textScaleChanged();
}

void QuelAppState::changed() {
    if (!store_ || store_->phase == last_) return;
    last_ = store_->phase;
    if (last_ != Phase::ready && navigator_ && navigator_->hasState()) navigator_->popToFirst();
}

} // namespace quel
