// The settings page's way into the key backup: the PIN goes to the key ring, and
// once the backup is open the list and the open chat's locked messages get
// another chance with the keys it brings.
#include "core/store.h"

#include "core/key_ring.h"

#include <QPointer>

namespace quel {

namespace {

const QString kNotOpened = QStringLiteral("The backup could not be opened. Please try again.");

QCoro::Task<void> quietly(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

QCoro::Task<std::optional<QString>> QuelStore::openBackup(QString pin)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    bool signOut = false;
    std::optional<QString> error;
    try {
        QCoro::Task<void> opening = ring->openBackup(pin);
        co_await std::move(opening);
    } catch (const ApiError &e) {
        signOut = e.signedOut();
        error = e.message;
    } catch (...) {
        error = kNotOpened;
    }
    if (!self) co_return error;
    if (error) {
        if (signOut && self->gen == run) self->signedOut();
        co_return error;
    }
    if (self->gen == run) {
        self->notifyListeners();
        self->reloadList();
        quietly(self->retryWaiting());
    }
    co_return std::nullopt;
}

} // namespace quel
