#include "photo/jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

// The bytes this encoder writes must not depend on the build: every double
// operation below is done one at a time in a fixed order (this file is
// compiled without floating-point contraction), and the vector code does the
// same arithmetic per lane as the plain form would.

#pragma GCC diagnostic ignored "-Wpsabi" // the vector helpers are always inlined

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel unpacking assumes little endian");

namespace quel {
namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

typedef double v8d __attribute__((vector_size(64)));
typedef float v8f __attribute__((vector_size(32)));
typedef std::int32_t v8si __attribute__((vector_size(32)));
typedef std::uint32_t v8su __attribute__((vector_size(32)));
typedef std::int64_t v8di __attribute__((vector_size(64)));
typedef std::uint8_t v8qu __attribute__((vector_size(8)));

#define QUEL_INLINE inline __attribute__((always_inline))

// Natural index of each zigzag position.
constexpr u8 kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr u8 kLumaQuant[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

constexpr u8 kChromaQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

constexpr u8 kDcLumaCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr u8 kDcChromaCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr u8 kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr u8 kAcLumaCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr u8 kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

constexpr u8 kAcChromaCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr u8 kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

struct Huff {
    std::uint16_t code[256];
    u8 size[256];
};

// Canonical codes: consecutive within a length, doubled before the next one.
Huff makeHuff(const u8 *counts, const u8 *values)
{
    Huff h{};
    u32 code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < counts[len - 1]; ++i, ++k) {
            h.code[values[k]] = std::uint16_t(code++);
            h.size[values[k]] = u8(len);
        }
        code <<= 1;
    }
    return h;
}

struct Tables {
    Huff dcLuma, acLuma, dcChroma, acChroma;
    double cos[8][8];   // [u][x]
    v8d cosColumn[8];   // lane u holds cos[u][x]
    double sample[256]; // a byte minus 128
    // zigzagBits[u][b]: zigzag-order bits of column u's coefficients, bit v of b for row v.
    u64 zigzagBits[8][256];
};

const Tables &tables()
{
    static const Tables t = [] {
        Tables t;
        t.dcLuma = makeHuff(kDcLumaCounts, kDcValues);
        t.acLuma = makeHuff(kAcLumaCounts, kAcLumaValues);
        t.dcChroma = makeHuff(kDcChromaCounts, kDcValues);
        t.acChroma = makeHuff(kAcChromaCounts, kAcChromaValues);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                t.cos[u][x] = std::cos(u * (2 * x + 1) * M_PI / 16) * (u == 0 ? 0.3535533905932738 : 0.5);
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                t.cosColumn[x][u] = t.cos[u][x];
        for (int i = 0; i < 256; ++i)
            t.sample[i] = i - 128.0;
        int position[64];
        for (int k = 0; k < 64; ++k)
            position[kZigzag[k]] = k;
        for (int u = 0; u < 8; ++u)
            for (int b = 0; b < 256; ++b) {
                u64 bits = 0;
                for (int v = 0; v < 8; ++v)
                    if (b >> v & 1)
                        bits |= u64(1) << position[v * 8 + u];
                t.zigzagBits[u][b] = bits;
            }
        return t;
    }();
    return t;
}

void scaledTable(const u8 *base, int quality, u8 *out)
{
    const int q = std::clamp(quality, 1, 100);
    const int factor = q >= 50 ? 200 - 2 * q : 5000 / q;
    for (int i = 0; i < 64; ++i)
        out[i] = u8(std::clamp((factor * base[i] + 50) / 100, 1, 255));
}

// Round halves away from zero, lane by lane: the truncated value, plus the
// truncation of twice the remainder (-1, 0 or 1). Exact: v - trunc(v) and
// doubling it are.
QUEL_INLINE v8si roundAway(v8d v)
{
    const v8si whole = __builtin_convertvector(v, v8si);
    const v8d frac = v - __builtin_convertvector(whole, v8d);
    return whole + __builtin_convertvector(frac + frac, v8si);
}

