// A peer's file name made fit to suggest in a save dialog: whatever the name,
// the result is a single name (no folders, no control characters, no leading
// point), at most 200 bytes in UTF-8, cut between code points, and it keeps the
// name's ending when it had one.
#include "media/files.h"

#include "fuzz_support.h"

using namespace quel;

namespace {

void check(const QString &name)
{
    const QString safe = safeFileName(name);
    QUEL_FUZZ_CHECK(!safe.isEmpty());
    QUEL_FUZZ_CHECK(safe.toUtf8().size() <= 200);
    QUEL_FUZZ_CHECK(!safe.startsWith(QLatin1Char('.')));
    for (const QChar c : safe) {
        const char16_t u = c.unicode();
        QUEL_FUZZ_CHECK(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0));
        QUEL_FUZZ_CHECK(u != '/' && u != '\\' && u != ':' && u != '*' && u != '?' && u != '"' && u != '<' && u != '>' &&
                        u != '|');
    }
    // A long name keeps its ending, cut or not.
    const QString ending = endingOf(name);
    if (!ending.isEmpty() && safe.toUtf8().size() > 150) QUEL_FUZZ_CHECK(endingOf(safe) == ending);
    (void)fileLook(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    check(QString::fromUtf8(raw));
    // The same bytes as UTF-16, so that any code unit (lone surrogates too) is tried.
    check(QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2));
    return 0;
}
