// The content filter on any text: it must answer (refuse or pass) without
// crashing or running away on long inputs.
#include "core/content.h"

#include <cstdint>

using namespace quel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)contentProblem(QString::fromUtf8(raw));
    // The same bytes read as UTF-16, so that any code unit (lone surrogates too) is tried.
    (void)contentProblem(QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2));
    return 0;
}
