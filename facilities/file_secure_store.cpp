/*
 * Keeps string entries in one file sealed with AES-256-GCM and holds them decrypted in values_.
 * The constructor works in a fixed order: clear leftovers, find or make the key in loadKey, open
 * the file in load, recover entries from files set aside in takeBack. Lookups are served from
 * values_; write, remove and removePrefix change a copy, which save seals and writes whole before
 * it becomes values_. A start that gets no key, or cannot set a bad file aside, marks the store
 * closed. keyFrom_ and retireKeyFile_ carry what loadKey found to load.
 */
#include "facilities/file_secure_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QUEL_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace quel {
namespace {

// A sealed file is these four bytes, the IV, the ciphertext and the tag, 32 bytes more than the
// plaintext: 10 bytes of content make a file of 42. seal and open must agree on this layout.
constexpr char kMagic[] = "QSS1";
constexpr int kMagicLen = 4;
constexpr int kIvLen = 12;
constexpr int kTagLen = 16;
constexpr int kKeyLen = 32;
// Goes into the tag but is not stored in the file. Changing it makes the existing stores fail to
// open.
const QByteArray kAad = QByteArrayLiteral("quelmo secure store|1");
const QString kKeyringService = QStringLiteral("Quelmo");
// Each folder's entry is this name, ":" and the folder; older starts kept every
// folder's key under the bare name.
const QString kKeyringEntry = QStringLiteral("secure-store-key");

// Gives an empty array when the generator fails, so callers compare the size before they use the
// bytes.
QByteArray randomBytes(int n) {
    QByteArray out(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n) != 1) return {};
    return out;
}

// Encrypts under a 32-byte key and returns the whole file content. An empty result means failure
// and cannot be mistaken for a sealed empty text, which is 32 bytes long.
QByteArray seal(const QByteArray &key, const QByteArray &plain) {
    // A new IV for each call: GCM loses its protection when one IV serves twice under the same
    // key.
    const QByteArray iv = randomBytes(kIvLen);
    if (iv.size() != kIvLen) return {};
    QByteArray out = QByteArray(kMagic, kMagicLen) + iv;
    // GCM does not pad, so the ciphertext is as long as the plaintext.
    QByteArray ct(plain.size(), Qt::Uninitialized);
    QByteArray tag(kTagLen, Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Each step runs only while ok holds, so the first failure skips the rest and still reaches
    // the call that frees the context.
    int len = 0, ok = ctx != nullptr;
    ok = ok && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1;
    // The IV length has to be set before the IV itself, which is why the cipher is chosen in one
    // init call and the key and IV follow in another.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) == 1;
    ok = ok && EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                  reinterpret_cast<const unsigned char *>(iv.constData())) == 1;
    // A null output buffer marks this as additional data; it has to be fed before the plaintext,
    // and open feeds the same bytes.
    ok = ok && EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(kAad.constData()),
                                 int(kAad.size())) == 1;
    ok = ok && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(ct.data()), &len,
                                 reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) == 1;
    int fin = 0;
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(ct.data()) + len, &fin) == 1;
    // The tag exists only after the final step, so this order must stay.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    return out + ct + tag;
}

// Undoes seal. Nothing is returned for a foreign or short file, a wrong key or changed bytes; the
// last two cannot be told apart here.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &file) {
    // The shortest valid file is 4 + 12 + 16 = 32 bytes, with no ciphertext. A shorter one would
    // give a negative length below.
    if (file.size() < kMagicLen + kIvLen + kTagLen || !file.startsWith(QByteArray(kMagic, kMagicLen)))
        return std::nullopt;
    const QByteArray iv = file.mid(kMagicLen, kIvLen);
    // What lies between the IV and the tag: a file of 100 bytes holds 68 of ciphertext.
    const QByteArray ct = file.mid(kMagicLen + kIvLen, file.size() - kMagicLen - kIvLen - kTagLen);
    QByteArray tag = file.right(kTagLen);
    QByteArray plain(ct.size(), Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0, ok = ctx != nullptr;
    ok = ok && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) == 1;
    ok = ok && EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                  reinterpret_cast<const unsigned char *>(iv.constData())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(kAad.constData()),
                                 int(kAad.size())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &len,
                                 reinterpret_cast<const unsigned char *>(ct.constData()), int(ct.size())) == 1;
    // The expected tag must be in place before the final step, which compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1;
    int fin = 0;
    ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(plain.data()) + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // Until the final step succeeds the decrypted bytes are unproven, so they are not handed out
    // on failure.
    if (!ok) return std::nullopt;
    return plain;
}

