#pragma once
// The local service's side of the maker's platform for one account: leads with
// their files (page pictures rendered from PDFs, or pictures as they are) and
// answer slots, the platform switch of the account, where the account is logged
// in (this app's sessions and the maker website's logins), the payout details
// and the CRM plan.
#include "service/sites_feed_video.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace quel::service {

// One signed-in session of the app, as the logins list shows it.
struct AppSession {
    QString token;
    QString agent;  // the client's User-Agent
    qint64 used = 0; // epoch ms of its last request
};

struct MakerCall {
    QByteArray method;
    QString path; // percent-encoding kept
    QByteArray body;
    QString userId;
    QString token; // the asking session
};

class Maker : public QObject {
    Q_OBJECT
public:
    explicit Maker(QObject *parent = nullptr);

    static bool owns(const QString &path);
    ExtraAnswer answer(const MakerCall &call);

    // Set by the service.
    std::function<QList<AppSession>(const QString &userId)> sessionsOf;
    std::function<void(const QString &token)> endSession;
    // PDF bytes -> {"pages": [base64 JPEG...], "total"} or {"error"}.
    std::function<QJsonObject(const QByteArray &pdf)> renderPdf;
    std::function<qint64()> now;

    // ---- leads
    struct LeadFile {
        QString name;
        QString message;
        QList<QByteArray> pages; // page pictures
        QByteArray type = "image/jpeg";
        int total = 0;           // the file's page count
    };
    // A new lead for a user; gives its id. `slotList` holds {"file", "page"} maps.
    QString addLead(const QString &userId, const QString &title, const QString &from, const QString &message,
                    qint64 sentMs, const QList<LeadFile> &files, const QJsonArray &slotList);
    // A file made from a PDF (its pages rendered) or a picture (one page).
    LeadFile pdfFile(const QString &name, const QString &message, const QByteArray &pdf);
    static LeadFile pictureFile(const QString &name, const QString &message, const QByteArray &picture,
                                const QByteArray &type = "image/png");
    void setRead(const QString &leadId, qint64 atMs);
    void setResponses(const QString &leadId, const QJsonArray &responses);
    // What others answered for slot i.
    void setEarlier(const QString &leadId, int slot, const QJsonArray &answers);
    // Extra fields of the lead's map (to send values of odd types).
    void setLeadFields(const QString &leadId, const QJsonObject &fields);
    // ---- what the service holds
    QJsonArray responsesOf(const QString &leadId) const;
    bool isDone(const QString &leadId) const;
    bool isRead(const QString &leadId) const;
    int readMarks(const QString &leadId) const;
    QStringList leadIds(const QString &userId) const;

    // ---- the account
    void setAccount(const QString &userId, bool on, bool fresh, const QString &url = {});
    // The raw answer of GET /api/cv/brovenhal (any JSON) instead of the state.
    void setAccountAnswer(const QString &userId, const QJsonValue &answer);
    bool isOn(const QString &userId) const;
    // A login of the maker's website (app: false) or of the app on a device
    // that is not signed in here (app: true); gives its id.
    QString addLogin(const QString &userId, const QString &what, bool app, qint64 usedMs);
    QStringList loginIds(const QString &userId, bool app) const;

    // ---- payout and CRM
    void setPayout(const QString &userId, const QJsonObject &payout);
    QJsonObject payoutOf(const QString &userId) const; // {} when none
    void setCrm(const QString &userId, const QJsonValue &crm);

private:
    struct Lead {
        QString id;
        QString userId;
        QJsonObject fields; // title, from, message, sentAt, readAt and the rest
        QList<LeadFile> files;
        QJsonArray slotList;
        QJsonArray responses;
        QJsonArray earlier;
        bool done = false;
        int readMarks = 0;
    };
    struct Login {
        QString id;
        QString what;
        bool app = false;
        qint64 used = 0;
        QString token; // an app session's, when it is one
    };
    struct Account {
        bool on = false;
        bool fresh = true;
        QString url;
        QJsonValue answer = QJsonValue(QJsonValue::Undefined);
        QList<Login> logins;
        QJsonObject payout;
        QJsonValue crm = QJsonObject();
    };

    QJsonObject leadJson(const Lead &l) const;
    int missing(const Lead &l) const;
    QList<Login> loginsOf(const QString &userId);
    ExtraAnswer leads(const MakerCall &c);
    ExtraAnswer logins(const MakerCall &c);
    ExtraAnswer payout(const MakerCall &c);
    static QString checkResponses(const QJsonValue &responses, int slotList);

    QHash<QString, Lead> leads_;
    QStringList leadOrder_;
    QHash<QString, Account> accounts_;
    QHash<QString, QString> sessionLogins_; // session token -> login id
    int nextLead_ = 701;
    int nextLogin_ = 1;
};

} // namespace quel::service
