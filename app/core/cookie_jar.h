#pragma once
// The client's cookie jar: name -> value in the order the service set them, kept
// in the secure store under "cookies". One jar per secure store and process:
// every Api on the same store shares it, so one client's logout cannot be undone
// by another client writing its older copy back.
#include "facilities/secure_store.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace quel {

class CookieJar {
public:
    // The process-wide jar that loads from and saves to `storage`.
    static std::shared_ptr<CookieJar> forStore(SecureStore *storage);

    explicit CookieJar(SecureStore *storage);

    // Reads "cookies" once; later calls do nothing, even after a failed read.
    void load();
    bool loaded() const { return loaded_; }

    // The cookie request header: "a=1; b=2" in insertion order; empty for an empty jar.
    QByteArray header() const;
    bool isEmpty() const { return entries_.isEmpty(); }
    QList<QPair<QString, QString>> entries() const { return entries_; }
    std::optional<QString> value(const QString &name) const;

    // Applies the values of an answer's Set-Cookie header (one value per entry),
    // saving once when anything changed. Gives whether it changed.
    bool take(const QList<QByteArray> &setCookieValues);
    // Empties the jar and saves it (the stored entry becomes "{}").
    void forget();

private:
    bool put(const QString &name, const QString &value);
    bool drop(const QString &name);
    void save();

    SecureStore *storage_;
    bool loaded_ = false;
    QList<QPair<QString, QString>> entries_;
};

// Splits a raw Set-Cookie header as Qt joins repeated headers ("\n"); commas are
// never separators, since an Expires date holds one.
QList<QByteArray> splitSetCookie(const QByteArray &raw);

} // namespace quel