using Answer = FileSecureStore::Keyring::Answer;

#ifdef QUEL_HAVE_KEYCHAIN
// Waits a short time for the keyring; a desktop without one must not hold up the start.
Answer keyringRead(const QString &entry, QByteArray *out, std::chrono::milliseconds wait) {
    // The event loop below needs an application object; without one the keyring counts as not
    // answering.
    if (!QCoreApplication::instance()) return Answer::silent;
    auto *job = new QKeychain::ReadPasswordJob(kKeyringService);
    job->setAutoDelete(true);
    job->setKey(entry);
    QEventLoop loop;
    // Stays silent on a timeout and on errors other than a missing entry, so callers can tell "no
    // key there" from "could not ask".
    Answer answer = Answer::silent;
    // The loop is the connection's context: once it is gone after a timeout, a late job no longer
    // calls this lambda, whose captured locals would be dead. The job deletes itself.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        if (j->error() == QKeychain::NoError) {
            *out = QByteArray::fromBase64(static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData());
            // An entry of the wrong length is reported as silent, not empty, so that it is not
            // taken for a free place and overwritten.
            answer = out->size() == kKeyLen ? Answer::key : Answer::silent;
        } else if (j->error() == QKeychain::EntryNotFound) {
            answer = Answer::empty;
        }
        loop.quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return answer;
}

// Stores the key as base64, the form keyringRead decodes. False means refused or not confirmed
// within the wait.
bool keyringWrite(const QString &entry, const QByteArray &key, std::chrono::milliseconds wait) {
    if (!QCoreApplication::instance()) return false;
    auto *job = new QKeychain::WritePasswordJob(kKeyringService);
    job->setAutoDelete(true);
    job->setKey(entry);
    job->setBinaryData(key.toBase64());
    QEventLoop loop;
    bool ok = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        ok = j->error() == QKeychain::NoError;
        loop.quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    return ok;
}
#endif

// Keeps `fresh` under `entry` unless a key stands there already, and gives the key that
// stands afterwards, read back: two first starts at once end on one key. Nothing when
// the keyring would not keep one.
std::optional<QByteArray> keepOnce(const FileSecureStore::Keyring &ring, const QString &entry,
                                   const QByteArray &fresh) {
    QByteArray standing;
    if (ring.read(entry, &standing) == Answer::key && standing.size() == kKeyLen) return standing;
    // A keyring supplied through the options may lack a write function; the caller then falls back
    // as for a refused key.
    if (!ring.write || !ring.write(entry, fresh)) return std::nullopt;
    standing.clear();
    // The key read back counts, not the one written: if another start wrote in between, both go on
    // with the same key.
    if (ring.read(entry, &standing) == Answer::key && standing.size() == kKeyLen) return standing;
    return std::nullopt;
}

} // namespace

FileSecureStore::Keyring FileSecureStore::desktopKeyring(std::chrono::milliseconds wait) {
    // Built without keychain support, the functions stay empty, and loadKey takes an empty read as
    // "no keyring".
    Keyring k;
#ifdef QUEL_HAVE_KEYCHAIN
    k.read = [wait](const QString &entry, QByteArray *key) { return keyringRead(entry, key, wait); };
    k.write = [wait](const QString &entry, const QByteArray &key) { return keyringWrite(entry, key, wait); };
#else
    Q_UNUSED(wait)
#endif
    return k;
}

