#pragma once
// The keys of order chats. Every order has a chat between its customer and its
// provider whose texts and voice clips are sealed with keys of that order alone,
// apart from the key ring's chat keys. OrderKeys opens the wraps other devices
// made for this device, makes a key when the order has none it can write with,
// passes the keys it holds on to the parties' devices that lack them, and seals
// and opens texts and clips. Keys live in memory only, for the whole run.
//
// OM is one message of an order chat, opened at once where its key is held.
#include "core/store.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

inline const QString kCouldNotLock = QStringLiteral("This phone could not lock the chat. Please try again.");
inline const QString kOrderNotSent = QStringLiteral("That message could not be sent. Please try again.");

// The tables every order chat of the run shares: one set per app store, which
// lives for the whole run; never emptied, also not at sign-out.
class OrderKeyTables : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QHash<QString, QByteArray> held;  // "order|kid" -> the 32-byte order key
    QHash<QString, QByteArray> wraps; // "own device id|peer pub" -> wrap key (each pair derived once)
    QHash<QString, QString> newest;   // order -> kid of the last key this device made for it
    QHash<QString, qint64> offered;   // "order|kid|device" -> ms of the last wrap sent, 0 once confirmed
    QSet<QString> bad;                // "ct" of wraps to this device that did not open

    // The store's tables, made on first use.
    static OrderKeyTables *of(QuelStore *store);
};

class OrderKeys {
public:
    // No work at construction.
    OrderKeys(QuelStore *store, QString orderId);

    const QString &orderId() const { return order_; }

    // Opens every listed key it can before returning, and starts (without waiting)
    // the sharing of held keys with the parties' devices that lack them from `role`'s side.
    void sync(const QJsonObject &e2e, const QString &role);
    // The key of this order and kid is held.
    bool canOpen(const QString &kid) const;
    // A sealed text {k, iv, ct} opened under the sender's role; none when it cannot be.
    std::optional<QString> read(const QJsonObject &enc, const QString &from) const;
    // Downloaded clip bytes opened with the voice map's k and iv; none when they cannot be.
    std::optional<QByteArray> readVoice(const QJsonObject &voice, const QString &from, const QByteArray &bytes) const;

    // {k, iv, ct}: the text sealed under the key keyToWrite picks or makes.
    QCoro::Task<QJsonObject> write(const QJsonObject &e2e, const QString &role, const QString &text) const;
    // {k, iv, data}: the same for clip bytes.
    QCoro::Task<QJsonObject> writeVoice(const QJsonObject &e2e, const QString &role, const QByteArray &clip) const;
    // The kid to write with; a new key is made, wrapped for every device of both
    // parties and this one, and kept once the service confirms this device. Fails
    // with ApiError.
    QCoro::Task<QString> keyToWrite(const QJsonObject &e2e, const QString &role) const;

    // The parties' devices of an e2e map: customer's then provider's, maps only,
    // the first entry of each id.
    static QList<QJsonObject> devicesOf(const QJsonObject &e2e);

    // The wait before a device that was offered a key without confirmation is
    // offered it again.
    static constexpr qint64 kOfferAgainMs = 60000;

private:
    QPointer<QuelStore> store_;
    QString order_;
};

// One message of an order chat.
struct OM {
    qint64 n = 0;      // the service's number within the order; 0 while being sent
    QString from;      // "customer", "provider", "system" or ""
    qint64 at = 0;     // epoch ms
    std::optional<QString> text;
    std::optional<QJsonObject> enc;   // sealed text {k, iv, ct}
    std::optional<QJsonObject> voice; // clip {k, iv, secs, mime}
    bool pending = false;
    bool canOpen = false; // the clip's key is held
    quint64 local = 0;    // tells this page's copies being sent apart

    static OM of(const QJsonObject &m, const OrderKeys &keys, qint64 nowMs);
    void tryOpen(const OrderKeys &keys);
    // A sealed text not opened yet, or a clip (not being sent) whose key is not held.
    bool unreadable() const;
};

// An ISO-8601 date and time (no zone: local time) as epoch ms; `nowMs` when it
// does not parse.
qint64 msOf(const QJsonValue &v, qint64 nowMs);

} // namespace quel