// Round halves away from zero for the luma sums and chroma means: truncating
// v + 0.5 is exact for them. Both are at least 0 and never within 2^-54 below
// 0.5 (a luma sum is 0.299 R + 0.587 G + 0.114 B for whole R, G, B, a chroma
// mean the average of floats at least 0.5), and for every other v >= 0 the
// addition either is exact or cannot cross a whole number.
QUEL_INLINE v8si roundColour(v8d v)
{
    return __builtin_convertvector(v + 0.5, v8si);
}

// Stores the low byte of each lane (all lanes within 0..255).
QUEL_INLINE void storeBytes(v8si v, u8 *out)
{
    const v8qu b = __builtin_convertvector(v, v8qu);
    std::memcpy(out, &b, 8);
}

// Entropy-coded output with 0xFF stuffing, through a 64-bit bit buffer.
struct BitWriter {
    u8 *p;
    u64 acc = 0;
    int n = 0; // bits held in the low end of acc, below 8 between calls

    QUEL_INLINE void byte(u8 b)
    {
        *p++ = b;
        if (b == 0xFF)
            *p++ = 0;
    }
    // Appends the low `len` bits (1..32 - 7) and sends every complete byte.
    // Writes 8 bytes at p whatever it keeps: the caller leaves room.
    QUEL_INLINE void put(u32 bits, int len)
    {
        acc = (acc << len) | bits;
        n += len;
        const int whole = n >> 3;
        // The bits held, first bit at the top, zeros below: past the whole
        // bytes no byte can be 0xFF, so all eight are checked at once.
        const u64 top = acc << (64 - n);
        const u64 inverted = ~top; // a zero byte here is a 0xFF byte to send
        if (((inverted - 0x0101010101010101ull) & top & 0x8080808080808080ull) == 0) {
            const u64 be = __builtin_bswap64(top);
            std::memcpy(p, &be, 8);
            p += whole;
        } else {
            for (int i = 0; i < whole; ++i)
                byte(u8(top >> (56 - 8 * i)));
        }
        n &= 7;
    }
    // Sends the whole bytes held, then pads the last one with 1 bits.
    void flush()
    {
        while (n >= 8) {
            n -= 8;
            byte(u8(acc >> n));
        }
        if (n > 0) {
            const int pad = 8 - n;
            acc = (acc << pad) | ((1u << pad) - 1);
            byte(u8(acc));
            n = 0;
        }
    }
};

QUEL_INLINE int bitLength(u32 v)
{
    return v ? 32 - __builtin_clz(v) : 0;
}

// Codes one block of quantised coefficients (natural order) whose nonzero
// positions, in zigzag order, are the bits of `mask`; returns its DC.
QUEL_INLINE int codeBlock(const std::int32_t *coef, u64 mask, int prevDc, const Huff &dc, const Huff &ac, BitWriter &w)
{
    mask &= ~u64(1); // the DC is coded apart
    const bool lastIsSet = mask >> 63;

    const int d = coef[0] - prevDc;
    {
        const u32 mag = u32(d < 0 ? -d : d);
        const int cat = bitLength(mag);
        const u32 extra = u32(d < 0 ? d - 1 : d) & ((1u << cat) - 1);
        w.put((u32(dc.code[cat]) << cat) | extra, dc.size[cat] + cat);
    }

    int next = 1;
    while (mask) {
        const int k = __builtin_ctzll(mask);
        mask &= mask - 1;
        int run = k - next;
        while (run > 15) {
            w.put(ac.code[0xF0], ac.size[0xF0]);
            run -= 16;
        }
        const int v = coef[kZigzag[k]];
        const u32 mag = u32(v < 0 ? -v : v);
        const int cat = 32 - __builtin_clz(mag); // v is not 0
        const u32 extra = u32(v < 0 ? v - 1 : v) & ((1u << cat) - 1);
        const int sym = run * 16 + cat;
        w.put((u32(ac.code[sym]) << cat) | extra, ac.size[sym] + cat);
        next = k + 1;
    }
    if (!lastIsSet)
        w.put(ac.code[0x00], ac.size[0x00]); // end of block
    return coef[0];
}

