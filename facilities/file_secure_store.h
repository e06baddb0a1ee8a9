#pragma once
// The real secure store: every entry lives in one AES-256-GCM encrypted file in the
// app-data folder. Entry names are only keys inside that file, never file names.
#include "facilities/secure_store.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>

namespace quel {

class FileSecureStore final : public SecureStore {
public:
    // The desktop keyring as the store uses it; tests put their own in its place.
    struct Keyring {
        enum class Answer { key, empty, silent };
        // Reads the key kept under `entry`: `key`, no entry (`empty`; a locked keyring
        // whose unlock prompt is dismissed answers so too), or no answer in time (`silent`).
        std::function<Answer(const QString &entry, QByteArray *key)> read;
        // Keeps `key` under `entry`, replacing what stood there.
        std::function<bool(const QString &entry, const QByteArray &key)> write;
    };
    // The Secret Service through QtKeychain, each step waiting at most `wait`.
    static Keyring desktopKeyring(std::chrono::milliseconds wait);
    // The keyring entry that holds the key of the store in `folder`: one per folder,
    // so that stores with data of their own never share a key.
    static QString keyringEntry(const QString &folder);

    struct Options {
        // Folder of the store file; empty: the app-data folder "Brovenhal/Quelmo".
        QString folder;
        // The fallback key file; empty: a file in `folder`.
        QString keyFile;
        // Ask a keyring for the file key first: `keyring` when set, else the desktop's.
        bool useKeyring = true;
        Keyring keyring;
        std::chrono::milliseconds keyringWait{2000};
        // Where a failure is reported; default: standard error.
        std::function<void(const QString &)> report;
    };

    FileSecureStore();
    explicit FileSecureStore(Options options);
    ~FileSecureStore() override;

    std::optional<QString> read(const QString &key, bool *ok = nullptr) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;
    QStringList keys(const QString &prefix = {}) override;
    bool removePrefix(const QString &prefix) override;
    Closed closed() const override { return closed_; }

    // The folder used when none is given.
    static QString defaultFolder();
    QString filePath() const { return file_; }
    // False when the store is closed for this run (see `closed`): it then refuses
    // every write, so the file is never overwritten.
    bool usable() const { return closed_ == Closed::no; }

private:
    // Where the key in use came from, for saying what happened when it fails.
    enum class KeyFrom { keyring, keyFile, made };

    bool loadKey();
    Keyring::Answer legacyKey(const Keyring &ring, const QString &entry, QByteArray *key, bool *keyringAnswers);
    bool opensStore(const QByteArray &key) const;
    QByteArray keyFromFile();
    QByteArray readKeyFile() const;
    void retireKeyFile(const QByteArray &fileBytes);
    static bool valuesOf(const QByteArray &plain, QHash<QString, QString> *values);
    void removeLeftovers();
    void load();
    void takeBack();
    bool save(const QHash<QString, QString> &values);
    void fail(const QString &why);

    Options opt_;
    QString file_;
    QByteArray key_;
    KeyFrom keyFrom_ = KeyFrom::made;
    QHash<QString, QString> values_;
    Closed closed_ = Closed::no;
    bool retireKeyFile_ = false;
};

} // namespace quel
