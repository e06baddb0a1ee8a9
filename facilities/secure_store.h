#pragma once
// The user's secure key-value store. The app reaches it only through this interface;
// the real one is FileSecureStore (one encrypted file), tests use MemorySecureStore.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace quel {

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The value, or nothing when the key is absent. `ok` is set to false when the
    // store itself could not be read (as opposed to the key being absent).
    virtual std::optional<QString> read(const QString &key, bool *ok = nullptr) = 0;
    virtual bool write(const QString &key, const QString &value) = 0;
    virtual bool remove(const QString &key) = 0;
    // Every key that begins with `prefix`, in no particular order.
    virtual QStringList keys(const QString &prefix = {}) = 0;
    virtual bool removePrefix(const QString &prefix) = 0;

    // Why nothing is read or kept this run, when the store is closed: the desktop
    // keyring would not give the key (locked, or not answering), or the store can be
    // neither read nor replaced.
    enum class Closed { no, keyringLocked, unwritable };
    virtual Closed closed() const { return Closed::no; }
};

// In-memory store for tests, with counters and switches to simulate failures.
class MemorySecureStore final : public SecureStore {
public:
    QHash<QString, QString> values;
    int writes = 0;
    bool failReads = false;
    bool failWrites = false;

    std::optional<QString> read(const QString &key, bool *ok = nullptr) override {
        if (ok) *ok = !failReads;
        if (failReads) return std::nullopt;
        auto it = values.constFind(key);
        if (it == values.constEnd()) return std::nullopt;
        return *it;
    }
    bool write(const QString &key, const QString &value) override {
        if (failWrites) return false;
        ++writes;
        values.insert(key, value);
        return true;
    }
    bool remove(const QString &key) override {
        if (failWrites) return false;
        values.remove(key);
        return true;
    }
    QStringList keys(const QString &prefix = {}) override {
        QStringList out;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            if (it.key().startsWith(prefix)) out << it.key();
        return out;
    }
    bool removePrefix(const QString &prefix) override {
        if (failWrites) return false;
        for (const auto &k : keys(prefix)) values.remove(k);
        return true;
    }
};

} // namespace quel
