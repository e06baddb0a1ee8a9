/*
 * Turns chat texts, files and chat keys into sealed bytes and back, and derives the keys for it,
 * on top of OpenSSL. A wrap key comes from key agreement followed by HKDF and locks a chat key;
 * the chat key in turn seals bodies and files with AES-GCM. Associated data built from a label and
 * ids ties each sealed item to its place. Sealing and opening share one cipher context per thread,
 * together with a record of the key it holds, so both must change together. Failures leave as
 * CryptoError through fail().
 */
#include "core/crypto.h"

#include "core/labels.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtEndian>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace quel {

// The bytes are made from the member, since `m` has already been moved from; this relies on
// `message` being declared before `what_`.
CryptoError::CryptoError(QString m) : message(std::move(m)), what_(message.toUtf8()) {}

namespace {

// The tag sits directly behind the cipher text in everything sealed here, so sealed data is 16
// bytes longer than its plain text.
constexpr int kTag = 16;
constexpr int kIv = 12;
// EVP takes int lengths; larger inputs go through in slices of this size.
constexpr qsizetype kSlice = qsizetype(1) << 30;

// Being noreturn, it can end a branch that has no value to give, as in gcmCipher's default case.
[[noreturn]] void fail(const char *text) { throw CryptoError(QString::fromLatin1(text)); }

int hexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const uchar *u(const QByteArray &b) { return reinterpret_cast<const uchar *>(b.constData()); }
uchar *u(QByteArray &b) { return reinterpret_cast<uchar *>(b.data()); }

// --- wire encodings ---
// The sealed items' texts are short and many: base64 and UTF-8 are done here in
// one pass between UTF-16 and bytes, without the intermediate arrays that Qt's
// converters would make, with the same strictness.

constexpr char kB64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bit 24 lies just above the 24 data bits of a group. ORing many groups together keeps the mark,
// and the shift by eight before a store pushes it out of the bytes written.
constexpr quint32 kB64Bad = 0x01000000;

// One table per position in a group of four: the character's six bits already
// shifted into place, or kB64Bad for anything outside the alphabet ("=" included).
struct B64Tables {
    quint32 at[4][256];
};
constexpr B64Tables makeB64Tables() {
    B64Tables t{};
    // Every entry starts as bad, and only the 64 characters of the alphabet are then overwritten.
    // For "B", value 1, the four entries are 1 << 18, 1 << 12, 1 << 6 and 1, so a group is decoded
    // by ORing four look-ups.
    for (int pos = 0; pos < 4; ++pos)
        for (int c = 0; c < 256; ++c) t.at[pos][c] = kB64Bad;
    for (quint32 v = 0; v < 64; ++v) {
        const auto c = static_cast<unsigned char>(kB64Alphabet[v]);
        t.at[0][c] = v << 18;
        t.at[1][c] = v << 12;
        t.at[2][c] = v << 6;
        t.at[3][c] = v;
    }
    return t;
}
constexpr B64Tables kB64 = makeB64Tables();

#if defined(__x86_64__)
// Sixteen characters into twelve bytes with SSSE3: false when any of them is
// outside the alphabet ("=" included).
__attribute__((target("ssse3"), always_inline)) inline bool decode16(const char16_t *in, uchar *out) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8));
    // Units above 0xff saturate to 0xff or 0x00, neither of which is base64.
    const __m128i c = _mm_packus_epi16(lo, hi);
    // The comparison is on signed bytes: values from 0x80 up count as negative and lie below each
    // range's start, so they match nothing.
    const auto within = [&c](char first, char last) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(char(first - 1))),
                             _mm_cmplt_epi8(c, _mm_set1_epi8(char(last + 1))));
    };
    const __m128i upper = within('A', 'Z');
    const __m128i lower = within('a', 'z');
    const __m128i digit = within('0', '9');
    const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
    const __m128i valid = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
    // One mask bit per character; a single zero bit means a character that fell in none of the
    // five classes.
    if (_mm_movemask_epi8(valid) != 0xffff) return false;
    // Each character's six bits: the character plus its range's offset.
    const __m128i offset = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(char(-'A'))), _mm_and_si128(lower, _mm_set1_epi8(char(26 - 'a')))),
        _mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(char(52 - '0'))),
                     _mm_or_si128(_mm_and_si128(plus, _mm_set1_epi8(char(62 - '+'))),
                                  _mm_and_si128(slash, _mm_set1_epi8(char(63 - '/'))))));
    // Adding wraps within a byte, so negative offsets work: "a" is 97 and gets 26 - 97, giving 26,
    // and "/" is 47 and gets 63 - 47, giving 63.
    const __m128i v = _mm_add_epi8(c, offset);
    // Pairs into 12 bits, pairs of pairs into 24 bits per 32-bit lane, then the
    // three bytes of each lane in big-endian order, one after the other.
    const __m128i pairs = _mm_maddubs_epi16(v, _mm_set1_epi32(0x01400140));
    // For "TWFu" the values are 19, 22, 5 and 46. The step above gives 19 * 64 + 22 = 1238 and 5 *
    // 64 + 46 = 366; this one gives 1238 * 4096 + 366 = 0x4D616E, the bytes of "Man".
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(quads, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    // Stored as eight bytes and then four, because a full 16-byte store would write past the
    // twelve bytes that belong to this run.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    std::memcpy(out + 8, &last, 4);
    return true;
}

// Whole runs of sixteen characters from the front of `in` (n units): gives the
// number of characters decoded into `out` (three bytes for every four), or -1.
__attribute__((target("ssse3"))) qsizetype decodeRuns(const char16_t *in, qsizetype n, uchar *out) {
    // Up to fifteen characters may be left over for the caller: of 40 units, 32 are decoded here
    // and 32 is returned.
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16, out += 12)
        if (!decode16(in + i, out)) return -1;
    return i;
}

bool haveSsse3() {
    // The processor is asked once and the answer kept, as the instructions are chosen at run time
    // and not for the whole build.
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return yes;
}
#endif

