#pragma once
// The local service's calls: create, read, answer, trickle, renegotiate, end,
// rang and alive, with the "call", "callice" and "callsdp" events pushed on the
// live lines of both parties. A call stays "ringing" until it is answered,
// declined, missed or ended; one that nobody answers is missed after a while.
#include "service/sites_feed_video.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace quel::service {

class CallsState : public QObject {
    Q_OBJECT
public:
    explicit CallsState(QObject *parent = nullptr);

    // Set by the service.
    std::function<QString(const QString &userId)> nameOf;
    std::function<QStringList(const QString &chatId)> membersOf;
    std::function<void(const QString &user, const QString &event, const QJsonObject &data)> notify;
    std::function<qint64()> now;

    static bool owns(const QString &path);
    ExtraAnswer answer(const ExtraCall &call);

    // A ringing call with no answer is missed after this long.
    int ringForMs = 45000;
    // A talking call ends when one side has not said it is alive for this long
    // (its device died or lost the network): three missed 20 s checks.
    int aliveForMs = 60000;
    // The ICE servers handed to both sides.
    QJsonArray iceServers;
    // Tests put a relay between the two: candidates pass through this on arrival.
    std::function<QJsonArray(const QString &fromUser, const QJsonArray &c)> iceFilter;

    struct Call {
        QString id, chat, from, to;
        bool video = false;
        QString state = QStringLiteral("ringing"); // ringing, talking, ended
        QString reason;
        bool rang = false;
        QJsonObject offer;
        QJsonArray callerIce;
        qint64 at = 0;
        qint64 callerSeen = 0, calleeSeen = 0; // the last sign of life of each side
        QTimer *missTimer = nullptr;
    };
    const Call *call(const QString &id) const;
    QStringList ids() const { return order_; }
    // The ice batches and sdp posts seen, per call.
    int icePosts(const QString &id) const { return icePosts_.value(id); }
    int endPosts(const QString &id) const { return endPosts_.value(id); }
    QList<QJsonObject> sdpPosts(const QString &id) const { return sdpPosts_.value(id); }
    // Ends a ringing call as missed now.
    void miss(const QString &id);

private:
    void finish(Call &c, const QString &reason);
    bool busy(const QString &user);
    // Ends the talking calls whose sides stopped saying they are alive.
    void expire();

    QHash<QString, Call> calls_;
    QStringList order_;
    QHash<QString, int> icePosts_;
    QHash<QString, int> endPosts_;
    QHash<QString, QList<QJsonObject>> sdpPosts_;
    int next_ = 1;
    QTimer sweep_;
};

} // namespace quel::service
