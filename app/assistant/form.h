#pragma once
// The records the assistant shares: one question of the service's form, an
// attached file, a chat bubble; and the small rules on them.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace quel::assistant {

struct Field {
    QString id;
    QString label;
    QString type = QStringLiteral("text");
    QString pattern;
    QString patternHint;
    QString showIfField;
    QString showIfEquals;
    QString sectionTitle;
    QString sectionDescription;
    bool required = false;
    QStringList options;
    int section = 0;

    bool isChoice() const;
    bool isFile() const;
    // Its label, a blank and its pattern hint: what the field-kind patterns read.
    QString hint() const { return label + QLatin1Char(' ') + patternHint; }
};

struct FileAns {
    QString name;
    QString type;
    QString dataB64;
    bool operator==(const FileAns &) const = default;
};

struct Msg {
    bool mine = false;
    QString text;
    QString bold;
    QStringList small;
    QString kind;
    QString edit;
    QString time;
    bool check = false;
    bool fresh = false;
};

// The questions of a form description, in form order across its sections.
QList<Field> fieldsOf(const QJsonObject &form);

// The first character in upper case.
QString upperFirst(const QString &text);

// Choice chips of a field: (label shown, value stored).
QList<QPair<QString, QString>> optionsOf(const Field &f, const QString &lang);

// The answers of one conversation, as the rules on fields read them.
struct Answers {
    QMap<QString, QString> values;
    QMap<QString, FileAns> files;

    QString valOf(const Field &f) const;
    bool filled(const Field &f) const;
    bool shown(const Field &f, const QList<Field> &all) const;
};

// The patterns that tell a question, a correction and a skip phrase apart.
bool asksQuestion(const QString &text);
bool asksCorrection(const QString &text);
bool noAnswer(const QString &text);

// The question bubble of a field (time left for the caller to stamp).
Msg question(const Field &f, bool again, const QString &lang);

} // namespace quel::assistant