// Strict standard base64 of n UTF-16 units into out (room for n / 4 * 3 bytes):
// a multiple of four characters of the alphabet, "=" only as the fill of the last
// group. Gives the number of bytes, or -1 for anything malformed.
qsizetype decodeB64(const char16_t *in, qsizetype n, uchar *out) {
    if (n % 4) return -1;
    // Must come before the last group is read: with n at 0, body would be -4 and the reads would
    // start in front of the text.
    if (n == 0) return 0;
    quint32 bad = 0;
    char16_t wide = 0; // any unit above 0xff makes this non-zero above the low byte
    uchar *o = out;
    // The last group is kept apart because only it may hold "=". In the groups before it the
    // tables mark "=" as bad.
    const qsizetype body = n - 4;
    // Four bytes are stored for every three: the extra one is overwritten by the
    // next group, and the last group below is stored byte by byte. Two groups at
    // a time are read as two 64-bit words.
    qsizetype i = 0;
#if defined(__x86_64__)
    if (body >= 16 && haveSsse3()) {
        i = decodeRuns(in, body, o);
        if (i < 0) return -1;
        // Four characters make three bytes, so 32 decoded characters move the output on by 24.
        o += i / 4 * 3;
    }
#endif
    quint64 wideWords = 0;
    for (; i + 8 <= body; i += 8) {
        // Each word holds four UTF-16 units with the first one lowest, so the shifts by 0, 16, 32
        // and 48 pick them in text order.
        const quint64 w0 = qFromLittleEndian<quint64>(in + i);
        const quint64 w1 = qFromLittleEndian<quint64>(in + i + 4);
        wideWords |= w0 | w1;
        const quint32 v0 = kB64.at[0][w0 & 0xff] | kB64.at[1][(w0 >> 16) & 0xff] | kB64.at[2][(w0 >> 32) & 0xff]
                           | kB64.at[3][(w0 >> 48) & 0xff];
        const quint32 v1 = kB64.at[0][w1 & 0xff] | kB64.at[1][(w1 >> 16) & 0xff] | kB64.at[2][(w1 >> 32) & 0xff]
                           | kB64.at[3][(w1 >> 48) & 0xff];
        bad |= v0 | v1;
        // The shift moves the three data bytes to the top, so a big-endian store writes them first
        // and a zero after them: 0x4D616E is stored as 4D 61 6E 00.
        const quint32 be0 = qToBigEndian(v0 << 8), be1 = qToBigEndian(v1 << 8);
        std::memcpy(o, &be0, 4);
        std::memcpy(o + 3, &be1, 4);
        o += 6;
    }
    // The look-ups used only the low byte of each unit, so a character such as U+0141 would have
    // passed as "A". This mask catches any unit with a high byte.
    if (wideWords & 0xff00ff00ff00ff00ull) return -1;
    for (; i < body; i += 4) {
        const char16_t a = in[i], b = in[i + 1], c = in[i + 2], d = in[i + 3];
        wide |= a | b | c | d;
        const quint32 v = kB64.at[0][a & 0xff] | kB64.at[1][b & 0xff] | kB64.at[2][c & 0xff] | kB64.at[3][d & 0xff];
        bad |= v;
        const quint32 be = qToBigEndian(v << 8);
        std::memcpy(o, &be, 4);
        o += 3;
    }
    const char16_t a = in[body], b = in[body + 1], c = in[body + 2], d = in[body + 3];
    wide |= a | b | c | d;
    // Has to stand before the look-ups below, which index 256-entry tables with the whole unit and
    // no mask.
    if (wide > 0xff) return -1;
    quint32 v = kB64.at[0][a] | kB64.at[1][b];
    int tail = 1;
    // "=" in third place needs "=" in fourth place too. "TQ==" gives v = 0x4D0000 and one byte,
    // 0x4D; "TWE=" gives two bytes and "TWFu" three.
    if (c == u'=') {
        if (d != u'=') return -1;
    } else {
        v |= kB64.at[2][c];
        tail = 2;
        if (d != u'=') {
            v |= kB64.at[3][d];
            tail = 3;
        }
    }
    bad |= v;
    // One test covers the table-decoded groups of the loops as well as the last one. On -1 the
    // output may already be partly written and must not be used.
    if (bad & kB64Bad) return -1;
    o[0] = uchar(v >> 16);
    if (tail > 1) o[1] = uchar(v >> 8);
    if (tail > 2) o[2] = uchar(v);
    return (o - out) + tail;
}

// Two base64 characters as UTF-16 for every 12 bits, first character in the low
// half (little-endian: the order they lie in a text).
struct B64Pairs {
    quint32 of[4096];
};
// Built by the compiler. The upper six bits of the index choose the first character and the lower
// six the second, so a group of three bytes needs two look-ups.
constexpr B64Pairs makeB64Pairs() {
    B64Pairs t{};
    for (quint32 v = 0; v < 4096; ++v)
        t.of[v] = quint32(static_cast<unsigned char>(kB64Alphabet[v >> 6]))
                  | quint32(static_cast<unsigned char>(kB64Alphabet[v & 63])) << 16;
    return t;
}
constexpr B64Pairs kB64Pairs = makeB64Pairs();

// Standard base64 with "=" fill, straight into a text.
QString encodeB64(const uchar *in, qsizetype n) {
    // Rounds up to whole groups: 0 bytes give 0 characters, 1 to 3 give 4, and 4 give 8.
    QString out((n + 2) / 3 * 4, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 v = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        // For "Man", v is 0x4D616E: the upper half, 0x4D6, looks up "TW" and the lower half,
        // 0x16E, looks up "Fu".
        const quint64 four = quint64(kB64Pairs.of[v >> 12]) | quint64(kB64Pairs.of[v & 0xfff]) << 32;
        std::memcpy(o, &four, 8);
        o += 4;
    }
    if (i < n) {
        // One or two bytes remain. The missing ones count as zero bits, and "=" stands for each:
        // 0x4D alone becomes "TQ==".
        const bool two = i + 1 < n;
        const quint32 v = quint32(in[i]) << 16 | (two ? quint32(in[i + 1]) << 8 : 0);
        o[0] = char16_t(kB64Alphabet[v >> 18]);
        o[1] = char16_t(kB64Alphabet[(v >> 12) & 63]);
        o[2] = two ? char16_t(kB64Alphabet[(v >> 6) & 63]) : u'=';
        o[3] = u'=';
    }
    return out;
}

