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
        // Reads the file key: `key`, no entry (`empty`), or no answer in time (`silent`).
        std::function<Answer(QByteArray *key)> read;
        std::function<bool(const QByteArray &key)> write;
    };
    // The Secret Service through QtKeychain, each step waiting at most `wait`.
    static Keyring desktopKeyring(std::chrono::milliseconds wait);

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

    // The folder used when none is given.
    static QString defaultFolder();
    QString filePath() const { return file_; }
    // False when the store could neither be read nor set aside: it then refuses
    // every write, so the old file is never overwritten.
    bool usable() const { return usable_; }

private:
    bool loadKey();
    QByteArray keyFromFile();
    QByteArray readKeyFile() const;
    void retireKeyFile(const QByteArray &fileBytes);
    static bool valuesOf(const QByteArray &plain, QHash<QString, QString> *values);
    void load();
    bool save(const QHash<QString, QString> &values);
    void fail(const QString &why);

    Options opt_;
    QString file_;
    QByteArray key_;
    QHash<QString, QString> values_;
    bool usable_ = true;
    bool retireKeyFile_ = false;
};

} // namespace quel
