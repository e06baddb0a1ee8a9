#pragma once
// A UDP relay on 127.0.0.1 that the two sides of a call reach each other through:
// each advertised candidate gets a stand-in port here, and every sender a return
// port, so both see only the relay. It can stop forwarding on the paths it has so
// far (a broken network) or on every path, new ones included. It forwards on a
// thread of its own, so a busy test thread (or a sanitizer build) drops nothing.
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QThread>
#include <QUdpSocket>
#include <atomic>
#include <memory>

namespace quel::calltest {

class UdpRelay {
public:
    std::atomic<bool> blockAll{false};
    std::atomic<quint64> forwarded{0};

    UdpRelay() : worker_(new QObject) {
        worker_->moveToThread(&thread_);
        thread_.start();
    }
    ~UdpRelay() {
        QMetaObject::invokeMethod(worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    // The candidate list with each UDP host candidate's port replaced by a stand-in.
    QJsonArray rewrite(const QJsonArray &list) {
        QJsonArray out;
        for (const QJsonValue &v : list) {
            QJsonObject o = v.toObject();
            QStringList parts = o.value(QStringLiteral("candidate")).toString().split(QLatin1Char(' '));
            if (parts.size() > 7 && parts[2].compare(QStringLiteral("udp"), Qt::CaseInsensitive) == 0) {
                const quint16 real = parts[5].toUShort();
                quint16 port = 0;
                QMetaObject::invokeMethod(worker_, [&] { port = standIn(real); }, Qt::BlockingQueuedConnection);
                parts[4] = QStringLiteral("127.0.0.1");
                parts[5] = QString::number(port);
                o.insert(QStringLiteral("candidate"), parts.join(QLatin1Char(' ')));
            }
            out.append(o);
        }
        return out;
    }
    // The paths seen so far stop forwarding; later ones still work.
    void cut() {
        QMetaObject::invokeMethod(worker_, [this] {
            for (Path *p : std::as_const(paths_)) p->dead = true;
        }, Qt::BlockingQueuedConnection);
    }

private:
    struct Path {
        quint16 real = 0;               // where the advertised side really listens
        QUdpSocket *front = nullptr;    // the stand-in the other side sends to
        QHash<quint16, QUdpSocket *> back; // sender port -> our socket towards `real`
        bool dead = false;
    };

    static QUdpSocket *socket(QObject *parent) {
        auto *s = new QUdpSocket(parent);
        s->bind(QHostAddress::LocalHost, 0);
        // Room for a burst of video while this thread is busy.
        s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
        return s;
    }

    // On the relay's thread.
    quint16 standIn(quint16 real) {
        for (Path *p : std::as_const(paths_))
            if (p->real == real && !p->dead) return p->front->localPort();
        auto *p = new Path;
        p->real = real;
        p->front = socket(worker_);
        paths_.append(p);
        owned_.emplace_back(p);
        QObject::connect(p->front, &QUdpSocket::readyRead, worker_, [this, p] {
            while (p->front->hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray data(int(p->front->pendingDatagramSize()), Qt::Uninitialized);
                p->front->readDatagram(data.data(), data.size(), &from, &port);
                if (p->dead || blockAll) continue;
                QUdpSocket *&back = p->back[port];
                if (!back) {
                    back = socket(worker_);
                    QObject::connect(back, &QUdpSocket::readyRead, worker_, [this, p, back, port] {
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

    QThread thread_;
    QObject *worker_; // lives on thread_; owns the sockets
    QList<Path *> paths_;
    std::vector<std::unique_ptr<Path>> owned_;
};

} // namespace quel::calltest
