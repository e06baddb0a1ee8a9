#pragma once
// The key ring: all key material of the signed-in user. For now it only knows
// which user it is bound to; keys are not made or shared yet, so there is
// nothing to heal and nothing but push entries to forget.
#include "facilities/secure_store.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quel {

class Api;

class KeyRing {
public:
    KeyRing(Api *api, SecureStore *secure);

    Api *api;
    SecureStore *secure;
    QString user;               // the bound user id; "" until start
    QSet<QString> kept;         // "ck:" entries written in this run
    bool healing = false;

    // Binds the ring to a user.
    QCoro::Task<void> start(QString userId);
    // One pass over the keys other devices still lack. Never raises.
    QCoro::Task<void> heal();
    // Removes the entries kept for pushes. Never raises.
    QCoro::Task<void> forgetKept();

    // Whether this device has its key pair yet (it never has until keys are made).
    bool hasDevice() const { return false; }
};

} // namespace quel
