/*
 * Maps the store's phase and start error to the name of the page to show. GateState keeps copies
 * of both values and compares them on each store signal, while StartScreenState takes the error
 * once and passes retries on to the store.
 */
#include "shell/gate.h"

namespace quel {

QString GateState::noErrorMarker() {
    return QStringLiteral("\u0001");
}

QString GateState::pageKeyFor(Phase phase, const std::optional<QString> &error) {
    switch (phase) {
    case Phase::ready:
        return QStringLiteral("home");
    case Phase::signedOut:
        return QStringLiteral("login");
    case Phase::needPhone:
        return QStringLiteral("phone");
    case Phase::starting:
        break;
    }
    // The error is part of the key, so a different error while starting gives a different key
    // although page() stays "start".
    return QStringLiteral("start-") + error.value_or(noErrorMarker());
}

// An object of another type casts to null and acts as no store.
void GateState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = s;
    if (store_) {
        phase_ = store_->phase;
        error_ = store_->startError;
        connect(store_, &QuelStore::changed, this, &GateState::changed);
    }
    emit storeChanged();
    emit pageChanged();
}

QString GateState::page() const {
    const QString key = pageKey();
    return key.startsWith(QStringLiteral("start-")) ? QStringLiteral("start") : key;
}

QString GateState::pageKey() const {
    return pageKeyFor(phase_, error_);
}

void GateState::changed() {
    if (!store_) return;
    if (store_->phase == phase_ && store_->startError == error_) return;
    phase_ = store_->phase;
    error_ = store_->startError;
    emit pageChanged();
}

void StartScreenState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    store_ = s;
    error_ = store_ ? store_->startError : std::nullopt;
    emit storeChanged();
    emit errorChanged();
}

void StartScreenState::tryAgain() {
    if (store_) store_->start();
}

} // namespace quel
