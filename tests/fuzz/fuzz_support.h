#pragma once
// Small helpers shared by the fuzz targets.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quel::fuzz {

// The input, read from the front: a byte now and then steers the target, the
// rest is data.
struct Input {
    const std::uint8_t *p;
    std::size_t n;

    std::uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // Up to `max` bytes; the whole rest when max is 0.
    QByteArray take(std::size_t max = 0) {
        const std::size_t k = (max == 0 || max > n) ? n : max;
        QByteArray out(reinterpret_cast<const char *>(p), qsizetype(k));
        p += k;
        n -= k;
        return out;
    }
    QByteArray rest() { return take(0); }
};

// A property that must hold for every input; a failure is a finding.
#define QUEL_FUZZ_CHECK(cond)                                                                       \
    do {                                                                                            \
        if (!(cond)) {                                                                              \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);          \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

} // namespace quel::fuzz
