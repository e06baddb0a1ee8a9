#include "core/private_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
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

bool writePrivateFile(const QString &path, const QByteArray &bytes) {
    if (path.isEmpty()) return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // The mode of the file being written, which the finished file keeps.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool makePrivateFile(const QString &path) {
    if (path.isEmpty()) return false;
    const QByteArray local = QFile::encodeName(path);
    // Never through a link; emptied when it was there; 0600 whatever the umask says.
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!ok) ::unlink(local.constData());
    return ok;
}

void clearPrivateMediaDir() {
    const QString dir = privateMediaDir();
    if (dir.isEmpty()) return;
    QDir d(dir);
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) d.remove(name);
}

} // namespace quel
