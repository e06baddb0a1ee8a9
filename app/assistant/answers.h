#pragma once
// A free answer into the value a form field stores: normalise for the field's
// type, find the option meant, check against the field's own pattern.
#include "assistant/form.h"

#include <QDate>
#include <QString>
#include <optional>

namespace quel::assistant {

// What the reading of an answer depends on besides the field.
struct Reading {
    QString lang = QStringLiteral("en");
    QDate today;
};

struct Applied {
    QString value; // what the form stores
    QString shown; // what the user's bubble shows
};

std::optional<Applied> apply(const Field &f, const QString &answer, const Reading &r);
std::optional<QString> match(const Field &f, const QString &answer, const Reading &r);
QString norm(const Field &f, const QString &answer, const Reading &r);
std::optional<QString> fitValue(const Field &f, const QString &raw, const QString &normalised);
bool valid(const Field &f, const QString &value);
bool wantsHi(const Field &f);
QString shownOf(const Field &f, const QString &value, const QString &lang);
QString titleCase(const QString &text);

// The field-kind patterns (any case).
bool codeish(const QString &hint);

} // namespace quel::assistant
