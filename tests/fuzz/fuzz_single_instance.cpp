// What another program may write to the single-instance socket: any message is
// read within its limits (at most 64 arguments; libFuzzer's -malloc_limit_mb
// catches an allocation the message asked for), and a message as a later start
// writes it comes back whole.
#include "host/linux/single_instance.h"

#include "fuzz_support.h"

#include <QDataStream>

using namespace quel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray message(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QStringList> got = SingleInstance::argumentsOf(message);
    if (!got) return 0;
    QUEL_FUZZ_CHECK(got->size() <= SingleInstance::kMaxArguments);
    // Written back as a later start writes it, it reads the same.
    QByteArray again;
    QDataStream out(&again, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << quint32(0x51554c31) << *got;
    QUEL_FUZZ_CHECK(SingleInstance::argumentsOf(again) == got);
    return 0;
}