// Forward DCT as two 8x8 matrix products (rows, then columns), then
// quantisation: out[v * 8 + u] = round(F(u, v) / q). Returns the nonzero
// positions as zigzag-order bits.
QUEL_INLINE u64 transformBlock(const u8 *plane, int stride, const Tables &t, const v8d *quant, const v8d *reciprocal,
                               std::int32_t *out)
{
    v8d rows[8];
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) {
        const u8 *line = plane + y * stride;
        v8d acc = t.sample[line[0]] * t.cosColumn[0];
#pragma GCC unroll 8
        for (int x = 1; x < 8; ++x)
            acc = acc + t.sample[line[x]] * t.cosColumn[x];
        rows[y] = acc;
    }
    v8d f[8], exact[8];
    v8si q[8];
    v8d closest = {1, 1, 1, 1, 1, 1, 1, 1}; // smallest distance of a quotient to a half
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) {
        v8d acc = t.cos[v][0] * rows[0];
#pragma GCC unroll 8
        for (int y = 1; y < 8; ++y)
            acc = acc + t.cos[v][y] * rows[y];
        exact[v] = acc;
        // Multiplying by the reciprocal is within a few ulps of dividing, so
        // it rounds the same unless a quotient is that close to a half.
        f[v] = acc * reciprocal[v];
        const v8si whole = __builtin_convertvector(f[v], v8si);
        const v8d frac = f[v] - __builtin_convertvector(whole, v8d);
        q[v] = whole + __builtin_convertvector(frac + frac, v8si);
        const v8di signless = v8di(frac) & 0x7FFFFFFFFFFFFFFF;
        const v8di distance = v8di(v8d(signless) - 0.5) & 0x7FFFFFFFFFFFFFFF;
        closest = closest < v8d(distance) ? closest : v8d(distance);
    }
    double nearest = closest[0];
    for (int i = 1; i < 8; ++i)
        nearest = std::min(nearest, closest[i]);
    if (nearest < 1e-9)
        for (int v = 0; v < 8; ++v)
            q[v] = roundAway(exact[v] / quant[v]);
    v8si columns = {};
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) {
        std::memcpy(out + v * 8, &q[v], sizeof q[v]);
        columns |= ((q[v] | -q[v]) >> 31) & (1 << v); // q | -q is negative unless q is 0
    }
    u64 mask = 0;
    for (int u = 0; u < 8; ++u)
        mask |= t.zigzagBits[u][columns[u]];
    return mask;
}

struct Job {
    const u8 *rgba;
    int width, height, paddedWidth, paddedHeight;
    v8d lumaQuant[8], chromaQuant[8], lumaReciprocal[8], chromaReciprocal[8];
    // One MCU row at a time: 16 rows of Y, 8 rows of halved Cb and Cr, and
    // the unrounded chroma of the two source rows being halved.
    u8 *y, *cb, *cr;
    float *cbRows[2], *crRows[2];
};

