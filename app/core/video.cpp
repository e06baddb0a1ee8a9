/*
 * Turns one JSON object from the service into a job record; the fallbacks for title and format
 * match the struct's own defaults, while id falls back to the text "null".
 */
#include "core/video.h"

#include "core/json_read.h"

namespace quel {

VideoJob VideoJob::fromJson(const QJsonObject &o)
{
    const json::Reader r(o);
    VideoJob j;
    j.id = r.text("id", QStringLiteral("null"));
    j.status = r.text("status");
    j.step = r.text("step");
    j.error = r.text("error");
    j.title = r.text("title", QStringLiteral("Video"));
    j.format = r.text("format", QStringLiteral("story"));
    j.pct = r.integerOr("pct");
    j.place = r.integerOr("place");
    j.seconds = r.realOr("seconds");
    return j;
}

} // namespace quel
