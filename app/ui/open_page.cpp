#include "ui/open_page.h"

#include <QDesktopServices>

namespace quel {

namespace {
QString &site() {
    static QString s;
    return s;
}
} // namespace

void setMakerSite(const QString &address) { site() = address.trimmed(); }
QString makerSite() { return site(); }

QUrl pageAddress(const QString &address, const QString &siteAddress) {
    QString a = address.trimmed();
    if (a.startsWith(QLatin1Char('/'))) {
        QString base = siteAddress.isEmpty() ? makerSite() : siteAddress.trimmed();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        a = base + a;
    }
    const QUrl url(a, QUrl::StrictMode);
    // Only a secure web page with a host: never a file, a program's scheme or a
    // plain-text page that anyone on the way could change.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return {};
    return url;
}

bool openPage(const QString &address, const QString &siteAddress) {
    const QUrl url = pageAddress(address, siteAddress);
    if (!url.isValid()) return false;
    try {
        return urlOpener()(url);
    } catch (...) {
        return false;
    }
}

std::function<bool(const QUrl &)> &urlOpener() {
    static std::function<bool(const QUrl &)> open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return open;
}

} // namespace quel