// Base64 text into bytes, or CryptoError "not base64".
QByteArray unb64Of(QStringView text) {
    QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
    const qsizetype n = decodeB64(text.utf16(), text.size(), u(out));
    if (n < 0) fail("not base64");
    // The array was sized for a text without fill, so "TQ==" shrinks from three bytes to one.
    out.truncate(n);
    return out;
}

#if !defined(__x86_64__)
// ORs all bytes together; a top bit set in any of them survives to the test at the end.
bool allAscii(const uchar *p, qsizetype n) {
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i) any |= p[i];
    return (any & 0x8080808080808080ull) == 0;
}
#endif

// Strict UTF-8 (a byte-order mark is kept) into text, or CryptoError "not UTF-8".
QString textOfUtf8(const uchar *p, qsizetype n) {
    const auto *chars = reinterpret_cast<const char *>(p);
    // Most bodies are ASCII: every byte is its own character, widened in one pass.
#if defined(__x86_64__)
    {
        // An attempt on the assumption of ASCII. The first byte from 0x80 up ends it, this text is
        // thrown away, and the decoder below starts again from the first byte.
        QString out(n, Qt::Uninitialized);
        auto *o = reinterpret_cast<char16_t *>(out.data());
        qsizetype i = 0;
        bool ascii = true;
        for (; i + 16 <= n; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            if (_mm_movemask_epi8(b)) {
                ascii = false;
                break;
            }
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_unpacklo_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i + 8), _mm_unpackhi_epi8(b, zero));
        }
        for (; ascii && i < n; ++i) {
            if (p[i] >= 0x80) ascii = false;
            o[i] = p[i];
        }
        if (ascii) return out;
    }
#else
    if (allAscii(p, n)) return QString::fromLatin1(chars, n);
#endif
    QStringDecoder dec(QStringConverter::Utf8,
                       QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Calling the decoder only describes the conversion; making a QString from it runs it.
    // hasError would tell nothing if it were asked earlier.
    QString out = dec(QByteArrayView(chars, n));
    if (dec.hasError()) fail("not UTF-8");
    return out;
}

// The UTF-8 of an ASCII text into `out` (room for text.size() bytes); false, with
// `out` half written, when the text holds anything else.
bool asciiInto(QStringView text, uchar *out) {
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(__x86_64__)
    // Collects the bits of all units, so the test for non-ASCII is made once after the loop and
    // not per step. Until then packing may have written wrong bytes, which is why callers discard
    // `out` on false.
    __m128i seen = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        seen = _mm_or_si128(seen, units);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(units, units));
    }
    // Any unit from 0x80 up has a bit set outside the low seven.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(seen, _mm_set1_epi16(short(0xff80))), _mm_setzero_si128()))
        != 0xffff)
        return false;
#endif
    char16_t any = 0;
    for (; i < n; ++i) {
        any |= p[i];
        out[i] = uchar(p[i]);
    }
    return any < 0x80;
}

// Scratch space for one call's intermediate bytes: on the stack for the sizes
// of messages, on the heap beyond.
using Scratch = QVarLengthArray<uchar, 2048>;

