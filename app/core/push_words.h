#pragma once
// The line shown in a notification of a pushed message: a fixed word for media, the
// opened text for a text message whose chat key this device kept.
#include "facilities/secure_store.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quel {

// `data` is the push's data map ("m" kind, "c" chat, "k" kid, "f" sender, "i" iv,
// "x" sealed body); every value counts as text. Nothing when the text cannot be
// shown. Never throws.
std::optional<QString> sealedWords(SecureStore *secure, const QJsonObject &data);

} // namespace quel
