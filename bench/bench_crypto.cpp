// Sealing speed beside the same AES-256-GCM done directly through EVP, and chat-key
// copies per second beside the bare key agreement. Prints a side-by-side table at the end.
#include "core/crypto.h"
#include "core/keys.h"

#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace quel;

namespace {

// These three ids go into the note each seal is bound to, through fileNote or bodyNote. A
// benchmark that opens must use the same ids, and the same kind of note, as the one that sealed
// its input, or the tag will not match.
const QString kChat = QStringLiteral("chat-1234567890");
const QString kKid = QStringLiteral("0a1b2c3d4e5f");
const QString kSender = QStringLiteral("user-1234567");

// The function-local static is filled on the first call, so every benchmark that calls this within
// one run works with the same random key.
QByteArray key32() {
    static const QByteArray k = randomBytes(32);
    return k;
}

// The plain EVP reference: one reused context, key and iv set per message, output
// into a buffer that is already there.
struct EvpGcm {
    // Fetched once and handed to each init, so the reference does not pay for looking the
    // algorithm up again on every message.
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Both handles belong to this object alone. Copying an EvpGcm would free the same pointers
    // twice, so each benchmark keeps one local instance.
    ~EvpGcm() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    // Writes n bytes of cipher text and then the 16-byte tag, so out must have room for n + 16.
    // GCM does not pad: 200 bytes in give 216 out.
    void seal(const unsigned char *key, const unsigned char *iv, const QByteArray &aad,
              const unsigned char *in, int n, unsigned char *out) {
        int len = 0;
        EVP_EncryptInit_ex2(ctx, cipher, key, iv, nullptr);
        // A null output pointer tells EVP that these bytes are additional data: covered by the tag
        // but not encrypted. They have to go in before the message itself.
        EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                          int(aad.size()));
        EVP_EncryptUpdate(ctx, out, &len, in, n);
        // For GCM the final call adds no output bytes, but it completes the tag, which can only be
        // read after it.
        EVP_EncryptFinal_ex(ctx, out + n, &len);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out + n);
    }
    // Here n counts the cipher text and its 16-byte tag together, so it must be at least 16, and n
    // - 16 plain bytes are written. They reach out before the tag is checked, so they count as
    // genuine only when the result is true.
    bool open(const unsigned char *key, const unsigned char *iv, const QByteArray &aad,
              const unsigned char *in, int n, unsigned char *out) {
        int len = 0;
        EVP_DecryptInit_ex2(ctx, cipher, key, iv, nullptr);
        EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()),
                          int(aad.size()));
        EVP_DecryptUpdate(ctx, out, &len, in, n - 16);
        // The expected tag is the last 16 bytes of the input and must be set before the final
        // call, which does the comparing. The cast is there because the ctrl call takes a
        // non-const pointer; setting a tag only reads from it.
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<unsigned char *>(in + n - 16));
        return EVP_DecryptFinal_ex(ctx, out + n - 16, &len) == 1;
    }
};

