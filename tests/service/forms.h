#pragma once
// The local service's order forms for the form assistant: the form description
// of each catalogue service, and the assistant's help and correction paths,
// answered by small deterministic rules of our own (topic words for help;
// "label: value", "my <label> is <value>" and "<label> is <value>" pairs for
// corrections and several answers at once); the sent forms, and the drafts that
// the payment page on the maker's website opens with.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace quel::service {

struct FormsAnswer {
    int status = 200;
    QByteArray body;
};

class Forms {
public:
    Forms(); // with the demo services below

    static bool owns(const QString &path);
    FormsAnswer answer(const QByteArray &method, const QString &path, const QUrlQuery &query, const QByteArray &body);

    // A service's form description under its "id" (text or number).
    void setForm(const QJsonObject &form);
    QJsonObject form(const QString &id) const { return forms_.value(id); }
    QStringList ids() const { return order_; }

    // The bodies the assistant sent, oldest first.
    QList<QJsonObject> helpRequests;
    QList<QJsonObject> fixRequests;
    // Forms sent without advance: the service id and the body.
    QList<QPair<QString, QJsonObject>> responses;
    // Drafts kept for the payment page: token -> {"id", "answers"}.
    QHash<QString, QJsonObject> drafts;
    // The "lang" of each form request.
    QStringList formLangs;

private:
    QJsonObject help(const QJsonObject &form, const QJsonObject &req) const;
    QJsonObject fix(const QJsonObject &form, const QJsonObject &req) const;

    QHash<QString, QJsonObject> forms_;
    QStringList order_;
};

} // namespace quel::service
