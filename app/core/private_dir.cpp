#include "core/private_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quel {

namespace {

QString &chosen() {
    static QString dir;
    return dir;
}

QString defaultDir() {
    // The user's runtime folder is private and in memory; the data folder is the
    // fallback (private to the user as well).
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty()) return {};
    return base + QStringLiteral("/quelmo-media");
}

// The folder exists, is ours, is a real folder (no link) and only we may enter it.
bool makePrivate(const QString &path) {
    const QByteArray local = QFile::encodeName(path);
    if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    if (::lstat(local.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(local.constData(), 0700) != 0) return false;
    return true;
}

} // namespace

QString privateMediaDir() {
    const QString dir = chosen().isEmpty() ? defaultDir() : chosen();
    if (dir.isEmpty()) return {};
    QDir().mkpath(QFileInfo(dir).path());
    return makePrivate(dir) ? dir : QString();
}

void setPrivateMediaDir(const QString &path) { chosen() = path; }

void clearPrivateMediaDir() {
    const QString dir = privateMediaDir();
    if (dir.isEmpty()) return;
    QDir d(dir);
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) d.remove(name);
}

} // namespace quel