QString FileSecureStore::keyringEntry(const QString &folder) {
    // The folder as the file system names it, whatever path led to it.
    const QFileInfo info(folder);
    const QString path = info.canonicalFilePath();
    // The canonical path is empty for a folder that does not exist, hence the fallback. For the
    // folder /data/q the entry is secure-store-key:/data/q, also when a link led there.
    return kKeyringEntry + QLatin1Char(':') + (path.isEmpty() ? info.absoluteFilePath() : path);
}

QString FileSecureStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Brovenhal/Quelmo");
}

FileSecureStore::FileSecureStore() : FileSecureStore(Options{}) {}

FileSecureStore::FileSecureStore(Options options) : opt_(std::move(options)) {
    if (opt_.folder.isEmpty()) opt_.folder = defaultFolder();
    if (opt_.keyFile.isEmpty()) opt_.keyFile = opt_.folder + QStringLiteral("/store.key");
    // Set before the steps below, which report without checking for a function.
    if (!opt_.report) opt_.report = [](const QString &text) {
        std::fprintf(stderr, "quelmo: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    };
    file_ = opt_.folder + QStringLiteral("/store.bin");
    QDir().mkpath(opt_.folder);
    QFile::setPermissions(opt_.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    removeLeftovers();
    if (!loadKey()) return;
    load();
    // takeBack saves what it recovers, so it needs a usable store, and it runs after load so that
    // the store's present values win.
    if (usable()) takeBack();
}

FileSecureStore::~FileSecureStore() {
    if (!key_.isEmpty()) OPENSSL_cleanse(key_.data(), size_t(key_.size()));
}

// Chooses the key: the folder's keyring entry, then the old shared entry, then a new key kept in
// the keyring, and the key file when the keyring is missing, not wanted or will not serve. Returns
// false with closed_ set when the store must stay shut.
bool FileSecureStore::loadKey() {
    // Both are looked up before any key is made, since keyFromFile may create the key file and
    // blur the cases below.
    const bool haveStore = QFileInfo::exists(file_);
    const bool haveKeyFile = QFileInfo::exists(opt_.keyFile);
    // Why the key file serves this time, when the keyring was meant to.
    QString notKept;
    const Keyring ring =
        opt_.useKeyring ? (opt_.keyring.read ? opt_.keyring : desktopKeyring(opt_.keyringWait)) : Keyring{};
    if (opt_.useKeyring && !ring.read) notKept = QStringLiteral("there is no desktop keyring");
    if (ring.read) {
        const QString entry = keyringEntry(opt_.folder);
        QByteArray key;
        Answer answer = ring.read(entry, &key);
        // A supplied keyring may hand over a key of the wrong length. Treated as empty it would
        // lead to a new key being written.
        if (answer == Answer::key && key.size() != kKeyLen) answer = Answer::silent;
        // Set once the keyring has shown that it answers, so that an empty entry is really empty.
        bool answers = false;
        if (answer == Answer::empty && haveStore && !haveKeyFile) answer = legacyKey(ring, entry, &key, &answers);
        if (answer == Answer::key) {
            key_ = key;
            keyFrom_ = KeyFrom::keyring;
            // A key file left from a start without keyring: the store may still be
            // sealed under it (load() re-seals it), or it is a leftover to delete.
            retireKeyFile_ = haveKeyFile;
            return true;
        }
        // Goes on past this point when there is no store to lose, when a key file may open it, or
        // when the keyring proved by its shared entry that it is unlocked.
        if (haveStore && !haveKeyFile && !answers) {
            // The key of this store is in the keyring, which cannot give it now (locked, its
            // unlock prompt dismissed, or not answering): a new key would only set a sound
            // store aside. Stay closed for this run and leave the file as it is.
            closed_ = Closed::keyringLocked;
            opt_.report(answer == Answer::silent
                            ? QStringLiteral("the desktop keyring, which holds the key of the secure store %1, did "
                                             "not answer in time (it may be locked and waiting at its unlock "
                                             "prompt); nothing is read or saved this time and the store is left "
                                             "as it is")
                                  .arg(file_)
                            : QStringLiteral("the desktop keyring gave no key for the secure store %1: it is "
                                             "locked (no unlock prompt, or the prompt was dismissed), or its entry "
                                             "was removed; nothing is read or saved this time and the store is "
                                             "left as it is")
                                  .arg(file_));
            return false;
        }
        if (answer == Answer::silent) {
            // Here there is either no store yet or a key file beside it, so the file can provide
            // the key for this run.
            notKept = QStringLiteral("the keyring did not answer in time");
        } else {
            // No key yet: a new one, kept in the keyring unless one stands there already.
            const QByteArray fresh = randomBytes(kKeyLen);
            const std::optional<QByteArray> kept =
                fresh.size() == kKeyLen ? keepOnce(ring, entry, fresh) : std::optional<QByteArray>();
            if (kept) {
                key_ = *kept;
                // If another start put its key there first, the kept key differs from ours and
                // came from the keyring. load words its report by this when the store does not
                // open.
                keyFrom_ = *kept == fresh ? KeyFrom::made : KeyFrom::keyring;
                retireKeyFile_ = haveKeyFile;
                return true;
            }
            notKept = QStringLiteral("the keyring would not keep a new key (it may be locked)");
        }
    }
    // All paths without a keyring key end here; keyFromFile also sets keyFrom_.
    key_ = keyFromFile();
    if (key_.size() != kKeyLen) {
        closed_ = Closed::unwritable;
        opt_.report(QStringLiteral("the secure store's key file %1 could not be read or made; nothing will be saved")
                        .arg(opt_.keyFile));
        return false;
    }
    // notKept is empty when no keyring was asked for, and then the key file is the normal place
    // and needs no report.
    if (!notKept.isEmpty())
        opt_.report(QStringLiteral("the secure store's key is kept in %1, readable by you alone, until the desktop "
                                   "keyring takes it: %2")
                        .arg(opt_.keyFile, notKept));
    return true;
}

// Tries the shared entry for a store whose folder has no entry of its own. Its result and
// `answers` together steer loadKey: a key to use, an empty entry in a keyring that answers, or an
// empty entry that may only be locked.
Answer FileSecureStore::legacyKey(const Keyring &ring, const QString &entry, QByteArray *key, bool *answers) {
    // Before keys were kept per folder, every folder's key stood under one shared entry.
    QByteArray shared;
    // `answers` is still false here, so loadKey keeps the store closed rather than making a new
    // key.
    if (ring.read(kKeyringEntry, &shared) != Answer::key || shared.size() != kKeyLen) return Answer::empty;
    *answers = true;
    // The shared key does not fit this store, but reading it showed that the keyring is open.
    // loadKey may then make a new key, and load sets the store aside.
    if (!opensStore(shared)) {
        OPENSSL_cleanse(shared.data(), size_t(shared.size()));
        return Answer::empty;
    }
    // This store's key: kept under the folder's own entry from now on. This run goes
    // on with it even when the keyring would not take it.
    const std::optional<QByteArray> kept = keepOnce(ring, entry, shared);
    *key = kept && opensStore(*kept) ? *kept : shared;
    *answers = false;
    // A key that already stood under the folder's entry is taken only if it opens the store;
    // otherwise the shared key, which is known to open it, serves.
    return Answer::key;
}

// Decrypts the whole file, since only the tag check at the end proves a key. A file that cannot be
// read counts as not opened.
bool FileSecureStore::opensStore(const QByteArray &key) const {
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly)) return false;
    std::optional<QByteArray> plain = open(key, f.readAll());
    if (!plain) return false;
    OPENSSL_cleanse(plain->data(), size_t(plain->size()));
    return true;
}

QByteArray FileSecureStore::readKeyFile() const {
    QFile f(opt_.keyFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Asks for one byte more than a key has, so a file that is too long gives 33 bytes and is
    // refused instead of being cut to a fitting key.
    QByteArray key = f.read(kKeyLen + 1);
    return key.size() == kKeyLen ? key : QByteArray();
}

// Needs the keyring's key in key_. Deletes the key file once nothing depends on it: there is no
// store, the store opens under key_, or it has been sealed again under key_. Otherwise the key
// file stays.
void FileSecureStore::retireKeyFile(const QByteArray &fileBytes) {
    retireKeyFile_ = false;
    std::optional<QByteArray> current = fileBytes.isEmpty() ? std::nullopt : open(key_, fileBytes);
    if (current) OPENSSL_cleanse(current->data(), size_t(current->size()));
    if (!fileBytes.isEmpty() && !current) {
        // Still sealed under the key file: re-seal under the keyring's key. The new
        // file replaces the old one in one step, so a crash leaves one readable store.
        QByteArray old = readKeyFile();
        std::optional<QByteArray> plain = old.isEmpty() ? std::nullopt : open(old, fileBytes);
        if (!plain) {
            if (!old.isEmpty()) OPENSSL_cleanse(old.data(), size_t(old.size()));
            return; // neither key opens it: load() sets it aside
        }
        QHash<QString, QString> values;
        // save seals under key_, which is the keyring's key at this point.
        if (!valuesOf(*plain, &values) || !save(values)) {
            // Keep working under the old key this time; the next start tries again.
            OPENSSL_cleanse(key_.data(), size_t(key_.size()));
            // The file on disk is still sealed under the old key, and load opens it with key_
            // right after this, so the two must match.
            key_ = old;
            keyFrom_ = KeyFrom::keyFile;
            OPENSSL_cleanse(plain->data(), size_t(plain->size()));
            return;
        }
        OPENSSL_cleanse(plain->data(), size_t(plain->size()));
        OPENSSL_cleanse(old.data(), size_t(old.size()));
    }
    QFile::remove(opt_.keyFile);
}

// Reads the key file or makes one. Empty means that neither worked; loadKey then closes the store.
QByteArray FileSecureStore::keyFromFile() {
    const QByteArray path = QFile::encodeName(opt_.keyFile);
    QFile f(opt_.keyFile);
    if (f.exists()) {
        // Only the user may read it, whatever made it.
        ::chmod(path.constData(), S_IRUSR | S_IWUSR);
        // An existing file that cannot be read ends the attempt: replacing it would lose a key
        // that may be good.
        if (!f.open(QIODevice::ReadOnly)) return {};
        QByteArray key = f.readAll();
        if (key.size() == kKeyLen) {
            keyFrom_ = KeyFrom::keyFile;
            return key;
        }
        // A damaged key file is kept aside rather than overwritten.
        f.close();
        const QString aside = opt_.keyFile + QStringLiteral(".unreadable-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // If the damaged file cannot be moved, no new key is made in its place.
        if (!QFile::rename(opt_.keyFile, aside)) return {};
        opt_.report(QStringLiteral("the secure store's key file was damaged; it was kept as %1").arg(aside));
    }
    QByteArray key = randomBytes(kKeyLen);
    if (key.size() != kKeyLen) return {};
    QDir().mkpath(QFileInfo(opt_.keyFile).absolutePath());
    // O_EXCL makes this fail instead of overwriting a key file that another start has just made,
    // and the mode applies from the moment of creation.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return {};
    // The key must be on disk before a store is sealed under it; a crash could otherwise leave a
    // store without its key.
    const bool ok = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written file is removed, as the next start would find it damaged.
    if (!ok) {
        ::unlink(path.constData());
        return {};
    }
    keyFrom_ = KeyFrom::made;
    return key;
}

// Adds the string members of a JSON object to `values` and skips members of other types. False
// when the text is not valid JSON or not an object; an empty object is fine.
bool FileSecureStore::valuesOf(const QByteArray &plain, QHash<QString, QString> *values) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(plain, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.value().isString()) values->insert(it.key(), it.value().toString());
    return true;
}

void FileSecureStore::load() {
    QFile f(file_);
    if (!f.exists()) {
        // Without a store nothing is sealed under the old key file, so it can go at once.
        if (retireKeyFile_) retireKeyFile({});
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("it cannot be opened: %1").arg(f.errorString()));
        return;
    }
    QByteArray bytes = f.readAll();
    f.close();
    if (retireKeyFile_) {
        retireKeyFile(bytes);
        // retireKeyFile may have sealed the store again, so the bytes read before may no longer
        // fit key_.
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        f.close();
    }
    auto plain = open(key_, bytes);
    if (!plain) {
        // The cases from here differ only in the reason they report; each sets the file aside
        // through fail.
        if (bytes.size() < kMagicLen + kIvLen + kTagLen || !bytes.startsWith(QByteArray(kMagic, kMagicLen))) {
            fail(QStringLiteral("it is too short or not a secure store file"));
        } else if (keyFrom_ == KeyFrom::keyring) {
            fail(QStringLiteral("its key from the desktop keyring does not open it: it was damaged, or sealed "
                                "under another key"));
        } else if (keyFrom_ == KeyFrom::keyFile) {
            fail(QStringLiteral("the key in %1 does not open it: it was damaged, or sealed under another key")
                     .arg(opt_.keyFile));
        } else if (opt_.useKeyring) {
            fail(QStringLiteral("no key for it stands in the desktop keyring or in %1, so a new key was made")
                     .arg(opt_.keyFile));
        } else {
            fail(QStringLiteral("its key file %1 is gone, so a new key was made").arg(opt_.keyFile));
        }
        return;
    }
    const bool ok = valuesOf(*plain, &values_);
    OPENSSL_cleanse(plain->data(), size_t(plain->size()));
    if (!ok) {
        values_.clear();
        fail(QStringLiteral("it opens, but its content is damaged"));
    }
}

void FileSecureStore::removeLeftovers() {
    // A save that stopped between writing and renaming leaves its whole sealed copy
    // under the temporary name "store.bin.XXXXXX"; it may hold entries removed since.
    static const QRegularExpression temporary(QStringLiteral("^store\\.bin\\.[A-Za-z0-9]{6}$"));
    const QDir dir(opt_.folder);
    // The name filter also matches the "store.bin.unreadable-" files that takeBack needs. The
    // pattern spares them, as it allows exactly six letters or digits after the dot.
    for (const QString &name : dir.entryList({QStringLiteral("store.bin.*")}, QDir::Files | QDir::Hidden))
        if (temporary.match(name).hasMatch()) QFile::remove(dir.filePath(name));
}

void FileSecureStore::takeBack() {
    // A store kept aside by an earlier start (a keyring that was only locked, say) that
    // this key opens is the user's: its entries come back, except where the store holds
    // another value now. Newest first.
    const QDir dir(opt_.folder);
    // The names carry the UTC time from year down to second in fixed width, so reversed name order
    // puts the newest first.
    const QStringList kept =
        dir.entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : kept) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        std::optional<QByteArray> plain = open(key_, f.readAll());
        f.close();
        // A file sealed under another key stays for a later start that may have that key.
        if (!plain) continue;
        QHash<QString, QString> values;
        const bool ok = valuesOf(*plain, &values);
        OPENSSL_cleanse(plain->data(), size_t(plain->size()));
        if (!ok) continue;
        // The entries go into a copy, so a failed save leaves values_ as it was.
        auto next = values_;
        int added = 0;
        bool differs = false;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const auto now = next.constFind(it.key());
            // If the store has a=1 and the file a=2 and b=3, b comes back, a stays 1, and the file
            // is kept because of the differing a. Equal values count neither as added nor as
            // different.
            if (now == next.constEnd()) {
                next.insert(it.key(), it.value());
                ++added;
            } else if (*now != it.value()) {
                differs = true;
            }
        }
        if (added > 0) {
            // The file set aside is still there after a failed save, so nothing is lost by
            // stopping.
            if (!save(next)) return;
            values_ = std::move(next);
        }
        // Each entry of the file now stands in the store with the same value.
        if (!differs) QFile::remove(path);
        if (added > 0)
            opt_.report(QStringLiteral("the secure store kept aside as %1 opens with the store's key again; %2 of "
                                       "its entries were taken back%3")
                            .arg(path)
                            .arg(added)
                            .arg(differs ? QStringLiteral(" (the file stays: it holds other values for entries "
                                                          "that the store has now)")
                                         : QString()));
    }
}

