// Photo preparation on any picked file: each routine either hands out its JPEG
// or refuses with its text, without crashing and within the memory limit of the
// run (libFuzzer's -rss_limit_mb / -malloc_limit_mb).
// The photo routines moved from chat/ to photo/: take whichever is there.
#if __has_include("photo/photo.h")
#include "photo/photo.h"
#else
#include "chat/photo.h"
#endif

#include "fuzz_support.h"

#include <QCoreApplication>
#include <QImage>

#include <qcoro/qcorotask.h>

using namespace quel;
using namespace quel::fuzz;

namespace {

// The routines report refusals as exceptions; waitFor must not see one.
QCoro::Task<int> attempt(int which, QByteArray file)
{
    try {
        switch (which) {
        case 0: {
            QCoro::Task<ReadyPhoto> t = readyPhoto(std::move(file));
            ReadyPhoto p = co_await std::move(t);
            QUEL_FUZZ_CHECK(p.width > 0 && p.height > 0 && p.width <= 1600 && p.height <= 1600);
            QUEL_FUZZ_CHECK(!QImage::fromData(p.bytes, "JPEG").isNull());
            break;
        }
        case 1: {
            QCoro::Task<QString> t = profilePhoto(std::move(file));
            QString text = co_await std::move(t);
            QUEL_FUZZ_CHECK(text.startsWith(QLatin1String("data:image/jpeg;base64,")));
            break;
        }
        default: {
            QCoro::Task<QString> t = videoPhoto(std::move(file));
            QString text = co_await std::move(t);
            QUEL_FUZZ_CHECK(!text.isEmpty());
            break;
        }
        }
    } catch (const PhotoProblem &) {
    }
    co_return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const int which = in.byte() % 3;
    QCoro::waitFor(attempt(which, in.rest()));
    return 0;
}