// These deleters let unique_ptr free OpenSSL's objects on every way out, including when fail()
// throws halfway through a function.
struct BnFree {
    void operator()(BIGNUM *b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree {
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
struct PointFree {
    void operator()(EC_POINT *p) const { EC_POINT_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX *c) const { EVP_KDF_CTX_free(c); }
};

// Zero has an empty magnitude, and BN_bin2bn turns zero bytes into the number 0, so it needs no
// case of its own.
Bn bnOf(const BigInt &v) {
    Bn b(BN_bin2bn(u(v.magnitude()), int(v.magnitude().size()), nullptr));
    if (!b) fail("out of memory");
    return b;
}

BigInt bigOf(const BIGNUM *b) {
    QByteArray out(BN_num_bytes(b), Qt::Uninitialized);
    BN_bn2bin(b, u(out));
    return BigInt::fromBytes(out);
}

// The curve and its constants, made once and only read afterwards. They live for the
// whole process on purpose: freeing them at exit would race OpenSSL's own clean-up.
struct Curve {
    EC_GROUP *group;
    BIGNUM *p;
    BIGNUM *b;
    BIGNUM *n;
    // The prime and the order once more as BigInt, for range checks that need no BIGNUM.
    BigInt pBig;
    BigInt nBig;
};

const Curve &p256() {
    static const Curve curve = [] {
        // Run once, under the lock the language puts around a static's initialisation. If it
        // throws, nothing is kept and the next call tries again.
        Curve c{};
        c.group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
        c.p = nullptr;
        c.b = nullptr;
        c.n = nullptr;
        // BN_hex2bn makes a new number only when the pointer it is given is null; otherwise it
        // writes into the one pointed to.
        BN_hex2bn(&c.p, "ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
        BN_hex2bn(&c.b, "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b");
        BN_hex2bn(&c.n, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
        if (!c.group || !c.p || !c.b || !c.n) fail("P-256 is not available");
        c.pBig = bigOf(c.p);
        c.nBig = bigOf(c.n);
        return c;
    }();
    return curve;
}

const EVP_CIPHER *gcmCipher(qsizetype keyLen) {
    // Fetching searches OpenSSL's providers by name, so each cipher is fetched once and kept for
    // the whole process.
    static EVP_CIPHER *c128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
    static EVP_CIPHER *c192 = EVP_CIPHER_fetch(nullptr, "AES-192-GCM", nullptr);
    static EVP_CIPHER *c256 = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    // The length of the key alone picks the AES variant. Keys of any other length, the empty one
    // included, are refused here before a context is touched.
    switch (keyLen) {
    case 16: return c128;
    case 24: return c192;
    case 32: return c256;
    default: fail("not an AES key");
    }
}

// One cipher context per thread, reused: creating one per call costs more than a
// small body's whole encryption.
EVP_CIPHER_CTX *cipherCtx() {
    thread_local std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) fail("out of memory");
    return ctx.get();
}

// The key whose schedule the thread's context holds, so that the messages of one
// chat key in a row set only their iv: setting the key costs about as much as
// opening a short body. Wiped when another key comes and with the thread.
struct HeldKey {
    uchar bytes[32] = {};
    qsizetype size = 0;
    // A size of 0 means that no key is held. It cannot match by accident, because gcmInit has had
    // gcmCipher refuse an empty key before it asks. The comparison takes the same time wherever
    // the bytes differ.
    bool is(const QByteArray &key) const {
        return size == key.size() && CRYPTO_memcmp(bytes, key.constData(), size_t(size)) == 0;
    }
    void hold(const QByteArray &key) {
        // Fits because only keys of 16, 24 or 32 bytes get this far.
        std::memcpy(bytes, key.constData(), size_t(key.size()));
        size = key.size();
    }
    void drop() {
        // OPENSSL_cleanse is used because a plain memset on memory that is about to die may be
        // optimised away.
        OPENSSL_cleanse(bytes, sizeof bytes);
        size = 0;
    }
    ~HeldKey() { drop(); }
};

void gcmInit(EVP_CIPHER_CTX *ctx, bool enc, const QByteArray &key, const uchar *iv, int ivLen) {
    // Done first in all cases, so the key's length is checked even when the held key would do.
    const EVP_CIPHER *cipher = gcmCipher(key.size());
    if (ivLen <= 0) fail("empty iv");
    auto init = enc ? EVP_EncryptInit_ex2 : EVP_DecryptInit_ex2;
    // The context is reused: after an iv of another length, set the length explicitly.
    thread_local int ctxIvLen = kIv;
    thread_local HeldKey held;
    if (ivLen == kIv && ctxIvLen == kIv) {
        // Sealing and opening can share the held key, since GCM runs AES in the forward direction
        // for both.
        if (held.is(key)) {
            if (init(ctx, nullptr, nullptr, iv, nullptr) == 1) return;
            // After a failure the state of the context is unknown, so the next call must set the
            // key afresh.
            held.drop();
            fail("cipher set-up failed");
        }
        // Forgotten before the new key is set and recorded only after that succeeds. If set-up
        // throws in between, no later call will take the context for one that holds the old key.
        held.drop();
        if (init(ctx, cipher, u(key), iv, nullptr) != 1) fail("cipher set-up failed");
        held.hold(key);
        return;
    }
    held.drop();
    ctxIvLen = ivLen;
    // The order matters: the cipher first, then the length of the iv, then key and iv, because the
    // iv is read with the length set at that moment.
    if (init(ctx, cipher, nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, ivLen, nullptr) != 1
        || init(ctx, nullptr, u(key), iv, nullptr) != 1)
        fail("cipher set-up failed");
}

// Must run after gcmInit and before any text goes through. A null output tells OpenSSL that the
// bytes are only authenticated, not encrypted. Empty data makes no call at all.
void feedAad(EVP_CIPHER_CTX *ctx, bool enc, const QByteArray &aad) {
    int len = 0;
    auto update = enc ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    for (qsizetype at = 0; at < aad.size(); at += kSlice) {
        const int n = int(std::min(kSlice, aad.size() - at));
        if (update(ctx, nullptr, &len, u(aad) + at, n) != 1) fail("cipher failed");
    }
}

// Seals n bytes at `plain` into `out` (n + 16 bytes: cipher then tag).
void sealInto(const QByteArray &key, const uchar *iv, int ivLen, const QByteArray &aad,
              const uchar *plain, qsizetype n, uchar *out) {
    // Under one key an iv must never be used for two different messages: in GCM that reveals how
    // the plain texts differ and allows forged tags. Nothing here checks it, so it is up to the
    // callers.
    EVP_CIPHER_CTX *ctx = cipherCtx();
    gcmInit(ctx, true, key, iv, ivLen);
    feedAad(ctx, true, aad);
    int len = 0;
    // An empty plain text skips the loop, and the output is then the 16-byte tag alone.
    for (qsizetype at = 0; at < n; at += kSlice) {
        const int k = int(std::min(kSlice, n - at));
        if (EVP_EncryptUpdate(ctx, out + at, &len, plain + at, k) != 1) fail("cipher failed");
    }
    // GCM has no bytes left to write at the end, so `out + n` is free for the tag, which can be
    // read only after the final call.
    if (EVP_EncryptFinal_ex(ctx, out + n, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kTag, out + n) != 1)
        fail("cipher failed");
}

// Opens `sealed` (cipher then tag, n >= 16 bytes) into `out` (n - 16 bytes). When
// the tag does not verify, `out` is wiped before the failure is thrown.
void openInto(const QByteArray &key, const uchar *iv, int ivLen, const QByteArray &aad,
              const uchar *sealed, qsizetype n, uchar *out) {
    // Exactly 16 bytes is valid: a tag over an empty text.
    if (n < kTag) fail("sealed data too short");
    const qsizetype plainLen = n - kTag;
    EVP_CIPHER_CTX *ctx = cipherCtx();
    gcmInit(ctx, false, key, iv, ivLen);
    feedAad(ctx, false, aad);
    int len = 0;
    for (qsizetype at = 0; at < plainLen; at += kSlice) {
        const int k = int(std::min(kSlice, plainLen - at));
        // Plain text is written before anything has been verified, so `out` must not be used until
        // the final call below has succeeded.
        if (EVP_DecryptUpdate(ctx, out + at, &len, sealed + at, k) != 1) fail("cipher failed");
    }
    uchar tag[kTag];
    // Copied because the control call takes a pointer to non-const data.
    std::copy(sealed + plainLen, sealed + n, tag);
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kTag, tag) != 1) fail("cipher failed");
    if (EVP_DecryptFinal_ex(ctx, nullptr, &len) != 1) {
        // Leaves nothing of a forged or damaged message in the caller's buffer.
        std::fill(out, out + plainLen, uchar(0));
        fail("the tag does not verify");
    }
}

// The same into a fresh array.
QByteArray openFrom(const QByteArray &key, const uchar *iv, int ivLen, const QByteArray &aad,
                    const uchar *sealed, qsizetype n) {
    // Checked before the array is made, since n - kTag would otherwise be negative; openInto's own
    // check would come too late.
    if (n < kTag) fail("sealed data too short");
    QByteArray out(n - kTag, Qt::Uninitialized);
    openInto(key, iv, ivLen, aad, sealed, n, u(out));
    return out;
}

int ivLength(const QByteArray &iv) {
    // Besides the empty iv, anything beyond int is refused, because OpenSSL takes the length as an
    // int.
    if (iv.isEmpty()) fail("empty iv");
    if (iv.size() > INT_MAX) fail("iv too long");
    return int(iv.size());
}

// The associated data "label|id|id...". Ids are ASCII as a rule, and then their
// UTF-8 is their units: written into `room` and handed out without a copy (valid
// while `room` lives). Anything else goes through utf8Bytes.
using NoteRoom = QVarLengthArray<char, 256>;
QByteArray note(NoteRoom &room, const char *label, std::initializer_list<const QString *> ids) {
    const qsizetype labelLen = qsizetype(std::strlen(label));
    qsizetype size = labelLen;
    // Counts one byte per UTF-16 unit and one for each separator, which is exact only for ASCII.
    // The ids "ab" and "c" add 3 + 2 bytes to the label.
    for (const QString *id : ids) size += 1 + id->size();
    room.resize(size);
    char *o = room.data();
    std::memcpy(o, label, size_t(labelLen));
    o += labelLen;
    bool ascii = true;
    for (const QString *id : ids) {
        *o++ = '|';
        ascii = asciiInto(*id, reinterpret_cast<uchar *>(o)) && ascii;
        o += id->size();
    }
    // The array only points into `room`; it must not be kept or returned once `room` is gone.
    if (ascii) return QByteArray::fromRawData(room.constData(), size);
    QString text;
    text.reserve(size);
    // An id held a character beyond ASCII, so the size and the bytes so far are of no use and the
    // whole text is built again.
    text.append(QLatin1String(label, labelLen));
    for (const QString *id : ids) {
        text.append(QLatin1Char('|'));
        text.append(*id);
    }
    return utf8Bytes(text);
}

QByteArray note(const char *label, std::initializer_list<const QString *> ids) {
    NoteRoom room;
    QByteArray out = note(room, label, ids);
    out.detach(); // own the bytes before `room` goes
    return out;
}

// Peer public key from the 65 checked point bytes.
Pkey publicKeyOf(const QByteArray &point) {
    // One context per thread, set up once and used for many keys. If set-up fails it stays null,
    // and every later call on that thread fails too.
    thread_local std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx = [] {
        std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> c(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
        if (c && EVP_PKEY_fromdata_init(c.get()) != 1) c.reset();
        return c;
    }();
    if (!ctx) fail("EC keys are not available");
    // The parameters take a non-const pointer and keep it, so the name is a local array that
    // outlives the call below. The point bytes are likewise only referred to, not copied, when the
    // list is built.
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                          const_cast<char *>(point.constData()),
                                          size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY *key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        fail("not a point of the curve");
    return Pkey(key);
}

Pkey privateKeyOf(const BigInt &d) {
    thread_local std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx = [] {
        std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> c(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
        if (c && EVP_PKEY_fromdata_init(c.get()) != 1) c.reset();
        return c;
    }();
    if (!ctx) fail("EC keys are not available");
    // OSSL_PARAM integers are in native byte order.
    QByteArray scalar = fromBig(d);
    std::reverse(scalar.begin(), scalar.end());
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, u(scalar), size_t(scalar.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY *key = nullptr;
    // The result is kept and tested only after the scalar has been overwritten, so the private
    // number is wiped on failure as well.
    const int ok = EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params);
    scalar.fill('\0');
    if (ok != 1) fail("not a private key of P-256");
    return Pkey(key);
}

} // namespace

// --- BigInt ---

BigInt::BigInt(quint64 v) {
    // Goes from the highest byte down and skips zeros until the first other byte: 0x0100 is stored
    // as 01 00, and 0 as no bytes at all.
    for (int shift = 56; shift >= 0; shift -= 8) {
        const char byte = char((v >> shift) & 0xff);
        if (!mag_.isEmpty() || byte != 0) mag_.append(byte);
    }
}

BigInt BigInt::fromBytes(const QByteArray &bigEndian) {
    // Strips leading zeros, so each number has exactly one form. Comparison depends on that.
    qsizetype first = 0;
    while (first < bigEndian.size() && bigEndian[first] == '\0') ++first;
    BigInt v;
    v.mag_ = bigEndian.mid(first);
    return v;
}

std::optional<BigInt> BigInt::fromHex(QStringView hex) {
    if (hex.isEmpty()) return std::nullopt;
    // Checked by hand because QByteArray::fromHex skips characters it does not know instead of
    // failing. Signs, spaces and an "0x" prefix are therefore refused.
    for (QChar c : hex)
        if (hexDigit(c.unicode()) < 0) return std::nullopt;
    QByteArray digits = hex.toLatin1();
    // An odd count gets a zero in front, so "abc" is read as 0a bc.
    if (digits.size() % 2) digits.prepend('0');
    return fromBytes(QByteArray::fromHex(digits));
}

std::strong_ordering operator<=>(const BigInt &a, const BigInt &b) {
    // Without leading zeros the longer number is the larger: 01 00 is above ff. At equal length
    // memcmp compares unsigned bytes from the most significant one, which is numeric order.
    if (a.mag_.size() != b.mag_.size()) return a.mag_.size() <=> b.mag_.size();
    const int c = std::memcmp(a.mag_.constData(), b.mag_.constData(), size_t(a.mag_.size()));
    return c <=> 0;
}

BigInt toBig(const QByteArray &bytes) { return BigInt::fromBytes(bytes); }

QByteArray fromBig(const BigInt &v) {
    const QByteArray &m = v.magnitude();
    // The result is always 32 bytes: short numbers get zeros in front, and of longer ones only the
    // lowest 32 bytes are kept. Callers for whom that matters must check the range first.
    if (m.size() >= 32) return m.right(32);
    return QByteArray(32 - m.size(), '\0') + m;
}

const QByteArray &zero32() {
    static const QByteArray z(32, '\0');
    return z;
}

const BigInt &p256Order() { return p256().nBig; }
const BigInt &p256Prime() { return p256().pBig; }

// --- primitives ---

QByteArray gcmSeal(const QByteArray &key, const QByteArray &iv, const QByteArray &aad,
                   const QByteArray &plain) {
    const int ivLen = ivLength(iv);
    // The iv is not part of the result; whoever seals has to hand it on separately for gcmOpen.
    QByteArray out(plain.size() + kTag, Qt::Uninitialized);
    sealInto(key, u(iv), ivLen, aad, u(plain), plain.size(), u(out));
    return out;
}

QByteArray gcmOpen(const QByteArray &key, const QByteArray &iv, const QByteArray &aad,
                   const QByteArray &sealed) {
    const int ivLen = ivLength(iv);
    return openFrom(key, u(iv), ivLen, aad, u(sealed), sealed.size());
}

QByteArray sha256(const QByteArray &data) {
    QByteArray out(32, Qt::Uninitialized);
    unsigned len = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), u(out), &len, EVP_sha256(), nullptr) != 1)
        fail("SHA-256 failed");
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) {
    QByteArray out(32, Qt::Uninitialized);
    size_t len = 0;
    char digest[] = "SHA256";
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.constData(), size_t(key.size()),
                   u(data), size_t(data.size()), u(out), size_t(out.size()), &len)
        || len != 32)
        fail("HMAC failed");
    return out;
}

