// Previews of messages and system lines from any map a peer or the service
// sends: never a crash, never undefined behaviour (numbers beyond 64 bits), and
// what the one-line helpers make of the result holds no direction control.
#include "chat/previews.h"
#include "core/msg.h"
#include "ui/ui_helpers.h"

#include "fuzz_support.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace quel;
using namespace quel::fuzz;

namespace {

bool hasDirectionControl(const QString &s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc.isObject()) return 0;
    const QJsonObject o = doc.object();
    // The map as a system event, with the people it may name.
    const QJsonObject people = o.value(QLatin1String("people")).toObject();
    const QString line = sysLine(o, QStringLiteral("me"), people, QStringLiteral("x"));
    QUEL_FUZZ_CHECK(!hasDirectionControl(peerLine(line)));
    // The map as a message.
    const Msg m = Msg::fromJson(o);
    const QString preview = lineOf(m, QStringLiteral("me"), people);
    QUEL_FUZZ_CHECK(!hasDirectionControl(peerLine(preview)));
    (void)sysLine(m.sys, QStringLiteral("me"), people, m.from);
    return 0;
}
