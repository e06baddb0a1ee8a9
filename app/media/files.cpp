/*
 * Handles the files that travel with messages: reads their name and size from the message body,
 * turns names into ones a file system accepts, checks what may be sent, and moves bytes to and
 * from disk. A download fetches the bytes from the store, takes the name from the message and
 * passes both to the save step, which cleans the name, asks for a place and writes there. Reading
 * and writing of whole files run on worker threads, and the coroutines check their page item again
 * after each wait before showing anything.
 */
#include "media/files.h"

#include "core/private_dir.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/file_dialogs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

#include <qcoro/qcorofuture.h>

// Resources live in a static library: the linker keeps them only when named.

namespace quel {

namespace {

QJsonObject fileMapOf(const Msg &m) {
    // A missing body or an "f" that is no object gives an empty map, so the callers' lookups find
    // nothing and fall back to their defaults.
    if (!m.body) return {};
    const QJsonValue f = m.body->value(QLatin1String("f"));
    return f.isObject() ? f.toObject() : QJsonObject();
}

constexpr qsizetype kMaxNameBytes = 200;

// The UTF-8 length of a code point starting at `i` (a lone surrogate becomes
// U+FFFD, three bytes), and how many UTF-16 units it takes.
std::pair<qsizetype, qsizetype> utf8Step(QStringView s, qsizetype i) {
    // Examples: "a" gives {1, 1}, "é" {2, 1}, "€" {3, 1}, and an emoji stored as a surrogate pair
    // {4, 2}.
    const char16_t u = s.at(i).unicode();
    if (u < 0x80) return {1, 1};
    if (u < 0x800) return {2, 1};
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) return {4, 2};
    return {3, 1};
}

qsizetype utf8Length(QStringView s) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.size();) {
        const auto [b, units] = utf8Step(s, i);
        bytes += b;
        i += units;
    }
    return bytes;
}

// The longest start of `s` that takes at most `max` bytes in UTF-8, cut between
// code points.
QString utf8Prefix(QStringView s, qsizetype max) {
    qsizetype bytes = 0, i = 0;
    while (i < s.size()) {
        const auto [b, units] = utf8Step(s, i);
        // Stops before the code point that would pass the limit: with max 4, "aéé" yields "aé", 3
        // bytes, as the second "é" would make 5.
        if (bytes + b > max) break;
        bytes += b;
        i += units;
    }
    return s.left(i).toString();
}

} // namespace

QString sizeText(qint64 n) {
    // Megabytes keep one decimal and kilobytes are rounded: 1572864 gives "1.5 MB", 1536 gives "2
    // KB", and 1048575, one byte below the first limit, gives "1024 KB".
    if (n >= 1048576) return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    return QString::number(std::llround(double(n) / 1024.0)) + QStringLiteral(" KB");
}