QByteArray hkdf(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info) {
    static EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf) fail("HKDF is not available");
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf));
    if (!ctx) fail("out of memory");
    char digest[] = "SHA256";
    // Room for digest, key, salt, info and the end mark. An empty salt or info is left out, so the
    // end mark moves up to the first unused slot.
    OSSL_PARAM params[5];
    int i = 0;
    params[i++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[i++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                                    const_cast<char *>(ikm.constData()),
                                                    size_t(ikm.size()));
    if (!salt.isEmpty())
        params[i++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                        const_cast<char *>(salt.constData()),
                                                        size_t(salt.size()));
    if (!info.isEmpty())
        params[i++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                                        const_cast<char *>(info.constData()),
                                                        size_t(info.size()));
    params[i] = OSSL_PARAM_construct_end();
    QByteArray out(32, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), u(out), size_t(out.size()), params) != 1) fail("HKDF failed");
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, qint64 iterations) {
    static EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    if (!kdf) fail("PBKDF2 is not available");
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf));
    if (!ctx) fail("out of memory");
    // Zero and negative counts run as one round. Without the test, -1 would turn into an enormous
    // unsigned number.
    uint64_t iter = iterations < 1 ? 1 : uint64_t(iterations);
    int pkcs5 = 1; // no lower bounds on salt and count: the service chooses them
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          const_cast<char *>(password.constData()),
                                          size_t(password.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.constData()),
                                          size_t(salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(32, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), u(out), size_t(out.size()), params) != 1) fail("PBKDF2 failed");
    return out;
}

