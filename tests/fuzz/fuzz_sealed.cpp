// The sealed openers as they meet a peer's or the service's fields: any iv, cipher
// text or sealed file either opens or throws CryptoError. A round trip of the
// fuzzer's own text must give it back.
#include "core/crypto.h"

#include "fuzz_support.h"

using namespace quel;
using namespace quel::fuzz;

namespace {

const QByteArray &chatKey()
{
    static const QByteArray k = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const QString chat = QStringLiteral("chat-1"), kid = QStringLiteral("k1"), sender = QStringLiteral("u1");
    const int what = in.byte() % 4;
    switch (what) {
    case 0: { // body fields as they arrive: two texts
        const QString iv = QString::fromUtf8(in.take(in.byte()));
        const QString ct = QString::fromUtf8(in.rest());
        try {
            (void)openBody(chatKey(), chat, kid, sender, iv, ct);
        } catch (const CryptoError &) {
        }
        try {
            (void)unlockChatKey(chatKey(), iv, ct, chat, kid);
        } catch (const CryptoError &) {
        }
        break;
    }
    case 1: { // a sealed file
        try {
            (void)openFile(chatKey(), chat, kid, sender, in.rest());
        } catch (const CryptoError &) {
        }
        break;
    }
    case 2: { // a body sealed by us opens to the same text, lone surrogates as U+FFFD
        const QByteArray raw = in.rest();
        const QString json(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2);
        const SealedText s = sealBody(chatKey(), chat, kid, sender, json);
        const QString back = openBody(chatKey(), chat, kid, sender, s.iv, s.ct);
        QUEL_FUZZ_CHECK(back.size() == json.size());
        if (json.isValidUtf16()) QUEL_FUZZ_CHECK(back == json);
        bool refused = false;
        try {
            (void)openBody(chatKey(), chat, kid, QStringLiteral("u2"), s.iv, s.ct);
        } catch (const CryptoError &) {
            refused = true;
        }
        QUEL_FUZZ_CHECK(refused);
        break;
    }
    default: { // a file sealed by us opens to the same bytes
        const QByteArray bytes = in.rest();
        QUEL_FUZZ_CHECK(openFile(chatKey(), chat, kid, sender, sealFile(chatKey(), chat, kid, sender, bytes)) == bytes);
        break;
    }
    }
    return 0;
}