// Converts one padded row: Y as bytes, Cb and Cr unrounded as floats.
QUEL_INLINE void convertRow(const Job &job, int row, u8 *yOut, float *cbOut, float *crOut)
{
    const u8 *src = job.rgba + std::size_t(std::min(row, job.height - 1)) * job.width * 4;
    u8 edge[32];
    for (int x0 = 0; x0 < job.paddedWidth; x0 += 8) {
        const u8 *eight = src + std::size_t(x0) * 4;
        if (x0 + 8 > job.width) {
            for (int i = 0; i < 8; ++i)
                std::memcpy(edge + 4 * i, src + std::size_t(std::min(x0 + i, job.width - 1)) * 4, 4);
            eight = edge;
        }
        v8su px;
        std::memcpy(&px, eight, sizeof px);
        v8su r = px & 0xFF, g = (px >> 8) & 0xFF, b = (px >> 16) & 0xFF;
        // Alpha checked on the bytes as loaded: reading lanes back out of a
        // vector register would stall.
        u64 words[4];
        std::memcpy(words, eight, sizeof words);
        constexpr u64 opaque = 0xFF000000FF000000ull;
        if ((words[0] & words[1] & words[2] & words[3] & opaque) != opaque) {
            const v8su a = px >> 24;
            // On white: (c * A + 255 * (255 - A) + 127) / 255; x * 0x8081 >> 23
            // is x / 255 for every x this can reach.
            const v8su white = 255 * (255 - a) + 127;
            r = ((r * a + white) * 0x8081u) >> 23;
            g = ((g * a + white) * 0x8081u) >> 23;
            b = ((b * a + white) * 0x8081u) >> 23;
        }
        const v8d R = __builtin_convertvector(v8si(r), v8d);
        const v8d G = __builtin_convertvector(v8si(g), v8d);
        const v8d B = __builtin_convertvector(v8si(b), v8d);

        v8d yv = 0.299 * R;
        yv = yv + 0.587 * G;
        yv = yv + 0.114 * B;
        // No term is negative and the sum stays below 255.5: the clamp to
        // 0..255 never bites here.
        const v8si yi = roundColour(yv);
        storeBytes(yi, yOut + x0);

        v8d cb = -0.168736 * R;
        cb = cb - 0.331264 * G;
        cb = cb + 0.5 * B;
        cb = cb + 128.0;
        v8d cr = 0.5 * R;
        cr = cr - 0.418688 * G;
        cr = cr - 0.081312 * B;
        cr = cr + 128.0;
        const v8f cbf = __builtin_convertvector(cb, v8f);
        const v8f crf = __builtin_convertvector(cr, v8f);
        std::memcpy(cbOut + x0, &cbf, sizeof cbf);
        std::memcpy(crOut + x0, &crf, sizeof crf);
    }
}

// Rounded mean of each 2x2 block of two rows of unrounded chroma, summed in
// double in the order top left, top right, bottom left, bottom right.
QUEL_INLINE void halveRows(const float *top, const float *bottom, int halfWidth, u8 *out)
{
#if defined(__clang__)
    // __builtin_shuffle is GCC's: clang (the fuzzing build) takes the plain
    // form, the same additions in the same order.
    for (int x = 0; x < halfWidth; ++x) {
        double sum = double(top[2 * x]);
        sum = sum + double(top[2 * x + 1]);
        sum = sum + double(bottom[2 * x]);
        sum = sum + double(bottom[2 * x + 1]);
        const int m = int(sum / 4.0 + 0.5);
        out[x] = u8(m > 255 ? 255 : m);
    }
#else
    const v8si even = {0, 2, 4, 6, 8, 10, 12, 14};
    const v8si odd = even + 1;
    for (int x = 0; x < halfWidth; x += 8) {
        v8f t0, t1, b0, b1;
        std::memcpy(&t0, top + 2 * x, sizeof t0);
        std::memcpy(&t1, top + 2 * x + 8, sizeof t1);
        std::memcpy(&b0, bottom + 2 * x, sizeof b0);
        std::memcpy(&b1, bottom + 2 * x + 8, sizeof b1);
        v8d sum = __builtin_convertvector(__builtin_shuffle(t0, t1, even), v8d);
        sum = sum + __builtin_convertvector(__builtin_shuffle(t0, t1, odd), v8d);
        sum = sum + __builtin_convertvector(__builtin_shuffle(b0, b1, even), v8d);
        sum = sum + __builtin_convertvector(__builtin_shuffle(b0, b1, odd), v8d);
        // Cb and Cr are at least 0.5 before rounding: only the top needs clamping.
        v8si m = roundColour(sum / 4.0);
        m = m > 255 ? 255 : m;
        storeBytes(m, out + x);
    }
#endif
}

QUEL_INLINE void convertStrip(Job &job, int mcuRow)
{
    const int halfWidth = job.paddedWidth / 2;
    for (int r = 0; r < 16; r += 2) {
        for (int i = 0; i < 2; ++i)
            convertRow(job, mcuRow * 16 + r + i, job.y + std::size_t(r + i) * job.paddedWidth, job.cbRows[i], job.crRows[i]);
        halveRows(job.cbRows[0], job.cbRows[1], halfWidth, job.cb + std::size_t(r / 2) * halfWidth);
        halveRows(job.crRows[0], job.crRows[1], halfWidth, job.cr + std::size_t(r / 2) * halfWidth);
    }
}

