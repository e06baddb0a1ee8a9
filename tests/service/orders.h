#pragma once
// The local service's orders as their chats see them: each order's chat between
// its customer and its provider with numbered messages (system lines, sealed
// texts, sealed voice clips kept as raw bytes), the order keys' wraps per device
// and side, what each party has got and seen, the proofs of an order, files of
// service responses, and the page renderer that turns a PDF into page pictures
// (with Qt PDF).
//
// The service never sees an order key: it keeps the wraps as given and only
// answers which device holds one from which side.
#include "service/sites_feed_video.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace quel::service {

class LocalService;

class Orders : public QObject {
    Q_OBJECT
public:
    explicit Orders(LocalService &service, QObject *parent = nullptr);

    static bool owns(const QString &path);
    ExtraAnswer answer(const ExtraCall &call);

    // ---- seeding
    // A new order between two users; gives its id (numeric, as the service's are).
    QString addOrder(const QString &customer, const QString &provider, const QString &serviceName,
                     const QString &status = QStringLiteral("accepted"));
    // Fields of the order's `job` map besides its id, status, service and enquiry number.
    void setJob(const QString &id, const QJsonObject &fields);
    void setStatus(const QString &id, const QString &status);
    // The deal: a map, or null for none.
    void setDeal(const QString &id, const QJsonValue &deal);
    void setCanDeal(const QString &id, bool on);
    // Whether messages may be written; a new order's chat is open.
    void setOpen(const QString &id, bool open);
    // A message stored as sent `atMs`: `fields` holds its "text", "enc" or "voice"
    // map. Gives its number.
    qint64 addMessage(const QString &id, const QString &from, const QJsonObject &fields, qint64 atMs);
    qint64 addSystemLine(const QString &id, const QString &text, qint64 atMs);
    void setVoiceBytes(const QString &id, qint64 n, const QByteArray &sealed);
    // The highest message number the role has got and seen.
    void setGot(const QString &id, const QString &role, qint64 n);
    void setSeen(const QString &id, const QString &role, qint64 n);
    // The order's proof of completion and the deal's payment proof.
    void setProof(const QString &id, const QByteArray &bytes, const QString &name);
    void setDealProof(const QString &id, const QByteArray &bytes, const QString &name);
    // A user's CRM payment setting ({mode, payee, upi, name}); null for none. The
    // payout details are the maker account's (Maker::setPayout).
    void setPayTo(const QString &userId, const QJsonValue &setting);
    // A service response's file at its path ("/api/web-services/…/response-file/…").
    void setDocument(const QString &path, const QByteArray &bytes);
    // Answers hold at most this many new messages (0: all of them).
    int pageSize = 0;
    // The page renderer draws at most this many pages of a PDF.
    int maxRenderedPages = 4;
    // Runs before a pull is answered (the demo's devices share keys here).
    std::function<void(const QString &id, const QString &userId)> beforePull;
    // Runs after a party's text or voice message was stored.
    std::function<void(const QString &id, const QString &from)> afterMessage;

    // ---- what the service holds
    QStringList ids() const { return order_; }
    QString customerOf(const QString &id) const;
    QString providerOf(const QString &id) const;
    // The order maps of a user's orders, as an order list shows them (with the deal, when there is one), newest first.
    QJsonArray ordersOf(const QString &userId) const;
    QList<QJsonObject> messages(const QString &id) const;
    QStringList kids(const QString &id) const;
    // Device ids holding a wrap of the key, from either side.
    QStringList holders(const QString &id, const QString &kid) const;
    // The wraps addressed to a device: {pub, iv, ct} from each side that made one.
    QJsonArray wrapsFor(const QString &id, const QString &kid, const QString &deviceId) const;
    // The sides ("customer", "provider") from which a device holds a wrap of the key.
    QStringList sidesFor(const QString &id, const QString &kid, const QString &deviceId) const;
    int keyPosts(const QString &id) const;
    // The order as the service keeps it now.
    QString statusOf(const QString &id) const;
    QJsonObject jobOf(const QString &id) const;
    QJsonValue dealOf(const QString &id) const;
    QByteArray proofOf(const QString &id) const;
    QString proofNameOf(const QString &id) const;
    QByteArray dealProofOf(const QString &id) const;
    // The order actions received, in order: "accept", "deal", "deal/paid"…, failed ones included.
    QStringList actionsOf(const QString &id) const;
    int pageRenders() const { return renders_; }
    // The pages the renderer would answer for a PDF: {"pages", "total"} or {"error"}.
    QJsonObject renderPages(const QByteArray &pdf);

private:
    struct Wrap {
        QJsonObject wrap; // {pub, iv, ct}
        QString side;     // "customer" or "provider"
    };
    struct Key {
        QString kid;
        QHash<QString, QList<Wrap>> wraps; // device id -> one wrap per side
    };
    struct Order {
        QString id;
        QString customer, provider;
        QString serviceName;
        qint64 enquiryNo = 0;
        QString status;
        QJsonObject job;
        QJsonValue deal = QJsonValue(QJsonValue::Null);
        bool canDeal = false;
        bool open = true;
        QList<QJsonObject> messages;
        QHash<qint64, QByteArray> voices;
        QList<Key> keys;
        qint64 got[2] = {0, 0};  // customer, provider
        qint64 seen[2] = {0, 0};
        int keyPosts = 0;
        QByteArray proof, dealProof;
        QString proofName, dealProofName;
        QStringList actions;
    };

    Order *order(const QString &id);
    const Order *order(const QString &id) const;
    QString roleOf(const Order &o, const QString &userId) const;
    QJsonObject jobJson(const Order &o) const;
    QJsonObject devicesJson(const Order &o) const;
    QStringList partyDevices(const Order &o) const;
    ExtraAnswer pull(Order &o, const ExtraCall &c, const QString &role);
    ExtraAnswer postKey(Order &o, const QJsonObject &body, const QString &role);
    ExtraAnswer postText(Order &o, const QJsonObject &body, const QString &role);
    ExtraAnswer postVoice(Order &o, const QJsonObject &body, const QString &role);
    ExtraAnswer act(Order &o, const QString &word, const QByteArray &method, const QJsonObject &body,
                    const QString &role);
    ExtraAnswer dealQr(Order &o, const QString &role);
    QString firstName(const QString &userId) const;
    qint64 append(Order &o, QJsonObject message, qint64 atMs);
    qint64 now() const;

    LocalService &service_;
    QHash<QString, Order> orders_;
    QStringList order_;
    QHash<QString, QByteArray> documents_;
    QHash<QString, QJsonValue> payTo_;
    int next_ = 5001;
    qint64 nextEnquiry_ = 1040;
    int renders_ = 0;
};

// A small PDF of plain text pages (Helvetica), one entry of `pages` per page,
// lines split at "\n".
QByteArray textPdf(const QStringList &pages, const QString &title = {});

// A PNG of square modules drawn from the text, in the look of a QR code (it is
// not one: nothing decodes it).
QByteArray codePicture(const QString &text);

} // namespace quel::service
