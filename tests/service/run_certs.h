#pragma once
// A certificate authority and a 127.0.0.1 server certificate made fresh for one
// run of the local service; clients trust the CA for that run only.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

namespace quel::service {

struct RunCertificates {
    QSslCertificate ca;
    QByteArray caPem;
    QSslCertificate leaf;
    QSslKey leafKey;
    bool ok = false;
};

RunCertificates makeRunCertificates();

} // namespace quel::service
