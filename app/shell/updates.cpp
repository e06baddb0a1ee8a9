/*
 * Asks the configured site from time to time for the newest build number and offers a newer build
 * in a dialog. Timers drive check(), which awaits newest(), and that hands the downloaded body to
 * manifestBuild(). A failure on the way becomes 0, which stands for no known build. Both
 * coroutines can outlive the object, so they hold a QPointer to it and test it after a wait before
 * touching members.
 */
#include "shell/updates.h"

#include "core/api.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/open_page.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>
#include <cmath>
#include <limits>
#include <memory>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace quel {

namespace {

Updates *&theOne() {
    static Updates *u = nullptr;
    return u;
}

int clampToInt(double v) {
    if (!std::isfinite(v)) return 0;
    // 12.9 becomes 12 and 3e9 the largest int. The range is checked before the cast because
    // converting a double outside int's range is undefined.
    v = std::trunc(v);
    if (v <= 0) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(v);
}

// A decimal integer with an optional sign, nothing else; 0 when it is none.
int decimalOf(const QString &text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    // Digits too many for 64 bits clear ok and give 0, while 3000000000 still fits and is cut to
    // the largest int.
    if (!ok || n <= 0) return 0;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(n);
}

const QString kTitle = QStringLiteral("Update available");
const QString kText = QStringLiteral(
    "A new Quelmo is ready. Click Update, then close Quelmo, extract the downloaded ZIP and use the new folder in "
    "place of the old one. Your chats stay.");

} // namespace

// Both {"windows": 57} and {"windows": "57"} give 57; a missing key or a malformed body gives 0.
int manifestBuild(const QByteArray &body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    // Decoding happens while text is built, so the error flag counts only from here on. Stateless
    // makes a sequence cut off at the end an error too.
    if (utf8.hasError()) return 0;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return 0;
    const QJsonObject o = doc.object();
    // Keys from outside are read by walking the object (see the JSON notes).
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() != QLatin1String("windows")) continue;
        const QJsonValue v = it.value();
        switch (v.type()) {
        case QJsonValue::Double: return clampToInt(v.toDouble());
        case QJsonValue::String: return decimalOf(v.toString());
        default: return 0; // null, true/false, lists and objects are no integer
        }
    }
    return 0;
}

Updates::Updates(QuelStore *store, Navigator *navigator) : store_(store), navigator_(navigator) {
    first_.setSingleShot(true);
    first_.setInterval(firstDelayMs);
    repeat_.setInterval(repeatMs);
    connect(&first_, &QTimer::timeout, this, [this] { check(); });
    connect(&repeat_, &QTimer::timeout, this, [this] { check(); });
    first_.start();
    repeat_.start();
}

void Updates::start(QuelStore *store, Navigator *navigator) {
    // A second start changes nothing, even with another store, until reset() has run.
    if (theOne()) return;
    theOne() = new Updates(store, navigator);
}

Updates *Updates::instance() { return theOne(); }

// Deleting the object stops its timers, and a suspended check finds its QPointer null. AppRun
// calls this before it deletes the store and navigator.
void Updates::reset() {
    delete theOne();
    theOne() = nullptr;
}

QCoro::Task<int> Updates::newest() {
    QPointer<Updates> self(this);
    if (!store_ || !store_->api) co_return 0;
    const Settings settings = store_->api->settings();
    QSslConfiguration ssl = store_->api->ssl();
    QString site = settings.siteUrl.trimmed();
    while (site.endsWith(QLatin1Char('/'))) site.chop(1);
    QUrl url(site + QStringLiteral("/downloads/quelmo-version.json"));
    // An empty site setting leaves only the path, which has no host, and ends here.
    if (!url.isValid() || url.host().isEmpty()) co_return 0;
    QUrlQuery q;
    // The current time makes each address different, so a cache does not answer with an old copy.
    q.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    url.setQuery(q);

    // A client of its own for this one request, closed whatever happens.
    auto http = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    std::unique_ptr<QNetworkReply> reply(http->get(request));

    // The body is read as it comes, never more than the limit: a site that sends
    // without end must not fill the memory.
    QByteArray body;
    bool tooLarge = false;
    QNetworkReply *r = reply.get();
    const auto take = [r, &body, &tooLarge] {
        // Asks for one byte beyond the limit: with a limit of 100, a body of 100 passes and the
        // 101st byte proves it too large.
        body += r->read(kMaxManifestBytes + 1 - body.size());
        if (body.size() > kMaxManifestBytes) {
            tooLarge = true;
            r->abort();
        }
    };

    // The connection within connectMs, the answer's head within headMs, then the
    // whole body within bodyMs.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, r, [r] { r->abort(); });
    QObject::connect(r, &QNetworkReply::requestSent, &limit, [&limit] { limit.start(headMs); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, &limit, [&limit, r, &tooLarge] {
        limit.start(bodyMs);
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        // A declared length ends the download early; an answer without one is still counted in
        // take().
        if (length.isValid() && length.toLongLong() > kMaxManifestBytes) {
            tooLarge = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, &limit, take);
    // One timer serves all stages, each start replacing the time left. This sum covers the request
    // until a stage reports itself.
    limit.start(connectMs + headMs);
    QObject::connect(r, &QNetworkReply::socketStartedConnecting, &limit, [&limit] { limit.start(connectMs); });

    // The wait has no timeout of its own; the limit timer aborts the reply, which finishes it.
    if (!r->isFinished()) co_await qCoro(r).waitForFinished(std::chrono::milliseconds(-1));
    if (!self) co_return 0;
    limit.stop();
    // Collects bytes still buffered after the last readyRead. This can set tooLarge, so the flag
    // is tested again below.
    if (!tooLarge && r->error() == QNetworkReply::NoError) take();
    if (tooLarge || r->error() != QNetworkReply::NoError) co_return 0;
    // Redirects are not followed and arrive without a network error, so a 301 is turned away here.
    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return 0;
    co_return manifestBuild(body);
}

QCoro::Task<void> Updates::check() {
    QPointer<Updates> self(this);
    if (dialogOpen_ || !store_ || store_->phase != Phase::ready) co_return;
    const int n = co_await newest();
    if (!self) co_return;
    if (n <= kBuildNumber || offered_.contains(n)) co_return;
    // No page to show it on: it is offered at a later check.
    if (!navigator_ || !navigator_->root() || navigator_->depth() < 1) co_return;
    // Set before the wait, so a timer firing under the open dialog starts no second check. The
    // build is noted before the answer: after "Later" this object does not offer it again, only a
    // different newer one.
    dialogOpen_ = true;
    offered_.insert(n);
    const bool yes = co_await confirmIt(navigator_->root(), kTitle, kText, QStringLiteral("Update"),
                                        QStringLiteral("Later"), QColor(0xFF008069));
    if (!self) co_return;
    dialogOpen_ = false;
    if (yes) openPage(QStringLiteral("/downloads/quelmo-windows.zip"));
}

} // namespace quel
