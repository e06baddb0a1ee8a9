// The note text rules on any text: the sign is always one of the table's, the
// tidied text never starts or ends with white space, and a percent-encoded text
// always decodes back to itself.
#include "sites/note_text.h"

#include <QSet>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

using namespace quel;

namespace {

void check(const QString &text) {
    static const QSet<QString> signs{QStringLiteral("🎤"), QStringLiteral("💬"), QStringLiteral("📄"), QStringLiteral("💰"),
                                     QStringLiteral("🎯"), QStringLiteral("📒"), QStringLiteral("📦"), QStringLiteral("🛠️"),
                                     QStringLiteral("👥"), QStringLiteral("☁️"), QStringLiteral("🔔")};
    const qsizetype half = text.size() / 2;
    if (!signs.contains(noteSign(text.left(half), text.mid(half)))) std::abort();
    const QString tidy = tidyNote(text);
    if (!tidy.isEmpty() && (isJsSpace(tidy.front()) || isJsSpace(tidy.back()))) std::abort();
    (void)decodePercent(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(raw);
    check(text);
    // The same bytes read as UTF-16, so that any code unit (lone surrogates too) is tried.
    check(QString(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2));
    // Whole characters, percent-encoded, come back as they were.
    const std::optional<QString> back = decodePercent(QString::fromLatin1(QUrl::toPercentEncoding(text)));
    if (!back || *back != text) std::abort();
    return 0;
}