QString endingOf(const QString &name) {
    // Only one to five ASCII letters or digits after the last point count: "a.tar.GZ" gives "gz",
    // while "notes.backup" gives an empty string.
    static const QRegularExpression ending(QStringLiteral("\\.([A-Za-z0-9]{1,5})$"));
    const QRegularExpressionMatch m = ending.match(name);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

FileLook fileLook(const QString &name) {
    const QString e = endingOf(name);
    auto is = [&e](std::initializer_list<const char *> list) {
        for (const char *x : list)
            if (e == QLatin1String(x)) return true;
        return false;
    };
    if (is({"pdf"})) return {QColor::fromRgba(0xFFDC2626), QStringLiteral("pdf")};
    if (is({"doc", "docx", "txt"})) return {QColor::fromRgba(0xFF2563EB), QStringLiteral("doc")};
    if (is({"xls", "xlsx", "csv"})) return {QColor::fromRgba(0xFF16A34A), QStringLiteral("table")};
    if (is({"ppt", "pptx"})) return {QColor::fromRgba(0xFFEA580C), QStringLiteral("slides")};
    if (is({"zip", "rar", "7z"})) return {QColor::fromRgba(0xFF7C3AED), QStringLiteral("zip")};
    if (is({"apk"})) return {QColor::fromRgba(0xFF059669), QStringLiteral("android")};
    if (is({"mp4"})) return {QColor::fromRgba(0xFF0F172A), QStringLiteral("film")};
    return {QColor::fromRgba(0xFF475569), QStringLiteral("file")};
}

qint64 fileSizeOf(const Msg &m) {
    const QJsonValue s = fileMapOf(m).value(QLatin1String("s"));
    // The size is whatever the message claims, so a value that is not a number, not finite or not
    // positive becomes 0.
    if (!s.isDouble()) return 0;
    const double d = s.toDouble();
    if (!std::isfinite(d) || d <= 0) return 0;
    // Converting a double beyond the range of qint64 is undefined, so the value is capped a little
    // before that limit, near 9.22e18.
    if (d >= 9.0e18) return std::numeric_limits<qint64>::max();
    return qint64(d);
}

QString fileNameOf(const Msg &m) {
    const QJsonValue n = fileMapOf(m).value(QLatin1String("n"));
    QString name;
    // The name may arrive as another JSON type: a number 5 becomes "5" and a boolean its word.
    // Anything else leaves it empty and ends in the default for the message's kind.
    if (n.isString()) name = n.toString();
    else if (n.isDouble()) name = QJsonValue(n).toVariant().toString();
    else if (n.isBool()) name = n.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    name = name.trimmed();
    if (!name.isEmpty()) return name;
    if (m.kind == QLatin1String("video")) return QStringLiteral("video.mp4");
    if (m.kind == QLatin1String("photo")) return QStringLiteral("photo.jpg");
    return QStringLiteral("file");
}

QString safeFileName(const QString &name) {
    // Written in place: a peer's name may be very long.
    QString out(name.size(), Qt::Uninitialized);
    QChar *w = out.data();
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Control characters are dropped, while separators and characters Windows refuses become
        // "_". So "../a:b.txt" first turns into ".._a_b.txt" and, once the leading points go, into
        // "_a_b.txt".
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) continue;
        if (u == '/' || u == '\\' || u == ':' || u == '*' || u == '?' || u == '"' || u == '<' || u == '>' ||
            u == '|')
            *w++ = QLatin1Char('_');
        else
            *w++ = c;
    }
    out.truncate(w - out.constData());
    out = std::move(out).trimmed();
    qsizetype dots = 0;
    while (dots < out.size() && out.at(dots) == QLatin1Char('.')) ++dots;
    out.remove(0, dots);
    // Windows keeps neither trailing points nor blanks.
    const auto chopTrailing = [](QString &s) {
        while (s.endsWith(QLatin1Char('.')) || s.endsWith(QLatin1Char(' '))) s.chop(1);
    };
    chopTrailing(out);
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Windows reserves these names with or without an ending, so "con.txt" becomes "_con.txt". The
    // test follows the trimming because "con." only becomes "con" there.
    if (device.match(out).hasMatch()) out.prepend(QLatin1Char('_'));
    // File systems take 255 bytes of a name: cut once, keeping the ending.
    if (utf8Length(out) > kMaxNameBytes) {
        const QString e = endingOf(out);
        const QString ending = e.isEmpty() ? QString() : out.right(e.size() + 1);
        // An ending is plain ASCII, so its length in characters is also its length in bytes. For
        // 300 "é" and ".pdf", 604 bytes, 196 remain for the base: 98 "é" plus the ending make
        // exactly 200.
        out = utf8Prefix(QStringView(out).chopped(ending.size()), kMaxNameBytes - ending.size()) + ending;
        // Without an ending the cut may land right after a point or blank, which must not end the
        // name.
        if (ending.isEmpty()) chopTrailing(out);
    }
    return out.isEmpty() ? QStringLiteral("file") : out;
}

// Expects the ending in lower case and without its point, as endingOf gives it. An empty result
// also serves documentProblem as the sign of a kind that can't be sent.
QString documentMime(const QString &e) {
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("rar"), QStringLiteral("application/vnd.rar")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
        {QStringLiteral("apk"), QStringLiteral("application/vnd.android.package-archive")},
    };
    for (const auto &row : table)
        if (row.first == e) return row.second;
    return {};
}

// No value means the document may be sent. The kind is tested before the size, so a file wrong in
// both is refused for its kind; a size of exactly kMaxSendBytes passes.
std::optional<QString> documentProblem(const QString &name, qint64 size) {
    if (documentMime(endingOf(name)).isEmpty()) return kDocumentKindRefused;
    if (size > kMaxSendBytes) return kDocumentTooLarge;
    return std::nullopt;
}

