// The form assistant's readers and answers on any form and any answer: a form
// description is read into fields, and each field takes the answer through the
// whole reading (normalising, choosing an option, its own pattern). Nothing may
// crash, and what the readers give back keeps its shape.
#include "assistant/answers.h"
#include "assistant/form.h"
#include "assistant/readers.h"

#include "fuzz_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace quel;
using namespace quel::assistant;
using namespace quel::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// A form description (JSON), a NUL, the answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    static const QRegularExpression isoDate(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = raw.indexOf('\0');
    // Answers are said or typed: a few hundred characters at most.
    const QString answer = QString::fromUtf8(cut < 0 ? raw.left(300) : raw.mid(cut + 1, 300));
    const QDate today(2026, 3, 10);

    (void)spelled(answer);
    if (const auto t = parseTime(answer)) QUEL_FUZZ_CHECK(hhmm.match(*t).hasMatch());
    if (const auto d = parseDate(answer, today)) {
        QUEL_FUZZ_CHECK(isoDate.match(*d).hasMatch());
        QUEL_FUZZ_CHECK(QDate::fromString(*d, Qt::ISODate).isValid());
    }
    (void)hindiMail(answer);
    (void)titleCase(answer);

    if (cut < 0) return 0;
    const QJsonDocument form = QJsonDocument::fromJson(raw.left(cut));
    if (!form.isObject()) return 0;
    for (const Field &f : fieldsOf(form.object()).mid(0, 12)) {
        for (const char *lang : {"en", "hi"}) {
            const Reading r{QString::fromLatin1(lang), today};
            if (const auto a = apply(f, answer, r)) (void)shownOf(f, a->value, r.lang);
            (void)valid(f, answer);
            (void)wantsHi(f);
            (void)question(f, false, r.lang);
        }
    }
    return 0;
}
