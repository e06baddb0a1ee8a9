#pragma once
// Sharing a post's words and files with other apps. Linux has no system share
// sheet: the files go to the desktop's "open with" chooser (through the desktop
// portal, by the share facility the app installs) and the words to the
// clipboard. Without such a facility, or when it fails, the share fails and the
// caller copies the words itself.
#include <QList>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel::feed {

struct SharedFile {
    QString path;
    QString mime;
};

// "cv_post_" + the media key with everything but [A-Za-z0-9_] left out, then
// ".mp4" for a video or ".jpg"; "" when nothing of the key is left. The name can
// never leave the folder it is put in.
QString sharedFileName(const QString &key, bool video);

// Hands the words and files to other apps; true once the desktop took them.
using ShareToApps = std::function<QCoro::Task<bool>(QString words, QList<SharedFile> files)>;
ShareToApps &shareToAppsHook();
QCoro::Task<bool> shareToApps(QString words, QList<SharedFile> files);

} // namespace quel::feed