// The pointer borrows the array's storage, so the array must outlive its use and stay unchanged
// meanwhile.
const unsigned char *uc(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

// --- 1 MiB file ---

void BM_EvpSeal_1MiB(benchmark::State &state) {
    EvpGcm gcm;
    // The note is built once, outside the timed loop, so the reference carries no cost for it.
    const QByteArray key = key32(), plain = randomBytes(1 << 20), aad = fileNote(kChat, kKid, kSender);
    std::vector<unsigned char> out(plain.size() + 16);
    unsigned char iv[12];
    for (auto _ : state) {
        // GCM must not see the same iv twice under one key, so each pass draws a new one. That
        // puts the cost of the random bytes into the reference figure as well.
        RAND_bytes(iv, 12);
        gcm.seal(uc(key), iv, aad, uc(plain), int(plain.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_SealFile_1MiB(benchmark::State &state) {
    const QByteArray key = key32(), plain = randomBytes(1 << 20);
    for (auto _ : state) {
        // The returned array is made and destroyed inside the loop, so handling the result is part
        // of the time, whereas the reference writes into a buffer it already has.
        QByteArray sealed = sealFile(key, kChat, kKid, kSender, plain);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_EvpOpen_1MiB(benchmark::State &state) {
    EvpGcm gcm;
    const QByteArray key = key32(), plain = randomBytes(1 << 20), aad = fileNote(kChat, kKid, kSender);
    const QByteArray sealed = sealFile(key, kChat, kKid, kSender, plain);
    std::vector<unsigned char> out(plain.size() + 16);
    for (auto _ : state) {
        // The sealed file is read as a 12-byte iv, then the cipher text, then the tag. For 1 MiB
        // that is 1,048,604 bytes in all; 1,048,592 are passed on as n, and 1,048,576 come out.
        bool ok = gcm.open(uc(key), uc(sealed), aad, uc(sealed) + 12, int(sealed.size() - 12), out.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_OpenFile_1MiB(benchmark::State &state) {
    const QByteArray key = key32(), plain = randomBytes(1 << 20);
    const QByteArray sealed = sealFile(key, kChat, kKid, kSender, plain);
    for (auto _ : state) {
        QByteArray opened = openFile(key, kChat, kKid, kSender, sealed);
        benchmark::DoNotOptimize(opened.data());
    }
    // Throughput counts plain bytes, not sealed ones, so the figures for sealing and opening can
    // be set side by side.
    state.SetBytesProcessed(state.iterations() * plain.size());
}

// --- 200-byte body ---

QString body200() {
    // The opening is 6 characters, the loop fills up to 198 and the closing two make exactly 200.
    // The first filler is 'g', since 6 % 26 is 6. Everything is ASCII, so the UTF-8 form is 200
    // bytes too.
    QString t = QStringLiteral("{\"t\":\"");
    while (t.size() < 198) t += QChar(char16_t(u'a' + t.size() % 26));
    return t + QStringLiteral("\"}");
}

void BM_EvpSeal_200(benchmark::State &state) {
    EvpGcm gcm;
    const QByteArray key = key32(), plain = body200().toUtf8(), aad = bodyNote(kChat, kKid, kSender);
    std::vector<unsigned char> out(plain.size() + 16);
    unsigned char iv[12];
    for (auto _ : state) {
        RAND_bytes(iv, 12);
        gcm.seal(uc(key), iv, aad, uc(plain), int(plain.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

// The primitive alone: same bytes in, cipher and tag out.
void BM_GcmSeal_200(benchmark::State &state) {
    const QByteArray key = key32(), plain = body200().toUtf8(), aad = bodyNote(kChat, kKid, kSender);
    for (auto _ : state) {
        // A new iv is drawn inside the loop to match the RAND_bytes call in the reference.
        QByteArray sealed = gcmSeal(key, randomBytes(12), aad, plain);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

// The whole wire form: JSON text in, base64 "iv" and "ct" out.
void BM_SealBody_200(benchmark::State &state) {
    const QByteArray key = key32();
    const QString json = body200();
    for (auto _ : state) {
        SealedText s = sealBody(key, kChat, kKid, kSender, json);
        benchmark::DoNotOptimize(s.ct.data());
    }
    // QString::size() counts UTF-16 units, which equals the byte count only because body200 is
    // pure ASCII. Other text would make this rate differ from the one the reference reports.
    state.SetBytesProcessed(state.iterations() * json.size());
}

void BM_EvpOpen_200(benchmark::State &state) {
    EvpGcm gcm;
    const QByteArray key = key32(), plain = body200().toUtf8(), aad = bodyNote(kChat, kKid, kSender);
    const QByteArray iv = randomBytes(12);
    // Unlike a sealed file, this result does not carry the iv in front: it is 200 bytes of cipher
    // text plus the 16-byte tag, and the iv is passed separately.
    const QByteArray sealed = gcmSeal(key, iv, aad, plain);
    std::vector<unsigned char> out(sealed.size());
    for (auto _ : state) {
        bool ok = gcm.open(uc(key), uc(iv), aad, uc(sealed), int(sealed.size()), out.data());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_GcmOpen_200(benchmark::State &state) {
    const QByteArray key = key32(), plain = body200().toUtf8(), aad = bodyNote(kChat, kKid, kSender);
    const QByteArray iv = randomBytes(12);
    const QByteArray sealed = gcmSeal(key, iv, aad, plain);
    for (auto _ : state) {
        QByteArray opened = gcmOpen(key, iv, aad, sealed);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}

void BM_OpenBody_200(benchmark::State &state) {
    const QByteArray key = key32();
    const QString json = body200();
    // Sealed once before the loop, so only the opening is timed.
    const SealedText s = sealBody(key, kChat, kKid, kSender, json);
    for (auto _ : state) {
        QString opened = openBody(key, kChat, kKid, kSender, s.iv, s.ct);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

// Two chat keys in turn, as the live line brings messages of several chats: the
// context's key is set for every message, as the reference does.
void BM_OpenBody_200_KeysInTurn(benchmark::State &state) {
    const QByteArray keys[2] = {key32(), randomBytes(32)};
    const QString json = body200();
    // Each text is sealed under the key with the same index; the loop has to keep keys[i] and s[i]
    // together for the tag to match.
    const SealedText s[2] = {sealBody(keys[0], kChat, kKid, kSender, json), sealBody(keys[1], kChat, kKid, kSender, json)};
    int i = 0;
    for (auto _ : state) {
        QString opened = openBody(keys[i], kChat, kKid, kSender, s[i].iv, s[i].ct);
        benchmark::DoNotOptimize(opened.data());
        // Flips between 0 and 1, so no two passes in a row use the same key.
        i ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

// --- chat-key copies ---

// The bare key agreement through EVP, keys made beforehand.
void BM_EvpEcdhBare(benchmark::State &state) {
    EVP_PKEY *a = EVP_EC_gen("P-256");
    EVP_PKEY *b = EVP_EC_gen("P-256");
    // A P-256 agreement yields the 32-byte x coordinate of the shared point, which fills this
    // buffer exactly.
    unsigned char out[32];
    for (auto _ : state) {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, a, nullptr);
        // Set again on every pass, because derive reads it as the room available and then
        // overwrites it with the length written.
        size_t len = sizeof out;
        EVP_PKEY_derive_init(ctx);
        // The last argument, 0, turns off validation of the peer key, so the loop measures the
        // agreement without that check.
        EVP_PKEY_derive_set_peer_ex(ctx, b, 0);
        EVP_PKEY_derive(ctx, out, &len);
        EVP_PKEY_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    EVP_PKEY_free(a);
    EVP_PKEY_free(b);
}

// ecdhBits: the text key decoded and checked, then the same agreement.
void BM_EcdhBits(benchmark::State &state) {
    const KeyPair a = KeyPair::generate(), b = KeyPair::generate();
    for (auto _ : state) {
        QByteArray x = ecdhBits(a.d, b.pub);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// One copy for one device as the key ring makes it without a cached wrap key:
// ECDH + HKDF + seal.
void BM_KeyCopy(benchmark::State &state) {
    const KeyPair own = KeyPair::generate(), device = KeyPair::generate();
    const QByteArray chatKey = randomBytes(32);
    for (auto _ : state) {
        // The wrap key is derived inside the loop on purpose. The gap between this result and
        // BM_KeyCopyCachedWrap is what wrapKeyFor costs.
        QJsonObject copy = makeKeyCopy(wrapKeyFor(own.d, device.pub), own.pub, kChat, kKid, chatKey);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

// With the wrap key cached, as the ring does for a device it has served before.
void BM_KeyCopyCachedWrap(benchmark::State &state) {
    const KeyPair own = KeyPair::generate(), device = KeyPair::generate();
    const QByteArray chatKey = randomBytes(32);
    const QByteArray wrap = wrapKeyFor(own.d, device.pub);
    for (auto _ : state) {
        QJsonObject copy = makeKeyCopy(wrap, own.pub, kChat, kKid, chatKey);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyPairGenerate(benchmark::State &state) {
    for (auto _ : state) {
        KeyPair p = KeyPair::generate();
        benchmark::DoNotOptimize(p.id.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Pbkdf2_100k(benchmark::State &state) {
    // Password and salt are prepared once; the loop times only the 100,000 rounds of derivation.
    const QByteArray password = backupPassword("user-1", "123456"), salt = randomBytes(16);
    for (auto _ : state) {
        QByteArray s = pbkdf2Sha256(password, salt, 100000);
        benchmark::DoNotOptimize(s.data());
    }
}

// The function names registered here are the strings main looks up for the table. Renaming one
// without changing its printPair call makes that row vanish without an error.
BENCHMARK(BM_EvpSeal_1MiB);
BENCHMARK(BM_SealFile_1MiB);
BENCHMARK(BM_EvpOpen_1MiB);
BENCHMARK(BM_OpenFile_1MiB);
BENCHMARK(BM_EvpSeal_200);
BENCHMARK(BM_GcmSeal_200);
BENCHMARK(BM_SealBody_200);
BENCHMARK(BM_EvpOpen_200);
BENCHMARK(BM_GcmOpen_200);
BENCHMARK(BM_OpenBody_200);
BENCHMARK(BM_OpenBody_200_KeysInTurn);
BENCHMARK(BM_EvpEcdhBare);
BENCHMARK(BM_EcdhBits);
BENCHMARK(BM_KeyCopy);
BENCHMARK(BM_KeyCopyCachedWrap);
BENCHMARK(BM_KeyPairGenerate);
BENCHMARK(BM_Pbkdf2_100k)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's median time per iteration (or its only run's time) for the
// table at the end.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    // With repetitions, only the median aggregate is kept; single repetitions, means and
    // deviations are passed over. With one repetition there is no aggregate, so the run itself is
    // taken.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single) continue;
            // The adjusted time comes in the run's own unit, so it is brought to nanoseconds here:
            // 2.5 ms becomes 2,500,000.
            const double scale = r.time_unit == benchmark::kMillisecond   ? 1e6
                                 : r.time_unit == benchmark::kMicrosecond ? 1e3
                                                                           : 1.0;
            // function_name is the bare name, without suffixes such as the repetition count, which
            // is why main can look results up by plain function name.
            ns[r.run_name.function_name] = r.GetAdjustedRealTime() * scale;
        }
        // The base class still prints the usual console lines; without this call only the closing
        // table would appear.
        ConsoleReporter::ReportRuns(runs);
    }
};

void printPair(const Collector &c, const char *label, const char *ours, const char *reference, bool perItem) {
    auto a = c.ns.find(ours), b = c.ns.find(reference);
    // A benchmark left out by a filter has no entry, and its row is skipped instead of being
    // compared with nothing.
    if (a == c.ns.end() || b == c.ns.end()) return;
    // Both forms print the same speed ratio, reference time over ours. With ours at 2,000 ns and
    // the reference at 1,000 ns, the row shows 50%, and per item it reads 500,000/s beside
    // 1,000,000/s.
    if (perItem)
        std::printf("%-34s %12.0f/s %12.0f/s   %6.1f%%\n", label, 1e9 / a->second, 1e9 / b->second,
                    100.0 * b->second / a->second);
    else
        std::printf("%-34s %10.1f ns %10.1f ns   %6.1f%%\n", label, a->second, b->second,
                    100.0 * b->second / a->second);
}

} // namespace

int main(int argc, char **argv) {
    // The machine is shared: by default repeat every benchmark, interleaved at random,
    // and compare medians. Any --benchmark_* option given replaces these defaults.
    std::vector<char *> args(argv, argv + argc);
    // Writable arrays, since the argument list holds char pointers. They live in main's scope and
    // so outlast the call to Initialize.
    char reps[] = "--benchmark_repetitions=7";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    bool own = false;
    // Only an argument beginning with --benchmark_repetitions switches the defaults off. Any other
    // option, a filter for instance, is kept, and the three defaults are added after it.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) own = true;
    if (!own) {
        args.push_back(reps);
        args.push_back(interleave);
        args.push_back(aggregates);
    }
    // Counted before the closing null pointer is added, as argc does not include it. The pointer
    // from args.data() is taken after that last push_back, which may move the storage.
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    Collector collector;
    // The collector serves as the display reporter, so its map is filled by the time this call
    // returns and the table below can be printed.
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n%-34s %13s %13s   %s\n", "side by side (medians)", "ours", "reference", "ours/ref speed");
    printPair(collector, "seal 1 MiB file vs EVP", "BM_SealFile_1MiB", "BM_EvpSeal_1MiB", false);
    printPair(collector, "open 1 MiB file vs EVP", "BM_OpenFile_1MiB", "BM_EvpOpen_1MiB", false);
    printPair(collector, "gcmSeal 200 B vs EVP", "BM_GcmSeal_200", "BM_EvpSeal_200", false);
    printPair(collector, "gcmOpen 200 B vs EVP", "BM_GcmOpen_200", "BM_EvpOpen_200", false);
    printPair(collector, "sealBody 200 B (wire) vs EVP", "BM_SealBody_200", "BM_EvpSeal_200", false);
    printPair(collector, "openBody 200 B (wire) vs EVP", "BM_OpenBody_200", "BM_EvpOpen_200", false);
    printPair(collector, "openBody, two keys in turn, vs EVP", "BM_OpenBody_200_KeysInTurn", "BM_EvpOpen_200", false);
    // Key operations are shown per second instead of in nanoseconds. This row and the next share
    // one reference, the bare agreement.
    printPair(collector, "ecdhBits vs bare EVP ECDH", "BM_EcdhBits", "BM_EvpEcdhBare", true);
    printPair(collector, "key copies vs bare EVP ECDH", "BM_KeyCopy", "BM_EvpEcdhBare", true);
    benchmark::Shutdown();
    return 0;
}