// The whole scan; instantiated once per instruction set below.
QUEL_INLINE u8 *scanBody(Job &job, u8 *out, QByteArray &buffer)
{
    const Tables &t = tables();
    BitWriter w{out};
    int dcY = 0, dcCb = 0, dcCr = 0;
    const int halfWidth = job.paddedWidth / 2;
    alignas(64) std::int32_t coef[64];
    for (int my = 0; my < job.paddedHeight / 16; ++my) {
        convertStrip(job, my);
        for (int mx = 0; mx < job.paddedWidth / 16; ++mx) {
            // Six blocks stay far below 4096 bytes, stuffing included.
            const qsizetype used = w.p - reinterpret_cast<u8 *>(buffer.data());
            if (buffer.size() - used < 4096) {
                buffer.resize(buffer.size() + buffer.size() / 2 + 4096);
                w.p = reinterpret_cast<u8 *>(buffer.data()) + used;
            }
            const u8 *y = job.y + mx * 16;
            const int stride = job.paddedWidth;
            u64 mask = transformBlock(y, stride, t, job.lumaQuant, job.lumaReciprocal, coef);
            dcY = codeBlock(coef, mask, dcY, t.dcLuma, t.acLuma, w);
            mask = transformBlock(y + 8, stride, t, job.lumaQuant, job.lumaReciprocal, coef);
            dcY = codeBlock(coef, mask, dcY, t.dcLuma, t.acLuma, w);
            mask = transformBlock(y + 8 * stride, stride, t, job.lumaQuant, job.lumaReciprocal, coef);
            dcY = codeBlock(coef, mask, dcY, t.dcLuma, t.acLuma, w);
            mask = transformBlock(y + 8 * stride + 8, stride, t, job.lumaQuant, job.lumaReciprocal, coef);
            dcY = codeBlock(coef, mask, dcY, t.dcLuma, t.acLuma, w);
            mask = transformBlock(job.cb + mx * 8, halfWidth, t, job.chromaQuant, job.chromaReciprocal, coef);
            dcCb = codeBlock(coef, mask, dcCb, t.dcChroma, t.acChroma, w);
            mask = transformBlock(job.cr + mx * 8, halfWidth, t, job.chromaQuant, job.chromaReciprocal, coef);
            dcCr = codeBlock(coef, mask, dcCr, t.dcChroma, t.acChroma, w);
        }
    }
    w.flush();
    return w.p;
}

using ScanFn = u8 *(*)(Job &, u8 *, QByteArray &);

u8 *scanPlain(Job &job, u8 *out, QByteArray &buffer)
{
    return scanBody(job, out, buffer);
}

#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target("avx2,bmi,bmi2"))) u8 *scanAvx2(Job &job, u8 *out, QByteArray &buffer)
{
    return scanBody(job, out, buffer);
}

__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,bmi,bmi2"))) u8 *scanAvx512(Job &job, u8 *out, QByteArray &buffer)
{
    return scanBody(job, out, buffer);
}
#endif

bool supported(JpegKernel kernel)
{
    switch (kernel) {
    case JpegKernel::Plain:
        return true;
#if defined(__x86_64__) && !defined(__clang__)
    case JpegKernel::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    case JpegKernel::Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
            && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("bmi")
            && __builtin_cpu_supports("bmi2");
#endif
    default:
        return false;
    }
}

ScanFn scanFor(JpegKernel kernel)
{
#if defined(__x86_64__) && !defined(__clang__)
    if (kernel == JpegKernel::Avx512)
        return scanAvx512;
    if (kernel == JpegKernel::Avx2)
        return scanAvx2;
#endif
    return scanPlain;
}

JpegKernel bestKernel()
{
    for (JpegKernel k : {JpegKernel::Avx512, JpegKernel::Avx2})
        if (supported(k))
            return k;
    return JpegKernel::Plain;
}

void putWord(u8 *&p, int v)
{
    *p++ = u8(v >> 8);
    *p++ = u8(v);
}

void putTable(u8 *&p, int classAndId, const u8 *counts, const u8 *values)
{
    int n = 0;
    for (int i = 0; i < 16; ++i)
        n += counts[i];
    *p++ = 0xFF;
    *p++ = 0xC4;
    putWord(p, 19 + n);
    *p++ = u8(classAndId);
    std::memcpy(p, counts, 16);
    p += 16;
    std::memcpy(p, values, n);
    p += n;
}

} // namespace