// The same derivation with its arguments as variants: password, salt and count, in that order.
QByteArray pbkdf2Job(const QVariantList &args) {
    if (args.size() != 3) fail("pbkdf2Job: wrong arguments");
    const QVariant &pw = args[0], &salt = args[1], &iter = args[2];
    // The types are compared exactly because QVariant would otherwise convert quietly, for example
    // a text into bytes, and derive a key from something the caller did not mean.
    if (pw.typeId() != QMetaType::QByteArray || salt.typeId() != QMetaType::QByteArray)
        fail("pbkdf2Job: wrong arguments");
    switch (iter.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        fail("pbkdf2Job: wrong arguments");
    }
    return pbkdf2Sha256(pw.toByteArray(), salt.toByteArray(), iter.toLongLong());
}

QByteArray ecdhBits(const BigInt &d, const QString &publicKey) {
    QByteArray point;
    try {
        point = unb64(publicKey);
    } catch (const CryptoError &) {
        // Bad base64 is reported in the same words as a wrong length or range, so callers see a
        // single error for a malformed key.
        fail("not a public key");
    }
    // The uncompressed form: the byte 0x04, then 32 bytes of x and 32 of y, 65 in all.
    if (point.size() != 65 || uchar(point[0]) != 0x04) fail("not a public key");
    const Curve &c = p256();
    const BigInt x = toBig(point.mid(1, 32));
    const BigInt y = toBig(point.mid(33, 32));
    // Coordinates are numbers below the prime. A larger one would be reduced by the arithmetic
    // below and could pass as another point.
    if (x >= c.pBig || y >= c.pBig) fail("not a public key");

    {
        std::unique_ptr<BN_CTX, BnCtxFree> bc(BN_CTX_new());
        Bn bx = bnOf(x), by = bnOf(y);
        // `t` serves twice: it holds x² until `rhs` has become x³, and then 3x. The steps
        // therefore cannot be reordered. The && chain stops at the first one that fails.
        Bn lhs(BN_new()), rhs(BN_new()), t(BN_new()), three(BN_new());
        if (!bc || !lhs || !rhs || !t || !three) fail("out of memory");
        // y² and x³ − 3x + b, both reduced mod p.
        const bool ok = BN_set_word(three.get(), 3) && BN_mod_sqr(lhs.get(), by.get(), c.p, bc.get())
            && BN_mod_sqr(t.get(), bx.get(), c.p, bc.get())
            && BN_mod_mul(rhs.get(), t.get(), bx.get(), c.p, bc.get())
            && BN_mod_mul(t.get(), three.get(), bx.get(), c.p, bc.get())
            && BN_mod_sub(rhs.get(), rhs.get(), t.get(), c.p, bc.get())
            && BN_mod_add(rhs.get(), rhs.get(), c.b, c.p, bc.get());
        if (!ok) fail("out of memory");
        if (BN_cmp(lhs.get(), rhs.get()) != 0) fail("not a point of the curve");
    }

    Pkey peer = publicKeyOf(point);
    Pkey own = privateKeyOf(d);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    // The point was checked above and the curve has prime order: skip the library's
    // second, costlier validation of the peer.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1
        || EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 0) != 1)
        fail("key agreement failed");
    QByteArray out(32, Qt::Uninitialized);
    // Goes in as the room available and comes back as the bytes written. The result is the raw
    // shared value, which wrapKeyFor passes through HKDF before it is used as a key.
    size_t len = size_t(out.size());
    if (EVP_PKEY_derive(ctx.get(), u(out), &len) != 1 || len != 32) fail("key agreement failed");
    return out;
}

