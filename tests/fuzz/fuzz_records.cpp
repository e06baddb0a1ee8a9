// The record readers: every service map goes through fromJson, which must take
// any JSON without crashing, whatever the members' types.
#include "core/chat.h"
#include "core/feed.h"
#include "core/msg.h"
#include "core/site.h"
#include "core/video.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

using namespace quel;

namespace {

void readAll(const QJsonObject &o)
{
    (void)Msg::fromJson(o);
    (void)Chat::fromJson(o);
    (void)QuelList::fromJson(o);
    (void)Person::fromJson(o);
    (void)SiteItem::fromJson(o);
    (void)Site::fromJson(o);
    (void)FeedMedia::fromJson(o);
    (void)FeedPost::fromJson(o);
    (void)FeedComment::fromJson(o);
    (void)VideoJob::fromJson(o);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        readAll(o);
        // Lists of records come wrapped in a member ("chats", "items", ...).
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.value().isArray())
                for (const QJsonValue &v : it.value().toArray())
                    if (v.isObject()) readAll(v.toObject());
    } else if (doc.isArray()) {
        for (const QJsonValue &v : doc.array())
            if (v.isObject()) readAll(v.toObject());
    }
    return 0;
}