bool jpegKernelSupported(JpegKernel kernel)
{
    return supported(kernel);
}

QByteArray jpegEncode(const QByteArray &rgba, int width, int height, int quality)
{
    static const JpegKernel best = bestKernel();
    return jpegEncodeWith(best, rgba, width, height, quality);
}

QByteArray jpegEncodeWith(JpegKernel kernel, const QByteArray &rgba, int width, int height, int quality)
{
    if (width < 1 || width > 65535 || height < 1 || height > 65535
        || qint64(rgba.size()) < qint64(width) * height * 4)
        throw std::invalid_argument("not a picture");

    Job job;
    job.rgba = reinterpret_cast<const u8 *>(rgba.constData());
    job.width = width;
    job.height = height;
    job.paddedWidth = (width + 15) / 16 * 16;
    job.paddedHeight = (height + 15) / 16 * 16;

    u8 luma[64], chroma[64];
    scaledTable(kLumaQuant, quality, luma);
    scaledTable(kChromaQuant, quality, chroma);
    for (int i = 0; i < 64; ++i) {
        job.lumaQuant[i / 8][i % 8] = luma[i];
        job.chromaQuant[i / 8][i % 8] = chroma[i];
        job.lumaReciprocal[i / 8][i % 8] = 1.0 / luma[i];
        job.chromaReciprocal[i / 8][i % 8] = 1.0 / chroma[i];
    }

    const std::size_t pw = std::size_t(job.paddedWidth);
    std::unique_ptr<u8[]> planes(new u8[pw * 16 + pw / 2 * 8 * 2]);
    std::unique_ptr<float[]> rows(new float[pw * 4]);
    job.y = planes.get();
    job.cb = job.y + pw * 16;
    job.cr = job.cb + pw / 2 * 8;
    job.cbRows[0] = rows.get();
    job.cbRows[1] = rows.get() + pw;
    job.crRows[0] = rows.get() + pw * 2;
    job.crRows[1] = rows.get() + pw * 3;

    QByteArray buffer;
    buffer.resize(qsizetype(std::min<qint64>(qint64(pw) * job.paddedHeight / 4, 64 << 20)) + 8192);
    u8 *p = reinterpret_cast<u8 *>(buffer.data());

    static const u8 start[20] = {255, 216, 255, 224, 0, 16, 74, 70, 73, 70, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    std::memcpy(p, start, sizeof start);
    p += sizeof start;
    const u8 *quant[2] = {luma, chroma};
    for (int id = 0; id < 2; ++id) {
        static const u8 head[4] = {255, 219, 0, 67};
        std::memcpy(p, head, 4);
        p += 4;
        *p++ = u8(id);
        for (int k = 0; k < 64; ++k)
            *p++ = quant[id][kZigzag[k]];
    }
    static const u8 frameHead[5] = {255, 192, 0, 17, 8};
    std::memcpy(p, frameHead, 5);
    p += 5;
    putWord(p, height);
    putWord(p, width);
    static const u8 components[10] = {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    std::memcpy(p, components, 10);
    p += 10;
    putTable(p, 0x00, kDcLumaCounts, kDcValues);
    putTable(p, 0x10, kAcLumaCounts, kAcLumaValues);
    putTable(p, 0x01, kDcChromaCounts, kDcValues);
    putTable(p, 0x11, kAcChromaCounts, kAcChromaValues);
    static const u8 scanHead[14] = {255, 218, 0, 12, 3, 1, 0, 2, 17, 3, 17, 0, 63, 0};
    std::memcpy(p, scanHead, 14);
    p += 14;

    p = scanFor(supported(kernel) ? kernel : JpegKernel::Plain)(job, p, buffer);

    // EOI; the scan leaves at least this much room.
    *p++ = 255;
    *p++ = 217;
    buffer.resize(p - reinterpret_cast<u8 *>(buffer.data()));
    buffer.squeeze();
    return buffer;
}

} // namespace quel
