#pragma once
// One chat message. Only the fields the store's core needs so far; the message
// area adds the rest (sealing fields, media, send state) beside them.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace quel {

struct Msg {
    QString id;                      // the service's id; "l" + client id for a local echo
    QString chat;                    // chat id
    QString from;                    // sender's user id
    QString kind = QStringLiteral("text");
    std::optional<QJsonObject> body; // the opened body; none until opened

    // The body's text, "" when there is none.
    QString text() const {
        if (!body) return {};
        const QJsonValue t = body->value(QLatin1String("t"));
        return t.isString() ? t.toString() : QString();
    }
};

} // namespace quel