// Moves the store file out of the way and reports why. After a successful move the store goes on
// empty, and the next save creates a new file.
void FileSecureStore::fail(const QString &why) {
    // Numbered from the file's own name, never from the folders above it.
    const QString first = file_ + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = first;
    // Two files set aside within one second would share a name; the second gets "~2" at its end,
    // the third "~3".
    for (int n = 2; QFileInfo::exists(aside); ++n) aside = first + QStringLiteral("~%1").arg(n);
    if (QFile::rename(file_, aside)) {
        opt_.report(QStringLiteral("the secure store %1 could not be read (%2); it was kept as %3 and a new one "
                                   "was started")
                        .arg(file_, why, aside));
    } else {
        // The unread file is still in place, and a save would replace it, so the store is closed
        // for this run.
        closed_ = Closed::unwritable;
        opt_.report(QStringLiteral("the secure store %1 could not be read (%2) nor set aside; nothing will be "
                                   "saved this time")
                        .arg(file_, why));
    }
}

// Seals the given entries as one JSON object and replaces the whole file. It leaves values_ alone:
// callers take the new entries over only after true.
bool FileSecureStore::save(const QHash<QString, QString> &values) {
    if (!usable()) return false;
    QJsonObject obj;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) obj.insert(it.key(), it.value());
    QByteArray plain = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    const QByteArray sealed = seal(key_, plain);
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    if (sealed.isEmpty()) return false;
    // QSaveFile writes to a temporary file that commit renames over the store, so a failure before
    // that leaves the old store whole.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // Set before the content is written, so the temporary copy is not open to other users either.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(sealed) != sealed.size()) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) return false;
    QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// `ok` separates the two reasons for an empty result: true means that there is no such entry,
