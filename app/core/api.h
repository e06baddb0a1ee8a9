#pragma once
// The one way the client reaches the service: JSON requests, raw uploads, byte
// downloads and the live line. Failures surface as ApiError with a text to show.
#include "core/settings.h"
#include "facilities/secure_store.h"

#include <QJsonValue>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

namespace quel {

// A failed service call. `body` is QJsonValue::Undefined when there is none.
struct ApiError : std::exception {
    int status = 0;
    QString message;
    QJsonValue body = QJsonValue(QJsonValue::Undefined);

    ApiError() = default;
    ApiError(int s, QString m, QJsonValue b = QJsonValue(QJsonValue::Undefined));
    bool closed() const;    // 410 with "closed": true
    bool signedOut() const; // 401 or closed
    const char *what() const noexcept override;

private:
    QByteArray what_;
};

// The live line went quiet past its idle limit.
struct LiveTimeout : std::exception {
    const char *what() const noexcept override { return "live line idle"; }
};

// The stream failed after its head arrived (malformed UTF-8, lost connection).
struct StreamError : std::exception {
    QString reason;
    explicit StreamError(QString r) : reason(std::move(r)) {}
    const char *what() const noexcept override { return "stream failed"; }
};

// One event of the live line. `data` is Undefined when absent or not JSON.
struct LiveEvent {
    QString id;
    QString event = QStringLiteral("message");
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
};

// Time limits; tests shorten them instead of waiting.
struct ApiLimits {
    std::chrono::milliseconds connect{20000};
    std::chrono::milliseconds head{40000};
    std::chrono::milliseconds body{60000};
    std::chrono::milliseconds rawBody{90000};
    std::chrono::milliseconds liveIdle{60000};
    std::chrono::milliseconds streamIdle{30000}; // a downloaded body with no byte this long fails
    // TCP keep-alive of the live line: probes after this quiet spell, this often,
    // this many unanswered before the connection counts as dead.
    std::chrono::milliseconds keepAliveIdle{10000};
    std::chrono::milliseconds keepAliveEvery{5000};
    int keepAliveProbes = 3;
};

class ReplyWatch;
class LiveSocket;
class CookieJar; // one per process, shared by every Api (see cookie_jar.h)

class Api : public QObject {
    Q_OBJECT
public:
    Api(SecureStore *storage, Settings settings, QObject *parent = nullptr);
    // Ends every request still in flight: its reply is aborted and whoever awaits
    // it resumes at once with ApiError(0, "The connection was lost. Please try
    // again."), so no waiting coroutine is left behind, even when the event loop
    // gets no further turn.
    ~Api() override;

    struct RawResult {
        QJsonValue data = QJsonValue(QJsonValue::Undefined);
        int status = 0;
    };

    // One JSON request; gives the decoded body or Undefined for an empty or non-JSON body.
    QCoro::Task<QJsonValue> req(QString method, QString path,
                                QJsonValue json = QJsonValue(QJsonValue::Undefined));
    QCoro::Task<RawResult> raw(QString path, QByteArray bytes,
                               QString type = QStringLiteral("application/octet-stream"));
    QCoro::Task<QByteArray> bytes(QString path);
    QCoro::Task<QByteArray> postBytes(QJsonValue json);
    // The live line: events one at a time, in order. Nothing is sent before the first read.
    QCoro::AsyncGenerator<LiveEvent> live(QString path, QString lastEventId);

    // The network changed: live lines opened over the old one are cut now (each
    // ends as a lost connection), so their readers can open new ones.
    void dropLines();

    // "cookie" -> the jar's header, for media fetched outside the client; empty when
    // the jar is empty or `target` is not on the service's own base address.
    QMap<QString, QString> signInHeaders(const QUrl &target) const;
    QCoro::Task<void> forgetCookies();

    std::function<void(const QString &)> onClosed;
    ApiLimits limits;

    QString base() const { return settings_.baseUrl; }
    const Settings &settings() const { return settings_; }
    QNetworkAccessManager *http() { return http_; }
    std::shared_ptr<CookieJar> jar() const { return jar_; }
    // The TLS settings every request uses (the extra trusted CA included).
    const QSslConfiguration &ssl() const { return ssl_; }

private:
    Settings settings_;
    SecureStore *storage_;
    QNetworkAccessManager *http_;
    std::shared_ptr<CookieJar> jar_;
    QSslConfiguration ssl_;
    // Requests in flight; ended when the client goes away.
    QList<QPointer<ReplyWatch>> inflight_;
    QList<QPointer<LiveSocket>> lines_;
    bool closing_ = false;
    friend class ApiPrivate;
};

// Percent-encodes one path segment ("a/b" -> "a%2Fb"). Every id or key put into a
// request path goes through this, so a value from the service or a peer can never
// steer an authenticated request to another path.
QString seg(const QString &value);
// Percent-encodes one query value.
QString qv(const QString &value);

} // namespace quel
