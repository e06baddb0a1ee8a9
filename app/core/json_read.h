#pragma once
// The small set of JSON readers that every service record uses. The service's
// maps are read defensively: each member's type is tested, a missing member (or
// null) takes its default, and a member of the wrong type marks the record as
// unreadable unless the record's own rules say otherwise.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

namespace quel {

// A record (or a list of them) that could not be read from the service's answer.
struct BadRecord : std::runtime_error {
    BadRecord() : std::runtime_error("unreadable record") {}
};

namespace json {

// "Number or text": a text as it is, a whole number as its integer digits
// ("42", never "42.0"), another number in its shortest form, a bool as
// "true"/"false", an object or list as its compact JSON. Missing and null give nothing.
std::optional<QString> textOf(const QJsonValue &v);

// A number made whole: cut toward zero, held within the 64-bit range.
// Nothing when the value is not a number.
std::optional<qint64> wholeOf(const QJsonValue &v);

// A text that is a whole decimal number ("-12", "120"); nothing for anything else,
// blanks, a fraction or a number beyond the 64-bit range included.
std::optional<qint64> integerOfText(const QString &text);

// Reads one JSON object member by member and remembers whether any member had
// a type the record cannot take.
class Reader {
public:
    explicit Reader(const QJsonObject &o) : o_(o) {}

    // Any present value turned into text; `fallback` when missing or null.
    QString text(const char *key, const QString &fallback = {}) const;
    // Only a value that is itself a text; nothing otherwise (never a failure).
    std::optional<QString> textIf(const char *key) const;
    // A number made whole; a present non-number makes the record bad.
    qint64 integer(const char *key, qint64 fallback = 0);
    // A number made whole, or `fallback` for anything else (never a failure).
    qint64 integerOr(const char *key, qint64 fallback = 0) const;
    // A number, or `fallback` for anything else (never a failure).
    double realOr(const char *key, double fallback = 0) const;
    // True only when the member is the boolean true.
    bool isTrue(const char *key) const;
    // A list; missing or null gives an empty list, any other type makes the record bad.
    QJsonArray list(const char *key);
    // A list when it is one, else empty (never a failure).
    QJsonArray listOr(const char *key) const;
    // An object when it is one, else nothing.
    std::optional<QJsonObject> object(const char *key) const;

    bool ok() const { return ok_; }
    const QJsonObject &source() const { return o_; }

private:
    QJsonObject o_;
    bool ok_ = true;
};

// The object members of a list, in order; entries that are not objects are skipped.
QList<QJsonObject> objectsOf(const QJsonArray &list);

} // namespace json
} // namespace quel