// false that the store cannot be used.
std::optional<QString> FileSecureStore::read(const QString &key, bool *ok) {
    if (ok) *ok = usable();
    if (!usable()) return std::nullopt;
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

bool FileSecureStore::write(const QString &key, const QString &value) {
    // Memory changes only after the file has, so a failed write leaves both with the old value.
    // The check for a usable store is in save.
    auto next = values_;
    next.insert(key, value);
    if (!save(next)) return false;
    values_ = std::move(next);
    return true;
}

bool FileSecureStore::remove(const QString &key) {
    if (!usable()) return false;
    // Removing an entry that does not exist succeeds without writing the file.
    if (!values_.contains(key)) return true;
    auto next = values_;
    next.remove(key);
    if (!save(next)) return false;
    values_ = std::move(next);
    return true;
}

QStringList FileSecureStore::keys(const QString &prefix) {
    QStringList out;
    // The order follows the hash and is not sorted; an empty prefix matches every key.
    for (auto it = values_.constBegin(); it != values_.constEnd(); ++it)
        if (it.key().startsWith(prefix)) out << it.key();
    return out;
}

// Removes all matching entries with a single save, so either all of them go or, on failure, none.
bool FileSecureStore::removePrefix(const QString &prefix) {
    if (!usable()) return false;
    auto next = values_;
    bool changed = false;
    for (auto it = next.begin(); it != next.end();) {
        if (it.key().startsWith(prefix)) {
            // erase gives the iterator to the next entry, so the loop must not advance it again in
            // this branch.
            it = next.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // Nothing matched, so the file need not be sealed and written again.
    if (!changed) return true;
    if (!save(next)) return false;
    values_ = std::move(next);
    return true;
}

} // namespace quel
