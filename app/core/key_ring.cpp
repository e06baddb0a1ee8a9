#include "core/key_ring.h"

namespace quel {

KeyRing::KeyRing(Api *api_, SecureStore *secure_) : api(api_), secure(secure_) {}

QCoro::Task<void> KeyRing::start(QString userId) {
    user = std::move(userId);
    co_return;
}

QCoro::Task<void> KeyRing::heal() {
    // Without a device key pair there is no copy this device could give.
    if (healing || !hasDevice()) co_return;
    co_return;
}

QCoro::Task<void> KeyRing::forgetKept() {
    kept.clear();
    if (!secure) co_return;
    const QStringList keys = secure->keys();
    for (const QString &k : keys) {
        if (k.startsWith(QLatin1String("ck:")) || k.startsWith(QLatin1String("nh:"))
            || k == QLatin1String("push_user")) {
            if (!secure->remove(k)) co_return; // a failing store ends it quietly
        }
    }
    co_return;
}

} // namespace quel
