#pragma once
// Records the store holds whose areas are not built yet. Each one grows with its
// area; for now they carry only an id so the store's lists have a type.
#include "core/chat.h"

#include <QString>

namespace quel {

// A site linked to the account (grows with the sites).
struct Site {
    QString id;
};

// A feed post (grows with the feed).
struct FeedPost {
    QString id;
};

// A video-maker job (grows with the video maker).
struct VideoJob {
    QString id;
};

// A voice the video maker offers.
struct Voice {
    QString id;
    QString name;
};

} // namespace quel
