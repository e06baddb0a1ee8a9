#pragma once
// The local service: an in-memory emulation of the service's API over HTTP or
// HTTPS on 127.0.0.1, written from what the client's rules say of each path.
// Sessions are kept by the sign-in cookie "qsid"; each session has a live line
// with event ids, replay after Last-Event-ID and keep-alive comments. Seeding and
// fault injection are direct calls here, and (only when started for tests) the
// same over HTTP under /_test/.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace quel::service {

class Accounts;
class KeysState;
class Messages;
class Chats;
class SitesFeedVideo;
class Forms;
class CallsState;
class Orders;
class Maker;
class Dashboard;
class Khata;

struct Options {
    bool tls = true;
    bool control = true; // control paths only when started for tests
    int keepAliveMs = 15000; // interval of the live line's keep-alive comments
};

class LocalService : public QObject {
    Q_OBJECT
public:
    explicit LocalService(Options o = {}, QObject *parent = nullptr);
    ~LocalService() override;

    bool listen(quint16 port = 0);            // 127.0.0.1, ephemeral port by default
    // As when the service restarts: it stops listening and every open connection
    // is cut. listen() on the same port brings it back, with the same authority.
    void stopListening();
    quint16 port() const;
    QUrl baseUrl() const;                      // e.g. https://127.0.0.1:PORT  (no trailing slash)
    QSslCertificate caCertificate() const;     // the run's own CA; clients trust it
    QByteArray caPem() const;

    // seeding, direct (the control paths under /_test/... do the same over HTTP)
    QString addUser(const QString &email, const QString &name = {}, const QString &phone = {}); // -> user id
    QString newSession(const QString &userId);  // -> value of the sign-in cookie "qsid"
    void setPhone(const QString &userId, const QString &phone);
    void closeAccount(const QString &userId);   // later answers: 410 {"error": "...", "closed": true}

    // fault injection for the next N answers of a path ("" = every path)
    void failWith(const QString &path, int status, const QByteArray &body, int times = 1);
    // The same with extra header lines (a Location for a redirect, say). With a
    // Content-Length or Transfer-Encoding among them, the body goes out as given.
    void failWith(const QString &path, int status, const QByteArray &body,
                  const QList<QPair<QByteArray, QByteArray>> &headers, int times = 1);
    void delayHead(const QString &path, int ms, int times = 1);
    // head + part of the body, then cut (the live line: chunked; others: a declared
    // length never reached)
    void dropMidBody(const QString &path, int times = 1);
    // A chunked 200 whose body stops inside a chunk-size line; the connection then
    // stays open and silent, or (with `close`) closes.
    void stallBody(const QString &path, bool close = false, int times = 1);
    // The connection is closed at once, with no answer.
    void refuse(const QString &path, int times = 1);
    // The request is handled as usual (a post is stored), but its answer is lost:
    // the connection closes before the head.
    void loseAnswer(const QString &path, int times = 1);
    // The request is handled as usual (a post is stored), then the connection closes
    // before any byte of the answer: an HTTP client may send it again by itself.
    void loseBeforeHead(const QString &path, int times = 1);
    // The user's open lines stall inside the next chunk they carry (`cutAt`: where,
    // as a share of its bytes) and carry nothing more for `ms`; then what was held
    // goes out, unless the client gave the line up meanwhile.
    void stallStreams(const QString &userId, int ms, double cutAt = 0.5);
    // The user's devices are cut off for `ms`: open lines cut, every request of
    // theirs dropped on arrival, unanswered.
    void goOffline(const QString &userId, int ms);
    // Every pending fault and cut-off ends; the replay keeps its full length again.
    void clearFaults();
    // How many events of a session are kept for replay after Last-Event-ID.
    void setReplayKept(int events);
    void malformedUtf8(const QString &path, int times = 1); // 200 with invalid UTF-8 in the body
    // The head at once, the body `ms` later (the answer is otherwise the normal one).
    void slowBody(const QString &path, int ms, int times = 1);
    void addSetCookie(const QString &path, const QByteArray &rawSetCookieValue, int times = 1);
    int requestCount(const QString &path) const;
    // Requests for the path whose query has that item (`before=`, say), whatever its value.
    int requestCount(const QString &path, const QString &queryItem) const;
    QList<QByteArray> lastRequestHeaders(const QString &path, const QByteArray &name) const;

    // Sends a live event to every session of the user; gives its event id.
    QString pushEvent(const QString &userId, const QString &name, const QJsonValue &data);
    // Writes raw live-line text to the user's open lines, as it is (not kept for replay).
    void sendRaw(const QString &userId, const QByteArray &text);
    // Ends the user's open lines (normally, or cut without an end when `cut`); the
    // sessions stay signed in.
    void closeStreams(const QString &userId, bool cut = false);
    // Live lines open now for the user (all sessions).
    int openStreams(const QString &userId) const;
    // Whether someone is signed in to the account (it has a session).
    bool hasSession(const QString &userId) const;
    void setKeepAliveInterval(int ms);
    // What GET /downloads/quelmo-version.json answers (the maker's website's manifest).
    void setManifest(int status, const QByteArray &body);
    // Every request's path as it arrived (percent-encoding kept), oldest first.
    QStringList requestPaths() const;
    QString userIdByEmail(const QString &email) const;
    // The user table as the account paths (accounts.h) see it.
    QString userIdByPhone(const QString &phone) const;
    bool hasUser(const QString &userId) const;
    QString emailOf(const QString &userId) const;
    QString nameOf(const QString &userId) const;
    QString phoneOf(const QString &userId) const;
    void setName(const QString &userId, const QString &name);
    // The last place the user posted ({lat, lng, accuracy}), empty for none.
    QJsonObject locationOf(const QString &userId) const;
    // Deletes the account and ends its sessions and live lines.
    void removeUser(const QString &userId);
    // Sign-in codes, the profile and account deletion (accounts.h).
    Accounts &accounts();
    // Sites, feed and video maker: their seeding and control (sites_feed_video.h).
    SitesFeedVideo &sitesFeedVideo();
    // Order forms of the form assistant with its help and correction paths (forms.h).
    Forms &forms();
    // Calls between two people of a chat (calls_state.h).
    CallsState &calls();
    // Orders with their chats, keys, proofs and the PDF page renderer (orders.h).
    Orders &orders();
    // Leads, the maker-platform switch, logins, payout details and the CRM plan (maker.h).
    Maker &maker();
    // A box site's dashboard lists: orders received and placed, services, the
    // catalogue, the business switch and service responses (dashboard.h).
    Dashboard &dashboard();
    // The user's own Rar Uri: customers, suppliers and their automatic reminders (khata.h).
    Khata &khata();

    // Chats with their members, devices, key copies and backups (keys_state.h).
    QString addChat(const QStringList &memberIds); // -> chat id
    bool setMembers(const QString &chatId, const QStringList &memberIds);
    KeysState &keys();
    // Chat info, messages, receipts, typing, media and the virus check (messages.h).
    Messages &messages();
    // The chat list, settings, folders, blocks, reports, people and direct chats (chats.h).
    Chats &chats();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace quel::service