QByteArray publicPointOf(const BigInt &d) {
    const Curve &c = p256();
    // A private key lies between 1 and the order minus 1; zero and anything from the order up are
    // refused.
    if (d.isZero() || d >= c.nBig) fail("not a private key of P-256");
    std::unique_ptr<BN_CTX, BnCtxFree> bc(BN_CTX_new());
    std::unique_ptr<EC_POINT, PointFree> q(EC_POINT_new(c.group));
    Bn bd = bnOf(d);
    if (!bc || !q) fail("out of memory");
    // The number is secret, so OpenSSL is told to pick code paths whose timing does not depend on
    // it.
    BN_set_flags(bd.get(), BN_FLG_CONSTTIME);
    // The layout that ecdhBits reads: 0x04, x, y. In base64 it is what the other side passes as
    // `publicKey`.
    QByteArray out(65, Qt::Uninitialized);
    if (EC_POINT_mul(c.group, q.get(), bd.get(), nullptr, nullptr, bc.get()) != 1
        || EC_POINT_point2oct(c.group, q.get(), POINT_CONVERSION_UNCOMPRESSED, u(out), 65, bc.get())
               != 65)
        fail("point multiplication failed");
    BN_clear(bd.get());
    return out;
}

QByteArray randomBytes(qsizetype n) {
    if (n <= 0) return {};
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype at = 0; at < n; at += kSlice) {
        const int k = int(std::min(kSlice, n - at));
        // A failure throws and never returns weaker or partly filled bytes, since keys and ivs
        // depend on them.
        if (RAND_bytes(u(out) + at, k) != 1) fail("no secure random source");
    }
    return out;
}

QByteArray unb64(const QString &text) { return unb64Of(text); }

QString b64(const QByteArray &bytes) { return encodeB64(u(bytes), bytes.size()); }

QString hexOf(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray unhex(const QString &text) {
    // Rounds down, so an odd last digit is neither read nor checked: "abc" gives the single byte
    // 0xab.
    const qsizetype n = text.size() / 2;
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const int hi = hexDigit(text[2 * i].unicode());
        const int lo = hexDigit(text[2 * i + 1].unicode());
        if (hi < 0 || lo < 0) fail("not hexadecimal");
        out[i] = char((hi << 4) | lo);
    }
    return out;
}

QByteArray utf8Bytes(const QString &text) {
    // Well-formed text takes the direct way; the copy below is made only when a surrogate stands
    // alone.
    if (text.isValidUtf16()) return text.toUtf8();
    // Qt writes "?" for a lone surrogate; other clients write U+FFFD.
    QString clean;
    clean.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A proper pair is copied whole, and `i` steps over its second half so that this is not
        // taken for a lone one. Each lone surrogate becomes one U+FFFD, three bytes in UTF-8.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
        } else {
            clean += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return clean.toUtf8();
}

QString strictUtf8(const QByteArray &bytes) { return textOfUtf8(u(bytes), bytes.size()); }

// --- sealed items ---

QByteArray bodyNote(const QString &chat, const QString &kid, const QString &sender) {
    // The ids and their order are part of the sealed format. Opening with another chat, kid or
    // sender gives other bytes here, and then the tag does not verify.
    return note(labels::body, {&chat, &kid, &sender});
}

QByteArray fileNote(const QString &chat, const QString &kid, const QString &sender) {
    return note(labels::file, {&chat, &kid, &sender});
}

QByteArray keyNote(const QString &chat, const QString &kid) {
    // Has no sender, unlike the notes for bodies and files, so a locked chat key is tied to its
    // chat and kid only.
    return note(labels::keyCopy, {&chat, &kid});
}

QByteArray backupPassword(const QString &user, const QString &value) {
    return note(labels::backup, {&user, &value});
}

SealedText fixed::sealBody(const QByteArray &chatKey, const QByteArray &iv, const QString &chat,
                           const QString &kid, const QString &sender, const QString &json) {
    // The iv comes from the caller and may have any length from one byte up. Using it again with
    // the same chat key for another text breaks the rule stated in sealInto.
    const int ivLen = ivLength(iv);
    const QByteArray plain = utf8Bytes(json);
    Scratch sealed(plain.size() + kTag);
    sealInto(chatKey, u(iv), ivLen, bodyNote(chat, kid, sender), u(plain), plain.size(), sealed.data());
    return {b64(iv), encodeB64(sealed.data(), sealed.size())};
}

