#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace quel {

namespace {

QString textMember(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QString fromEnv(const char *name, const QString &fallback)
{
    // An unset variable keeps the file's value; a set but empty one clears it.
    if (!qEnvironmentVariableIsSet(name)) return fallback;
    return qEnvironmentVariable(name);
}

} // namespace

Settings Settings::load(const QString &dataDir)
{
    Settings s;
    QFile f(QDir(dataDir).filePath(QStringLiteral("settings.json")));
    if (f.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (doc.isObject()) {
            const QJsonObject o = doc.object();
            s.baseUrl = textMember(o, "baseUrl");
            s.siteUrl = textMember(o, "siteUrl");
            s.caFile = textMember(o, "caFile");
        }
    }
    s.baseUrl = fromEnv("QUELMO_BASE_URL", s.baseUrl).trimmed();
    s.siteUrl = fromEnv("QUELMO_SITE_URL", s.siteUrl).trimmed();
    s.caFile = fromEnv("QUELMO_CA_FILE", s.caFile).trimmed();
    // Paths are appended to the base as they are, so it must not end in "/".
    while (s.baseUrl.endsWith(QLatin1Char('/'))) s.baseUrl.chop(1);
    return s;
}

} // namespace quel
