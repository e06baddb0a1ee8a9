// Service patterns: the check before any engine, then the JavaScript engine on
// what passes it. A refused pattern never reaches the engine; one that passes
// must neither crash nor hang it (libFuzzer's -timeout catches a hang).
#include "assistant/js_pattern.h"
#include "core/service_pattern.h"

#include "fuzz_support.h"

#include <QCoreApplication>

using namespace quel;
using namespace quel::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// The pattern, a NUL, the value to match.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = raw.indexOf('\0');
    const QString pattern = QString::fromUtf8(cut < 0 ? raw : raw.left(cut));
    // Values typed into a form are short; a long one only slows the run.
    const QString value = cut < 0 ? QString() : QString::fromUtf8(raw.mid(cut + 1, 64));
    const bool fit = patternFitToCompile(pattern);
    const std::optional<bool> m = assistant::jsFullMatch(pattern, value);
    if (!fit) QUEL_FUZZ_CHECK(!m.has_value());
    return 0;
}
