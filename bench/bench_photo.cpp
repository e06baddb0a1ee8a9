// jpegEncode side by side with libjpeg-turbo's in-process compressor (baseline,
// 4:2:0, same quality, same pixels), and the memory one encoding takes.
//
// Counters: ours_ms and turbo_ms per encoding and their ratio; identical = 1
// when the output equals the plain reference encoder's; peak_MB and
// bytes_per_padded_px for the memory held while encoding (input excluded).

#include "photo/jpeg.h"

#include "../tests/photo/reference_jpeg.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QByteArray>
#include <QImage>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

// Every allocation of the process passes through here, so the peak of what
// is held can be read around one call.
extern "C" {
// glibc's own entry points. The replacements below have to call these, since calling malloc from
// inside malloc would recurse.
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {
// Both counters are constant-initialised, so they are valid even for allocations made before other
// static objects are constructed.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

// Adds to the live total and raises the peak if the new total passes it. With 100 live, a peak of
// 120 and a delta of 50, the total and the peak both become 150. A failed exchange reloads the
// peak, so the loop also ends when another thread has stored a higher one. A negative delta, from
// a shrinking realloc, leaves the peak alone.
void noteGrowth(long long delta)
{
    const long long now = liveBytes.fetch_add(delta) + delta;
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

extern "C" {
// Counts the usable size rather than n, because free gets only the pointer and must subtract the
// same amount that was added.
void *malloc(size_t n)
{
    void *p = __libc_malloc(n);
    if (p)
        noteGrowth((long long)malloc_usable_size(p));
    return p;
}
void free(void *p)
{
    // The size has to be read while the block is still allocated.
    if (p)
        liveBytes.fetch_sub((long long)malloc_usable_size(p));
    __libc_free(p);
}
void *calloc(size_t a, size_t b)
{
    void *p = __libc_calloc(a, b);
    if (p)
        noteGrowth((long long)malloc_usable_size(p));
    return p;
}
void *realloc(void *old, size_t n)
{
    // Read before the call, since the old block may be gone afterwards. Growing from 100 to 160
    // usable bytes adds 60. When n is 0 a null result means the block was freed, so its size is
    // subtracted; a null result for any other n leaves the old block alive and the total
    // unchanged.
    const long long before = old ? (long long)malloc_usable_size(old) : 0;
    void *p = __libc_realloc(old, n);
    if (p)
        noteGrowth((long long)malloc_usable_size(p) - before);
    else if (n == 0 && old)
        liveBytes.fetch_sub(before);
    return p;
}
void *memalign(size_t align, size_t n)
{
    void *p = __libc_memalign(align, n);
    if (p)
        noteGrowth((long long)malloc_usable_size(p));
    return p;
}
void *aligned_alloc(size_t align, size_t n)
{
    // Goes through the counting memalign, so the block is counted there once and must not be
    // counted again here.
    return memalign(align, n);
}
int posix_memalign(void **out, size_t align, size_t n)
{
    // The error is returned rather than left in errno, and the caller's pointer is not written on
    // failure.
    void *p = memalign(align, n);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

// Pixels are packed, four bytes each with no gap between rows, which is why turbo can pass a pitch
// of 0.
struct Picture {
    QByteArray rgba;
    int width = 0, height = 0;
};

// A real photograph (mate-backgrounds) brought to the size, with a little
// sensor-like grain so that an enlarged one keeps fine detail.
const Picture &picture(int width, int height)
{
    // Map entries keep their address when others are added, so references returned earlier stay
    // valid. An entry with no pixels is one still to be filled.
    static std::map<std::pair<int, int>, Picture> cache;
    auto &p = cache[{width, height}];
    if (p.rgba.isEmpty()) {
        QImage photo(QStringLiteral("/usr/share/backgrounds/mate/nature/Wood.jpg"));
        if (photo.isNull()) {
            std::fprintf(stderr, "photograph missing: install mate-backgrounds\n");
            std::exit(1);
        }
        photo = photo.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBA8888);
        // The fixed seed gives the same grain, and so the same pixels, in every run.
        std::mt19937 rng(5);
        // Widened before multiplying, so that large sizes do not overflow int.
        p.rgba.resize(qsizetype(width) * height * 4);
        char *out = p.rgba.data();
        for (int y = 0; y < height; ++y) {
            const uchar *in = photo.constScanLine(y);
            for (int x = 0; x < width * 4; ++x) {
                // Colour bytes shift by -3 to 3 and are clamped, so 254 + 3 becomes 255. Every
                // fourth byte is alpha and stays as it is.
                const int v = in[x] + ((x & 3) == 3 ? 0 : int(rng() % 7) - 3);
                *out++ = char(std::clamp(v, 0, 255));
            }
        }
        p.width = width;
        p.height = height;
    }
    return p;
}

QByteArray turbo(tjhandle h, const Picture &p, int quality)
{
    // Left null so that TurboJPEG allocates the buffer itself, which then has to go back through
    // tjFree. The copy into a QByteArray is part of the time measured for turbo.
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    if (tjCompress2(h, reinterpret_cast<const unsigned char *>(p.rgba.constData()), p.width, 0, p.height, TJPF_RGBA,
                    &buf, &size, TJSAMP_420, quality, 0)
        != 0)
        std::abort();
    QByteArray out(reinterpret_cast<const char *>(buf), qsizetype(size));
    tjFree(buf);
    return out;
}

void BM_jpegEncode(benchmark::State &state)
{
    // Fetched before the loop, so loading and scaling the photograph is not timed.
    const Picture &p = picture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(quel::jpegEncode(p.rgba, p.width, p.height, 82));
    state.SetItemsProcessed(state.iterations() * p.width * p.height);
}

// Each instruction set's code of the encoder (0 plain, 1 AVX2, 2 AVX-512).
void BM_jpegKernel(benchmark::State &state)
{
    const auto kernel = quel::JpegKernel(state.range(0));
    // Checked first, so that code for instructions this processor lacks is never run.
    if (!quel::jpegKernelSupported(kernel)) {
        state.SkipWithError("not on this processor");
        return;
    }
    const Picture &p = picture(1600, 1200);
    for (auto _ : state)
        benchmark::DoNotOptimize(quel::jpegEncodeWith(kernel, p.rgba, p.width, p.height, 82));
    state.SetItemsProcessed(state.iterations() * p.width * p.height);
}

void BM_libjpegTurbo(benchmark::State &state)
{
    const Picture &p = picture(int(state.range(0)), int(state.range(1)));
    // One handle serves all iterations, so its setup and teardown stay out of the timing.
    tjhandle h = tjInitCompress();
    for (auto _ : state)
        benchmark::DoNotOptimize(turbo(h, p, 82));
    tjDestroy(h);
    state.SetItemsProcessed(state.iterations() * p.width * p.height);
}

// Both encoders in turn in every iteration; the ratio is ours over theirs.
void BM_sideBySide(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const Picture &p = picture(int(state.range(0)), int(state.range(1)));
    tjhandle h = tjInitCompress();
    double ours = 0, theirs = 0;
    qsizetype ourBytes = 0, theirBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QByteArray a = quel::jpegEncode(p.rgba, p.width, p.height, 82);
        // This one reading ends our stretch and begins theirs, so nothing falls between the two.
        const auto t1 = Clock::now();
        const QByteArray b = turbo(h, p, 82);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ourBytes = a.size();
        theirBytes = b.size();
    }
    tjDestroy(h);
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["turbo_ms"] = theirs / n;
    // A ratio of the two sums, the same as that of the means: 30 ms against 40 ms gives 0.75, and
    // below 1 ours is the faster.
    state.counters["ratio"] = ours / theirs;
    state.counters["ours_KB"] = double(ourBytes) / 1024;
    state.counters["turbo_KB"] = double(theirBytes) / 1024;

    const QByteArray ourFile = quel::jpegEncode(p.rgba, p.width, p.height, 82);
    // Compared byte for byte, outside the timed loop.
    state.counters["identical"] = ourFile == reference::encode(p.rgba, p.width, p.height, 82) ? 1 : 0;
}

// Memory held while encoding, beyond the caller's pixels.
void BM_peakMemory(benchmark::State &state)
{
    const Picture &p = picture(int(state.range(0)), int(state.range(1)));
    long long peak = 0;
    for (auto _ : state) {
        // The picture is already allocated and so part of the base. Resetting the peak to the base
        // makes the later difference the growth during this one call, the returned JPEG included.
        // The counters cover the whole process, so allocations by other threads would show too.
        const long long base = liveBytes.load();
        peakBytes.store(base);
        QByteArray jpeg = quel::jpegEncode(p.rgba, p.width, p.height, 82);
        peak = std::max(peak, peakBytes.load() - base);
        benchmark::DoNotOptimize(jpeg);
    }
    // Each side is rounded up to a multiple of 16, the block 4:2:0 coding works in. 4000 × 3000
    // becomes 4000 × 3008, or 12,032,000 pixels.
    const double padded = double((p.width + 15) / 16 * 16) * ((p.height + 15) / 16 * 16);
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
    state.counters["bytes_per_padded_px"] = double(peak) / padded;
    // 9.5 bytes per padded pixel, about 109 MB at 4000 × 3000. It is reported beside the peak for
    // comparison; nothing here fails when the peak is higher.
    state.counters["budget_MB"] = 9.5 * padded / (1024 * 1024);
}

} // namespace

BENCHMARK(BM_jpegEncode)->Args({1600, 1200})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
// The arguments are the kernel numbers; an unsupported one shows as skipped with an error message.
BENCHMARK(BM_jpegKernel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libjpegTurbo)->Args({1600, 1200})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sideBySide)->Args({1600, 1200})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_peakMemory)->Args({4000, 3000})->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
