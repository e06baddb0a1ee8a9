#pragma once
// One-line texts of messages and list rows: the preview of a message (`lineOf`),
// the sentence of a system event (`sysLine`), the 12-hour time of day (`clock`),
// a list row's time (`rowTime`) and the delivery tick of one of my messages.
#include "core/chat.h"
#include "core/msg.h"
#include "ui/ui_helpers.h" // clockText and rowTime

#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace quel {

// The one-line preview of a message. `people`: user id -> {"name", ...}.
QString lineOf(const Msg &m, const QString &me, const QJsonObject &people);
// The sentence of a system event; "" for no map or a type it does not know.
QString sysLine(const std::optional<QJsonObject> &sys, const QString &me, const QJsonObject &people,
                const QString &sender);

// The delivery mark of one of my messages.
enum class Tick { single, delivered, seen };
// `chat` may be null (the chat is not in the list): a single tick then.
Tick tickOf(qint64 number, const Chat *chat);

// A message sealed with a key whose body is not open yet.
bool sealedUnopened(const Msg &m);

} // namespace quel
