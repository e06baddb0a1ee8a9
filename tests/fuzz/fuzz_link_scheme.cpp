// The user's mimeapps.list and our desktop entry: whatever the list holds, our
// handler is the one a reader of the list finds, a second writing changes
// nothing, and no other line is lost. A desktop entry is one we can write or none.
#include "host/linux/link_scheme.h"

#include "fuzz_support.h"

#include <QList>

using namespace quel;
using namespace quel::fuzz;

namespace {

// What a keyfile reader makes of the list: the value of the scheme's key in the
// merged [Default Applications] groups, the last one it meets winning.
QByteArray handlerIn(const QByteArray &list)
{
    QByteArray value;
    bool inGroup = false;
    for (const QByteArray &l : list.split('\n')) {
        const QByteArray t = l.trimmed();
        if (t.startsWith('[')) {
            inGroup = t == "[Default Applications]";
            continue;
        }
        const int eq = t.indexOf('=');
        if (inGroup && eq > 0 && t.left(eq).trimmed() == kSchemeMimeType) value = t.mid(eq + 1).trimmed();
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const bool entry = in.byte() & 1;
    const QByteArray rest = in.rest();
    if (entry) {
        const std::optional<QByteArray> text = desktopEntryText(QString::fromUtf8(rest));
        if (!text) return 0;
        // Exactly the lines we write: nothing in the path may start one of its own.
        QUEL_FUZZ_CHECK(text->count('\n') == 7);
        QUEL_FUZZ_CHECK(text->startsWith("[Desktop Entry]\n"));
        return 0;
    }
    // A file with carriage returns or NULs is another matter; lines as a reader splits them.
    if (rest.contains('\r') || rest.contains('\0')) return 0;
    const QByteArray once = withDefaultHandler(rest);
    QUEL_FUZZ_CHECK(withDefaultHandler(once) == once);
    QUEL_FUZZ_CHECK(handlerIn(once) == kDesktopFileName);
    // Every line that was there is there still, but the ones that named another handler.
    QList<QByteArray> kept = once.split('\n');
    for (const QByteArray &l : rest.split('\n')) {
        const int eq = l.indexOf('=');
        if (eq > 0 && l.left(eq).trimmed() == kSchemeMimeType) continue;
        if (l.isEmpty()) continue;
        const qsizetype at = kept.indexOf(l);
        QUEL_FUZZ_CHECK(at >= 0);
        kept.removeAt(at);
    }
    return 0;
}
