#pragma once
// Records the store holds whose areas are not built yet. Each one grows with its
// area; for now they carry only an id so the store's lists have a type.
#include "core/feed.h"
#include "core/site.h"
#include "core/video.h"

#include <QString>

namespace quel {

// A chat of the chat list (grows with the chat list).
struct Chat {
    QString id;
};

// A chat folder of the user (grows with the chat list).
struct QuelList {
    QString id;
};

// The one open chat (grows with the open chat).
struct ChatView {
    QString chatId;
};

} // namespace quel
