// Call signalling from the live line and the Opus rewrite of our own offers.
// The rewrite, given any SDP text, is stable (a second pass changes nothing);
// the call manager takes any "call" event map without a crash.
#include "calls/call.h"

#include "fuzz_support.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quel;
using namespace quel::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const int which = in.byte() % 2;
    const QByteArray rest = in.rest();
    if (which == 0) {
        const QString sdp = QString::fromUtf8(rest);
        const QString once = opusRewrite(sdp);
        QUEL_FUZZ_CHECK(opusRewrite(once) == once);
        return 0;
    }
    // Events as the live line hands them over, to a manager with no call, no store
    // and no window: each "call" event must be taken or dropped quietly.
    static Calls calls(nullptr, nullptr, nullptr);
    const QJsonDocument doc = QJsonDocument::fromJson(rest);
    const auto feed = [](const QJsonObject &o) {
        for (const char *name : {"call", "callice", "callsdp"}) calls.fromServer(QString::fromLatin1(name), o);
        (void)idText(o.value(QLatin1String("id")));
        (void)callConfig(o.value(QLatin1String("iceServers")).toArray(), o.value(QLatin1String("video")).toBool());
    };
    if (doc.isObject()) feed(doc.object());
    else if (doc.isArray())
        for (const QJsonValue &v : doc.array())
            if (v.isObject()) feed(v.toObject());
    return 0;
}
