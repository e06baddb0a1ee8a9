#pragma once

// A plain, slow baseline JPEG encoder that does every step the obvious way:
// whole planes in memory, a scalar transform, a bit-at-a-time writer. The
// product's encoder must give exactly its bytes.

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

namespace reference {

// Maps a zigzag position to the natural index, row * 8 + column: position 2 is index 8, the first
// coefficient of the second row.
inline const int kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Natural order, like kChroma; scaled leaves both tables unchanged at quality 50.
inline const int kLuma[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

inline const int kChroma[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct HuffSpec {
    // counts[i] is the number of codes that are i + 1 bits long. The counts must add up to the
    // size of values, which lists the symbols in code order.
    std::vector<int> counts;
    std::vector<int> values;
};

inline const HuffSpec &dcLuma()
{
    static const HuffSpec s{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return s;
}
inline const HuffSpec &dcChroma()
{
    static const HuffSpec s{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return s;
}
// A symbol is (zero run << 4 | category). Runs of 0 to 15 with categories 1 to 10 make 160
// symbols; 0x00 for the end of a block and 0xF0 for 16 zeros bring it to 162.
inline const HuffSpec &acLuma()
{
    static const HuffSpec s{
        {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
         0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
         0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
         0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
         0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
         0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
         0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
         0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
         0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
         0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return s;
}
// The same 162 symbols in another order: the end of a block takes 2 bits here and 4 bits in the
// luma table.
inline const HuffSpec &acChroma()
{
    static const HuffSpec s{
        {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
        {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
         0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
         0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
         0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
         0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
         0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
         0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
         0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
         0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
         0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return s;
}

// Byte and bit writer: 4096-byte staging buffer, one bit at a time.
struct Out {
    // Full 4096-byte pieces in output order; the newest bytes are still in staging.
    std::vector<std::vector<std::uint8_t>> chunks;
    std::uint8_t staging[4096];
    int pos = 0;
    // The low count bits wait here for a full byte; count stays below 8 between calls.
    unsigned bits = 0;
    int count = 0;

    // Empties a full buffer only when another byte arrives, so pos may rest at 4096. It takes no
    // notice of waiting bits, so headers and markers may be written only when count is 0.
    void byte(int b)
    {
        if (pos == 4096) {
            chunks.emplace_back(staging, staging + 4096);
            pos = 0;
        }
        staging[pos++] = std::uint8_t(b);
    }
    void word(int v)
    {
        byte((v >> 8) & 255);
        byte(v & 255);
    }
    void all(const std::vector<int> &list)
    {
        for (int b : list)
            byte(b);
    }
    // Writes the low `length` bits of code, highest first.
    void put(unsigned code, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            bits = (bits << 1) | ((code >> i) & 1);
            if (++count == 8) {
                byte(int(bits));
                // A 0xFF in coded data is followed by a zero byte so that a decoder does not take
                // it for a marker. Header bytes go straight to byte and get none.
                if (bits == 0xFF)
                    byte(0);
                bits = 0;
                count = 0;
            }
        }
    }
    void flush()
    {
        // Fills the last byte with ones: with 3 bits waiting it puts the value 31 in 5 bits. Going
        // through put means a resulting 0xFF is followed by its zero as well. With nothing
        // waiting, no byte is added.
        if (count > 0)
            put((1u << (8 - count)) - 1, 8 - count);
    }
    // Joins the pieces and the rest of staging. Waiting bits are not included, so flush has to
    // come first.
    QByteArray done()
    {
        QByteArray r;
        for (const auto &c : chunks)
            r.append(reinterpret_cast<const char *>(c.data()), qsizetype(c.size()));
        r.append(reinterpret_cast<const char *>(staging), pos);
        return r;
    }
};

struct Huff {
    unsigned code[256] = {};
    // 0 marks a symbol that has no code.
    int length[256] = {};
};

// Numbers the codes of each length in sequence and doubles at each step to the next length. For
// dcLuma, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110. decodeScan
// rebuilds the codes by the same rule.
inline Huff makeHuff(const HuffSpec &s)
{
    Huff h;
    unsigned code = 0;
    std::size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < s.counts[len - 1]; ++i) {
            h.code[s.values[k]] = code++;
            h.length[s.values[k]] = len;
            ++k;
        }
        code *= 2;
    }
    return h;
}

inline std::vector<int> scaled(const int *table, int quality)
{
    const int q = std::clamp(quality, 1, 100);
    // The factor is a percentage: quality 80 gives 40, which turns 16 into 690 / 100 = 6, and
    // quality 25 gives 200, which turns 16 into 32.
    const int factor = q >= 50 ? 200 - 2 * q : 5000 / q;
    std::vector<int> out(64);
    for (int i = 0; i < 64; ++i)
        out[i] = std::clamp((factor * table[i] + 50) / 100, 1, 255);
    return out;
}

inline double cosTable(int u, int x)
{
    // The weights make the transform orthonormal, so a flat block of value s ends up with a DC
    // coefficient of 8 * s and zeros elsewhere, apart from rounding.
    return std::cos(u * (2 * x + 1) * M_PI / 16) * (u == 0 ? 0.3535533905932738 : 0.5);
}

// The number of bits in the absolute value: 0 gives 0, 1 gives 1, and both 5 and -5 give 3.
inline int category(int v)
{
    int a = v < 0 ? -v : v;
    int n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

inline void putValue(Out &out, int v, int cat)
{
    // A negative value is sent as the low bits of v - 1, so its first bit is 0 where a positive
    // one has 1. In category 3, 5 becomes 101 and -5 becomes 010. Category 0 needs no bits, as the
    // symbol already says the value is zero.
    if (cat > 0)
        out.put(unsigned(v < 0 ? v - 1 : v) & ((1u << cat) - 1), cat);
}

// Codes the 8x8 square at (x0, y0), which must lie wholly inside the plane. Returns the quantised
// DC value, which the caller passes as previous for the next block of the same component.
inline int block(Out &out, const std::vector<std::uint8_t> &plane, int rowLength, int x0, int y0,
                  const std::vector<int> &quant, const Huff &dc, const Huff &ac, int previous)
{
    double s[8][8];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            s[y][x] = double(plane[std::size_t(y0 + y) * rowLength + x0 + x]) - 128;
    double c[8][8];
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            c[u][x] = cosTable(u, x);
    // The transform is done in two passes, along the rows and then down the columns. Swapping the
    // passes or the order of the sums is the same on paper but can round differently and change a
    // coefficient.
    double rows[8][8]; // [y][u]
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += s[y][x] * c[u][x];
            rows[y][u] = sum;
        }
    double f[8][8]; // [v][u]
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += c[v][y] * rows[y][u];
            f[v][u] = sum;
        }
    int z[64];
    for (int k = 0; k < 64; ++k) {
        const int n = kZigzag[k];
        // z is in zigzag order while f and quant are in natural order. std::round takes halves
        // away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        z[k] = int(std::round(f[n / 8][n % 8] / quant[n]));
    }

    // DC is sent as the difference from the previous block, so neighbours of similar brightness
    // cost few bits.
    const int d = z[0] - previous;
    const int dcat = category(d);
    out.put(dc.code[dcat], dc.length[dcat]);
    putValue(out, d, dcat);

    // Zeros after the last non-zero coefficient are not coded one by one; the end symbol below
    // stands for them.
    int last = 0;
    for (int k = 1; k < 64; ++k)
        if (z[k] != 0)
            last = k;
    int zeros = 0;
    for (int k = 1; k <= last; ++k) {
        if (z[k] == 0) {
            ++zeros;
            continue;
        }
        // A symbol has room for a run of 15 at most. With 20 zeros before a 3, one 0xF0 goes out,
        // 4 zeros remain and the symbol is 0x42.
        while (zeros > 15) {
            out.put(ac.code[0xF0], ac.length[0xF0]);
            zeros -= 16;
        }
        const int cat = category(z[k]);
        out.put(ac.code[zeros * 16 + cat], ac.length[zeros * 16 + cat]);
        putValue(out, z[k], cat);
        zeros = 0;
    }
    // If position 63 is non-zero the block is already full, and a decoder would read an end symbol
    // as the start of the next block.
    if (z[63] == 0)
        out.put(ac.code[0], ac.length[0]);
    return z[0];
}

inline void table(Out &out, int classAndId, const HuffSpec &s)
{
    out.all({255, 196});
    // 19 is the length field itself, the class and id byte and the 16 counts. dcLuma with its 12
    // values gives 31.
    out.word(19 + int(s.values.size()));
    out.byte(classAndId);
    out.all(s.counts);
    out.all(s.values);
}

inline QByteArray encode(const QByteArray &rgba, int width, int height, int quality)
{
    // The frame header stores each side in 16 bits, hence the limit of 65535. A buffer longer than
    // needed is accepted, and the 64-bit product cannot overflow at these sizes.
    if (width < 1 || width > 65535 || height < 1 || height > 65535
        || qint64(rgba.size()) < qint64(width) * height * 4)
        throw std::invalid_argument("not a picture");
    const auto *px = reinterpret_cast<const std::uint8_t *>(rgba.constData());
    const std::vector<int> lq = scaled(kLuma, quality);
    const std::vector<int> cq = scaled(kChroma, quality);
    // Rounds up to whole 16-pixel units: 17 becomes 32, and 16 stays 16.
    const int pw = (width + 15) / 16 * 16;
    const int ph = (height + 15) / 16 * 16;

    std::vector<std::uint8_t> yPlane(std::size_t(pw) * ph);
    // Chroma stays unrounded until four pixels are averaged, so that it is rounded to whole
    // numbers only once. The narrowing to float is part of the exact result.
    std::vector<float> cb(std::size_t(pw) * ph), cr(std::size_t(pw) * ph);
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            // Positions beyond the picture repeat its last column or row, which avoids a hard edge
            // in the padded blocks.
            const std::uint8_t *p = px + (std::size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 4;
            int r = p[0], g = p[1], b = p[2];
            const int a = p[3];
            // Transparent pixels are put on white before the colour conversion, with the same
            // integer rounding as onWhite in the probe; alpha 0 gives 255 in each channel.
            if (a != 255) {
                r = (r * a + 255 * (255 - a) + 127) / 255;
                g = (g * a + 255 * (255 - a) + 127) / 255;
                b = (b * a + 255 * (255 - a) + 127) / 255;
            }
            const std::size_t i = std::size_t(y) * pw + x;
            yPlane[i] = std::uint8_t(std::clamp(int(std::round(0.299 * r + 0.587 * g + 0.114 * b)), 0, 255));
            cb[i] = float(-0.168736 * r - 0.331264 * g + 0.5 * b + 128);
            cr[i] = float(0.5 * r - 0.418688 * g - 0.081312 * b + 128);
        }
    const int hw = pw / 2, hh = ph / 2;
    std::vector<std::uint8_t> cbHalf(std::size_t(hw) * hh), crHalf(std::size_t(hw) * hh);
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < hw; ++x) {
            // a and b are the left pixels of the upper and lower row of a 2x2 square. Both sides
            // of the plane are even, so the square is always complete.
            const std::size_t a = std::size_t(2 * y) * pw + 2 * x, b = a + pw;
            const double mb = (double(cb[a]) + cb[a + 1] + cb[b] + cb[b + 1]) / 4;
            const double mr = (double(cr[a]) + cr[a + 1] + cr[b] + cr[b + 1]) / 4;
            cbHalf[std::size_t(y) * hw + x] = std::uint8_t(std::clamp(int(std::round(mb)), 0, 255));
            crHalf[std::size_t(y) * hw + x] = std::uint8_t(std::clamp(int(std::round(mr)), 0, 255));
        }

    Out out;
    out.all({255, 216, 255, 224, 0, 16, 74, 70, 73, 70, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    const std::vector<int> *tables[2] = {&lq, &cq};
    for (int id = 0; id < 2; ++id) {
        out.all({255, 219, 0, 67, id});
        for (int k = 0; k < 64; ++k)
            out.byte((*tables[id])[kZigzag[k]]);
    }
    out.all({255, 192, 0, 17, 8});
    // Height comes before width in the frame header.
    out.word(height);
    out.word(width);
    // Three components, each with id, sampling and quantisation table. The 0x22 gives luma two by
    // two blocks per unit, which the loop at the end must match.
    out.all({3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    table(out, 0x00, dcLuma());
    table(out, 0x10, acLuma());
    table(out, 0x01, dcChroma());
    table(out, 0x11, acChroma());
    out.all({255, 218, 0, 12, 3, 1, 0, 2, 17, 3, 17, 0, 63, 0});

    const Huff hdl = makeHuff(dcLuma()), hal = makeHuff(acLuma());
    const Huff hdc = makeHuff(dcChroma()), hac = makeHuff(acChroma());
    // The last DC value of each component, starting at 0 as a decoder does.
    int py = 0, pb = 0, pr = 0;
    for (int y = 0; y < ph; y += 16)
        for (int x = 0; x < pw; x += 16) {
            // A decoder expects this order: four luma blocks, left to right and top to bottom,
            // then one of each chroma. py passes through all four luma blocks.
            py = block(out, yPlane, pw, x, y, lq, hdl, hal, py);
            py = block(out, yPlane, pw, x + 8, y, lq, hdl, hal, py);
            py = block(out, yPlane, pw, x, y + 8, lq, hdl, hal, py);
            py = block(out, yPlane, pw, x + 8, y + 8, lq, hdl, hal, py);
            // The chroma planes have half the width and height, so one 8x8 block covers the same
            // 16x16 pixels.
            pb = block(out, cbHalf, hw, x / 2, y / 2, cq, hdc, hac, pb);
            pr = block(out, crHalf, hw, x / 2, y / 2, cq, hdc, hac, pr);
        }
    // Has to come before the end marker, which is written as whole bytes and would leave the
    // waiting bits out of the file.
    out.flush();
    out.all({255, 217});
    return out.done();
}

} // namespace reference

#pragma GCC pop_options
