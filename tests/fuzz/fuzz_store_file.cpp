// The secure store's file: whatever lies on disk (damaged, foreign or sealed
// with the right key around any content), opening the store never crashes, a
// damaged file is set aside, and what the store then writes it reads back.
#include "core/crypto.h"
#include "facilities/file_secure_store.h"

#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace quel;
using namespace quel::fuzz;

namespace {

const QByteArray kKey = QByteArray(32, '\x5a');

QString folder()
{
    static const QString dir = [] {
        char pattern[] = "/tmp/quel-fuzz-store-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made) std::abort();
        return QString::fromLocal8Bit(made);
    }();
    return dir;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
}

FileSecureStore::Options options()
{
    FileSecureStore::Options o;
    o.folder = folder();
    o.keyFile = folder() + QStringLiteral("/store.key");
    o.useKeyring = false;
    o.report = [](const QString &) {};
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const bool sealWithKey = in.byte() % 2;
    const QByteArray body = in.rest();

    QDir dir(folder());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
    writeFile(options().keyFile, kKey);
    if (sealWithKey) {
        // The file's own layout around the fuzzer's plain text: "QSS1", iv, cipher and tag.
        const QByteArray iv(12, '\x01');
        writeFile(folder() + QStringLiteral("/store.bin"),
                  "QSS1" + iv + gcmSeal(kKey, iv, QByteArrayLiteral("quelmo secure store|1"), body));
    } else {
        writeFile(folder() + QStringLiteral("/store.bin"), body);
    }

    QHash<QString, QString> expected;
    {
        FileSecureStore store(options());
        QUEL_FUZZ_CHECK(store.usable());
        for (const QString &k : store.keys()) expected.insert(k, *store.read(k));
        if (sealWithKey) {
            // Every string member of a readable object is an entry.
            const QJsonDocument doc = QJsonDocument::fromJson(body);
            if (doc.isObject()) {
                const QJsonObject o = doc.object();
                for (auto it = o.begin(); it != o.end(); ++it)
                    if (it.value().isString()) QUEL_FUZZ_CHECK(expected.value(it.key()) == it.value().toString());
            }
        }
        QUEL_FUZZ_CHECK(store.write(QStringLiteral("probe"), QStringLiteral("value")));
        expected.insert(QStringLiteral("probe"), QStringLiteral("value"));
    }
    FileSecureStore reopened(options());
    QUEL_FUZZ_CHECK(reopened.usable());
    QUEL_FUZZ_CHECK(reopened.keys().size() == expected.size());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QUEL_FUZZ_CHECK(reopened.read(it.key()) == it.value());
    return 0;
}
