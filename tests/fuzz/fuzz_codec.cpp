// base64, hex and UTF-8 as the sealed items read them: strict decoders that
// either give the exact bytes back or throw CryptoError, never anything else.
#include "core/crypto.h"

#include "fuzz_support.h"

#include <QStringDecoder>

using namespace quel;
using namespace quel::fuzz;

namespace {

// What every base64 text we accept must be: a multiple of four characters of the
// standard alphabet, "=" only as fill at the end, no other character.
bool wellFormedBase64(const QString &t)
{
    if (t.size() % 4) return false;
    qsizetype fill = 0;
    while (fill < t.size() && fill < 2 && t[t.size() - 1 - fill] == u'=') ++fill;
    for (qsizetype i = 0; i < t.size() - fill; ++i) {
        const char16_t c = t[i].unicode();
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                        || c == '/';
        if (!ok) return false;
    }
    return true;
}

void base64(const QByteArray &raw)
{
    // As Latin-1 and as UTF-8 text: a non-ASCII character is never part of base64.
    for (const QString &text : {QString::fromLatin1(raw), QString::fromUtf8(raw)}) {
        bool threw = false;
        QByteArray bytes;
        try {
            bytes = unb64(text);
        } catch (const CryptoError &) {
            threw = true;
        }
        if (!wellFormedBase64(text)) {
            QUEL_FUZZ_CHECK(threw);
            continue;
        }
        QUEL_FUZZ_CHECK(!threw);
        QUEL_FUZZ_CHECK(bytes.size() == text.size() / 4 * 3 - (text.endsWith(u"==") ? 2 : text.endsWith(u'=') ? 1 : 0));
        // Re-encoding gives the text back up to the unused low bits of the last group.
        const QByteArray again = unb64(b64(bytes));
        QUEL_FUZZ_CHECK(again == bytes);
    }
    QUEL_FUZZ_CHECK(unb64(b64(raw)) == raw);
}

void hex(const QByteArray &raw)
{
    const QString text = QString::fromLatin1(raw);
    try {
        const QByteArray bytes = unhex(text);
        QUEL_FUZZ_CHECK(bytes.size() == text.size() / 2);
        QUEL_FUZZ_CHECK(hexOf(bytes) == text.left(bytes.size() * 2).toLower());
    } catch (const CryptoError &) {
    }
    QUEL_FUZZ_CHECK(unhex(hexOf(raw)) == raw);
    if (auto big = BigInt::fromHex(text)) QUEL_FUZZ_CHECK(!text.isEmpty());
}

void utf8(const QByteArray &raw)
{
    QStringDecoder reference(QStringConverter::Utf8,
                             QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString expected = reference(raw);
    bool threw = false;
    QString text;
    try {
        text = strictUtf8(raw);
    } catch (const CryptoError &) {
        threw = true;
    }
    QUEL_FUZZ_CHECK(threw == reference.hasError());
    if (!threw) {
        QUEL_FUZZ_CHECK(text == expected);
        QUEL_FUZZ_CHECK(utf8Bytes(text) == raw);
    }
    // Any UTF-16, lone surrogates included, encodes to UTF-8 that decodes strictly.
    const QString units(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2);
    const QByteArray encoded = utf8Bytes(units);
    const QString back = strictUtf8(encoded);
    QUEL_FUZZ_CHECK(back.size() == units.size());
    if (units.isValidUtf16()) QUEL_FUZZ_CHECK(back == units);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const int what = in.byte() % 3;
    const QByteArray raw = in.rest();
    switch (what) {
    case 0: base64(raw); break;
    case 1: hex(raw); break;
    default: utf8(raw); break;
    }
    return 0;
}
