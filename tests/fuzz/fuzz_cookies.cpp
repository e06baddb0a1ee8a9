// The cookie jar: any stored "cookies" entry loads without crashing, and any
// Set-Cookie header the service sends is kept so that a restart (a new jar
// on the same store) gives back exactly the same cookies in the same order.
#include "core/cookie_jar.h"

#include "fuzz_support.h"

using namespace quel;
using namespace quel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    MemorySecureStore store;
    if (in.byte() % 2 == 0) {
        store.values.insert(QStringLiteral("cookies"), QString::fromUtf8(in.rest()));
        CookieJar jar(&store);
        jar.load();
        (void)jar.header();
        return 0;
    }
    CookieJar jar(&store);
    jar.load();
    // Two answers, so that later values replace and delete earlier ones.
    const QByteArray first = in.take(in.byte());
    jar.take(splitSetCookie(first));
    jar.take(splitSetCookie(in.rest()));

    CookieJar again(&store);
    again.load();
    if (again.entries() != jar.entries()) {
        // Say which cookie came back different before failing.
        auto show = [](const char *what, const QList<QPair<QString, QString>> &entries) {
            std::fprintf(stderr, "%s:\n", what);
            for (const auto &[name, value] : entries) {
                QByteArray line;
                for (QChar c : name + QStringLiteral(" = ") + value)
                    line += c.unicode() < 0x7f && c.unicode() >= 0x20 ? QByteArray(1, char(c.unicode()))
                                                                      : "\\u" + QByteArray::number(c.unicode(), 16);
                std::fprintf(stderr, "  %s\n", line.constData());
            }
        };
        show("kept", jar.entries());
        show("reloaded", again.entries());
    }
    QUEL_FUZZ_CHECK(again.entries() == jar.entries());
    QUEL_FUZZ_CHECK(again.header() == jar.header());
    return 0;
}
