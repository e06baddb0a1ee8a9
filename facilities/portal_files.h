#pragma once
// The desktop's own file chooser through the desktop portal
// (org.freedesktop.portal.FileChooser.OpenFile): one or several files, listed
// by a filter of name patterns. The answer is the chosen files' local paths, an
// empty list when the user cancelled, or `failed` when no portal answered.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace quel {

struct PortalPick {
    QStringList paths;
    bool failed = false;
};

class PortalFiles : public QObject {
    Q_OBJECT
public:
    explicit PortalFiles(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // `patterns` like "*.jpg"; each is matched in any case of its letters.
    QCoro::Task<PortalPick> open(QString title, QString filterName, QStringList patterns, bool multiple);
    // How long the chooser may stay open.
    std::chrono::milliseconds answerWait{std::chrono::minutes(30)};

private:
    QDBusConnection bus_;
    quint64 tokens_ = 0;
};

// A portal filter: a name and its (kind, pattern) rules, kind 0 being a glob.
struct PortalFilterRule {
    uint kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};
// "*.jpg" as "*.[jJ][pP][gG]": portals match globs as written.
QString anyCaseGlob(const QString &glob);

} // namespace quel

Q_DECLARE_METATYPE(quel::PortalFilterRule)
Q_DECLARE_METATYPE(quel::PortalFilter)
QDBusArgument &operator<<(QDBusArgument &a, const quel::PortalFilterRule &r);
const QDBusArgument &operator>>(const QDBusArgument &a, quel::PortalFilterRule &r);
QDBusArgument &operator<<(QDBusArgument &a, const quel::PortalFilter &f);
const QDBusArgument &operator>>(const QDBusArgument &a, quel::PortalFilter &f);