std::optional<QString> videoProblem(const QString &path, qint64 size) {
    // Only the name is judged here, in any letter case; the contents are not looked at.
    if (!path.toLower().endsWith(QLatin1String(".mp4"))) return kVideoNotMp4;
    if (size > kMaxSendBytes) return kVideoTooLarge;
    return std::nullopt;
}

QString videoSendName(const QString &fileName) {
    static const QRegularExpression ending(QStringLiteral("\\.\\w+$"), QRegularExpression::UseUnicodePropertiesOption);
    QString base = fileName;
    // Only the last ending goes: "clip.MOV" becomes "clip.mp4", and ".mov", left with nothing,
    // becomes "video.mp4".
    base.remove(ending);
    if (base.isEmpty()) base = QStringLiteral("video");
    return base + QStringLiteral(".mp4");
}

QString videoTempPath(const QString &messageId) {
    const QString dir = privateMediaDir();
    if (dir.isEmpty()) return {};
    // Hashing gives a name of fixed length with only hex digits, whatever the id contains, and the
    // same id leads to the same path each time.
    const QByteArray hash = QCryptographicHash::hash(messageId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return dir + QStringLiteral("/quelmo_") + QString::fromLatin1(hash) + QStringLiteral(".mp4");
}

bool writeWhole(const QString &path, const QByteArray &bytes) {
    if (path.isEmpty()) return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

QCoro::Task<FileRead> readWholeAway(QString path, qint64 most) {
    QFuture<FileRead> reading = QtConcurrent::run([path, most] {
        FileRead out;
        QFile file(path);
        // A missing file reports size 0, passes this test and fails at the opening, so it returns
        // with neither ok nor tooLarge set.
        if (file.size() > most) {
            out.tooLarge = true;
            return out;
        }
        if (!file.open(QIODevice::ReadOnly)) return out;
        // One byte past the limit at most: a file that grew is refused without reading it all.
        out.bytes = file.read(most + 1);
        if (file.error() != QFileDevice::NoError) {
            out.bytes.clear();
            return out;
        }
        if (out.bytes.size() > most) {
            out.bytes.clear();
            out.tooLarge = true;
            return out;
        }
        out.ok = true;
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<bool> writeWholeAway(QString path, QByteArray bytes) {
    QFuture<bool> writing = QtConcurrent::run([path, bytes] { return writeWhole(path, bytes); });
    co_return co_await writing;
}

QCoro::Task<void> saveBytes(QPointer<QQuickItem> context, QByteArray bytes, QString name) {
    const QString suggested = safeFileName(name);
    const QString title = QStringLiteral("Save ") + suggested;
    const QString folder = saveFolder();
    auto asking = chooseWhereToSave(context, title, suggested, folder);
    const FileChoice choice = co_await std::move(asking);
    // The page may have closed while the dialog was open; without its window no notice can be
    // shown, and nothing is written.
    if (!context || !context->window()) co_return;
    if (choice.failed) {
        toast(context, kSaveFailed);
        co_return;
    }
    // An empty path without a failure means no place was chosen, so it ends without a notice.
    if (choice.path.isEmpty()) co_return;
    // Always written, and whole: a file of the same length may hold other bytes.
    const bool ok = co_await writeWholeAway(choice.path, bytes);
    if (!context || !context->window()) co_return;
    toast(context, ok ? QStringLiteral("Saved: ") + suggested : kSaveFailed);
}

QCoro::Task<void> downloadMsg(QPointer<QQuickItem> context, QPointer<QuelStore> store, Msg m) {
    if (!store) co_return;
    if (context && context->window()) toast(context, QStringLiteral("Downloading…"));
    std::optional<QByteArray> bytes;
    if (m.kind == QLatin1String("photo")) {
        auto shared = store->photoOf(m);
        bytes = co_await shared;
    } else {
        bytes = co_await store->fileOf(m);
    }
    // A page that closed during the fetch drops the bytes, since both the notice and the save
    // dialog need its window.
    if (!context || !context->window()) co_return;
    if (!bytes) {
        toast(context, kFileGone);
        co_return;
    }
    co_await saveBytes(context, *bytes, fileNameOf(m));
}

} // namespace quel
