#pragma once
// A UDP relay on 127.0.0.1 that the two sides of a call reach each other through:
// each advertised candidate gets a stand-in port here, and every sender a return
// port, so both see only the relay. It can stop forwarding on the paths it has so
// far (a broken network) or on every path, new ones included.
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUdpSocket>
#include <memory>

namespace quel::calltest {

class UdpRelay : public QObject {
public:
    bool blockAll = false;
    quint64 forwarded = 0;

    // The candidate list with each UDP host candidate's port replaced by a stand-in.
    QJsonArray rewrite(const QJsonArray &list) {
        QJsonArray out;
        for (const QJsonValue &v : list) {
            QJsonObject o = v.toObject();
            QStringList parts = o.value(QStringLiteral("candidate")).toString().split(QLatin1Char(' '));
            if (parts.size() > 7 && parts[2].compare(QStringLiteral("udp"), Qt::CaseInsensitive) == 0) {
                const quint16 real = parts[5].toUShort();
                parts[4] = QStringLiteral("127.0.0.1");
                parts[5] = QString::number(standIn(real));
                o.insert(QStringLiteral("candidate"), parts.join(QLatin1Char(' ')));
            }
            out.append(o);
        }
        return out;
    }
    // The paths seen so far stop forwarding; later ones still work.
    void cut() {
        for (Path *p : std::as_const(paths_)) p->dead = true;
    }
    int pathCount() const { return int(paths_.size()); }

private:
    struct Path {
        quint16 real = 0;               // where the advertised side really listens
        QUdpSocket *front = nullptr;    // the stand-in the other side sends to
        QHash<quint16, QUdpSocket *> back; // sender port -> our socket towards `real`
        bool dead = false;
    };

    quint16 standIn(quint16 real) {
        for (Path *p : std::as_const(paths_))
            if (p->real == real && !p->dead) return p->front->localPort();
        auto *p = new Path;
        p->real = real;
        p->front = new QUdpSocket(this);
        p->front->bind(QHostAddress::LocalHost, 0);
        paths_.append(p);
        owned_.emplace_back(p);
        connect(p->front, &QUdpSocket::readyRead, this, [this, p] {
            while (p->front->hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray data(int(p->front->pendingDatagramSize()), Qt::Uninitialized);
                p->front->readDatagram(data.data(), data.size(), &from, &port);
                if (p->dead || blockAll) continue;
                QUdpSocket *&back = p->back[port];
                if (!back) {
                    back = new QUdpSocket(this);
                    back->bind(QHostAddress::LocalHost, 0);
                    connect(back, &QUdpSocket::readyRead, this, [this, p, back, port] {
                        while (back->hasPendingDatagrams()) {
                            QByteArray reply(int(back->pendingDatagramSize()), Qt::Uninitialized);
                            back->readDatagram(reply.data(), reply.size());
                            if (p->dead || blockAll) continue;
                            p->front->writeDatagram(reply, QHostAddress::LocalHost, port);
                            ++forwarded;
                        }
                    });
                }
                back->writeDatagram(data, QHostAddress::LocalHost, p->real);
                ++forwarded;
            }
        });
        return p->front->localPort();
    }

    QList<Path *> paths_;
    std::vector<std::unique_ptr<Path>> owned_;
};

} // namespace quel::calltest