SealedText sealBody(const QByteArray &chatKey, const QString &chat, const QString &kid,
                    const QString &sender, const QString &json) {
    uchar iv[kIv];
    if (RAND_bytes(iv, kIv) != 1) fail("no secure random source");
    Scratch ascii(json.size());
    // Declared outside the branch because `plain` may point into it until the sealing is done.
    QByteArray other;
    const uchar *plain = ascii.data();
    qsizetype n = json.size();
    // On false the scratch bytes are only half right, so both pointer and length switch to the
    // full conversion, which can be longer than the text has units.
    if (!asciiInto(json, ascii.data())) {
        other = utf8Bytes(json);
        plain = u(other);
        n = other.size();
    }
    Scratch sealed(n + kTag);
    NoteRoom room;
    // `room` has to outlive this call, because for ASCII ids the associated data only points into
    // it.
    sealInto(chatKey, iv, kIv, note(room, labels::body, {&chat, &kid, &sender}), plain, n, sealed.data());
    return {encodeB64(iv, kIv), encodeB64(sealed.data(), sealed.size())};
}

QString openBody(const QByteArray &chatKey, const QString &chat, const QString &kid,
                 const QString &sender, const QString &iv, const QString &ct) {
    // Both texts are decoded before anything is opened, as unb64 would.
    Scratch ivBytes(iv.size() / 4 * 3);
    // Decoded straight into scratch space, which stays on the stack up to 2048 bytes, so a usual
    // message needs no heap for its intermediate bytes.
    const qsizetype ivLen = decodeB64(QStringView(iv).utf16(), iv.size(), ivBytes.data());
    if (ivLen < 0) fail("not base64");
    Scratch sealed(ct.size() / 4 * 3);
    const qsizetype n = decodeB64(QStringView(ct).utf16(), ct.size(), sealed.data());
    if (n < 0) fail("not base64");
    // An empty text is valid base64 for no bytes, so it passes the check above and has to be
    // caught here.
    if (ivLen == 0) fail("empty iv");
    if (ivLen > INT_MAX) fail("iv too long");
    // Also protects the next line, where the size would otherwise be negative.
    if (n < kTag) fail("sealed data too short");
    Scratch plain(n - kTag);
    NoteRoom room;
    openInto(chatKey, ivBytes.data(), int(ivLen), note(room, labels::body, {&chat, &kid, &sender}), sealed.data(), n,
             plain.data());
    // Reached only after the tag has verified, so an error about UTF-8 here means that the sender
    // sealed such bytes, not that they were damaged on the way.
    return textOfUtf8(plain.data(), plain.size());
}

QByteArray fixed::sealFile(const QByteArray &chatKey, const QByteArray &iv, const QString &chat,
                           const QString &kid, const QString &sender, const QByteArray &bytes) {
    // The length of the iv is not stored in the file, and openFile cuts off exactly 12 bytes, so
    // no other length could be opened again.
    if (iv.size() != kIv) fail("a file iv is 12 bytes");
    // One buffer, written in place: files can be large.
    QByteArray out(kIv + bytes.size() + kTag, Qt::Uninitialized);
    std::copy(iv.constBegin(), iv.constEnd(), out.begin());
    // The layout is iv, cipher text, tag: a file of 100 bytes becomes 12 + 100 + 16 = 128.
    sealInto(chatKey, u(iv), kIv, fileNote(chat, kid, sender), u(bytes), bytes.size(), u(out) + kIv);
    return out;
}

QByteArray sealFile(const QByteArray &chatKey, const QString &chat, const QString &kid,
                    const QString &sender, const QByteArray &bytes) {
    return fixed::sealFile(chatKey, randomBytes(kIv), chat, kid, sender, bytes);
}

QByteArray openFile(const QByteArray &chatKey, const QString &chat, const QString &kid,
                    const QString &sender, const QByteArray &sealed) {
    // Only makes sure that the iv can be split off. A rest shorter than a tag is refused by
    // openFrom.
    if (sealed.size() < kIv) fail("sealed file too short");
    return openFrom(chatKey, u(sealed), kIv, fileNote(chat, kid, sender), u(sealed) + kIv,
                    sealed.size() - kIv);
}

QByteArray wrapKeyFor(const BigInt &d, const QString &otherPublicKey) {
    // Both sides reach the same key, each from its own private number and the other's public key,
    // so either can lock what the other unlocks. Salt and info must stay the same, or existing
    // copies no longer open.
    return hkdf(ecdhBits(d, otherPublicKey), zero32(), QByteArray(labels::keyWrapInfo));
}

SealedText fixed::lockChatKey(const QByteArray &wrapKey, const QByteArray &iv, const QString &chat,
                              const QString &kid, const QByteArray &chatKey) {
    return {b64(iv), b64(gcmSeal(wrapKey, iv, keyNote(chat, kid), chatKey))};
}

SealedText lockChatKey(const QByteArray &wrapKey, const QString &chat, const QString &kid,
                       const QByteArray &chatKey) {
    return fixed::lockChatKey(wrapKey, randomBytes(kIv), chat, kid, chatKey);
}

QJsonObject makeKeyCopy(const QByteArray &wrapKey, const QString &senderPublicKey,
                        const QString &chat, const QString &kid, const QByteArray &chatKey) {
    // `senderPublicKey` has to belong to the private number behind `wrapKey`: it travels with the
    // copy so that the receiver can derive the same wrap key from it.
    const SealedText s = lockChatKey(wrapKey, chat, kid, chatKey);
    return QJsonObject{{QStringLiteral("pub"), senderPublicKey},
                       {QStringLiteral("iv"), s.iv},
                       {QStringLiteral("ct"), s.ct}};
}

QByteArray unlockChatKey(const QByteArray &wrapKey, const QString &iv, const QString &ct,
                         const QString &chat, const QString &kid) {
    // Both texts are decoded before the cipher is touched, so malformed base64 is reported as such
    // and not as a failed tag. A wrong wrap key, chat or kid shows only as a tag that does not
    // verify.
    const QByteArray ivBytes = unb64(iv);
    const QByteArray sealed = unb64(ct);
    return gcmOpen(wrapKey, ivBytes, keyNote(chat, kid), sealed);
}

} // namespace quel
