// The update manifest's body: any bytes give a build number of 0 or more, and
// never throw or crash (the network side holds the body to 64 KB).
#include "shell/updates.h"

#include "fuzz_support.h"

using namespace quel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QUEL_FUZZ_CHECK(manifestBuild(body) >= 0);
    return 0;
}
