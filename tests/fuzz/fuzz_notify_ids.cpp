// Notification ids of any chat or site id: 31 bits, the same for the same text,
// and never the call notice's.
#include "calls/notify.h"

#include "fuzz_support.h"

using namespace quel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {QString::fromUtf8(raw), QString::fromLatin1(raw)}) {
        const int id = Notifier::idOf(text);
        QUEL_FUZZ_CHECK(id >= 0);
        QUEL_FUZZ_CHECK(id != kCallNoticeId);
        QUEL_FUZZ_CHECK(Notifier::idOf(QString(text)) == id);
        QUEL_FUZZ_CHECK(Notifier::idOf(QStringLiteral("site:") + text) != kCallNoticeId);
    }
    return 0;
}
