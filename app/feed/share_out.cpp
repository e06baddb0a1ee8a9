/*
 * Builds a plain file name for a shared file, and passes words and files to whatever function is
 * installed in the hook.
 */
#include "feed/share_out.h"

namespace quel::feed {

QString sharedFileName(const QString &key, bool video)
{
    // Letters of other alphabets are dropped too: "a/b-1" becomes "ab1", and with video false the
    // name is "cv_post_ab1.jpg".
    QString safe;
    for (const QChar c : key)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
            safe.append(c);
    if (safe.isEmpty()) return {};
    return QStringLiteral("cv_post_") + safe + (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"));
}

ShareToApps &shareToAppsHook()
{
    static ShareToApps hook;
    return hook;
}

QCoro::Task<bool> shareToApps(QString words, QList<SharedFile> files)
{
    if (!shareToAppsHook()) co_return false;
    const bool ok = co_await shareToAppsHook()(words, files);
    co_return ok;
}

} // namespace quel::feed
