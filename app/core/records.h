#pragma once
// The records the store holds, area by area.
#include "core/chat.h"
#include "core/feed.h"
#include "core/site.h"
#include "core/video.h"

#include <QString>

namespace quel {} // namespace quel
