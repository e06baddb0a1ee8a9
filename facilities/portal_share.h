#pragma once
// Files handed to other apps on the Linux desktop: each goes to the desktop's
// "open with" chooser through the desktop portal
// (org.freedesktop.portal.OpenURI.OpenFile with "ask"), one after another, each
// waited for until the chooser answers. There is no share sheet for words; the
// caller puts them on the clipboard.
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace quel {

struct PortalFile {
    QString path;
    QString mime;
};

class PortalShare : public QObject {
    Q_OBJECT
public:
    explicit PortalShare(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // True when the portal took every file and its chooser answered; false with no
    // files, no portal, a file that cannot be opened, or a chooser that failed.
    QCoro::Task<bool> share(QList<PortalFile> files);
    // How long one chooser may stay open.
    std::chrono::milliseconds answerWait{std::chrono::minutes(10)};

private:
    QCoro::Task<bool> openOne(PortalFile file);
    QDBusConnection bus_;
    quint64 tokens_ = 0;
};

// Waits for one portal request's Response.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool done = false;
    uint code = 2;
public slots:
    void response(uint code, const QVariantMap &results);
signals:
    void answered();
};

} // namespace quel
