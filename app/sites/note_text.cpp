#include "sites/note_text.h"

#include <array>

namespace quel {

namespace {

bool isAsciiWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') || (u >= u'0' && u <= u'9');
}

char16_t asciiLower(char16_t u) { return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u; }

// Whether `text` holds the ASCII word `lower` at `at`, letters matched without
// case (only ASCII letters fold: "ſ" is not "s" and "K" is not "k").
bool wordAt(const QString &text, qsizetype at, QLatin1StringView lower) {
    if (at < 0 || at + lower.size() > text.size()) return false;
    for (qsizetype i = 0; i < lower.size(); ++i)
        if (asciiLower(text.at(at + i).unicode()) != char16_t(lower.at(i).unicode())) return false;
    return true;
}

// An image ending anywhere in the text: ".jpg", ".jpeg", ".png", ".webp", ".gif" or
// ".heic", not followed by a word character.
bool hasImageEnding(QStringView text) {
    static const std::array<QLatin1StringView, 6> endings{
        QLatin1StringView("jpeg"), QLatin1StringView("jpg"), QLatin1StringView("png"),
        QLatin1StringView("webp"), QLatin1StringView("gif"), QLatin1StringView("heic")};
    const QString s = text.toString();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != u'.') continue;
        for (const QLatin1StringView e : endings) {
            const qsizetype end = i + 1 + e.size();
            if (wordAt(s, i + 1, e) && (end == s.size() || !isAsciiWord(s.at(end)))) return true;
        }
    }
    return false;
}

// The file endings a note's web address may name.
bool isFileEnding(QStringView ext) {
    static const std::array<QLatin1StringView, 21> endings{
        QLatin1StringView("pdf"), QLatin1StringView("jpg"), QLatin1StringView("jpeg"), QLatin1StringView("png"),
        QLatin1StringView("webp"), QLatin1StringView("gif"), QLatin1StringView("heic"), QLatin1StringView("doc"),
        QLatin1StringView("docx"), QLatin1StringView("xls"), QLatin1StringView("xlsx"), QLatin1StringView("csv"),
        QLatin1StringView("ppt"), QLatin1StringView("pptx"), QLatin1StringView("zip"), QLatin1StringView("txt"),
        QLatin1StringView("mp4"), QLatin1StringView("mp3"), QLatin1StringView("m4a"), QLatin1StringView("ogg"),
        QLatin1StringView("wav")};
    const QString s = ext.toString();
    for (const QLatin1StringView e : endings)
        if (s.size() == e.size() && wordAt(s, 0, e)) return true;
    return false;
}

// The file name that ends a web address: the last path segment when it is a name
// with one of the file endings, optionally followed by a query or fragment that
// runs to the end. Looked for from the first "/" on, the first that fits wins.
std::optional<QString> fileAtEnd(const QString &address) {
    for (qsizetype p = 0; p < address.size(); ++p) {
        if (address.at(p) != u'/') continue;
        qsizetype q = p + 1;
        while (q < address.size()) {
            const QChar c = address.at(q);
            if (c == u'/' || c == u'?' || c == u'#' || isJsSpace(c)) break;
            ++q;
        }
        if (q < address.size() && address.at(q) != u'?' && address.at(q) != u'#') continue;
        if (q < address.size()) {
            // A query or fragment: to the end without white space.
            bool rest = true;
            for (qsizetype i = q + 1; i < address.size() && rest; ++i) rest = !isJsSpace(address.at(i));
            if (!rest) continue;
        }
        const QStringView name = QStringView(address).mid(p + 1, q - p - 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        // A name before the dot, and the dot's ending one of the list. With several
        // dots only the last can end the name (no ending holds a dot).
        if (dot < 1 || !isFileEnding(name.mid(dot + 1))) continue;
        return name.toString();
    }
    return std::nullopt;
}

// One code point from UTF-8 bytes at `i`, or nothing when they are not a valid
// encoding of one (overlong forms, surrogates and values past U+10FFFF refused).
std::optional<char32_t> utf8At(const QByteArray &b, qsizetype &i) {
    const uchar lead = uchar(b.at(i));
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int n = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        n = 1;
        cp = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 2;
        cp = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 3;
        cp = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + n >= b.size()) return std::nullopt;
    for (int k = 1; k <= n; ++k) {
        const uchar c = uchar(b.at(i + k));
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n + 1;
    return cp;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// A sender, a colon and a blank at the start of a body: one to forty UTF-16 units
// without white space or colon. The position after ": ", or -1.
qsizetype afterSender(const QString &body) {
    qsizetype n = 0;
    while (n < body.size() && body.at(n) != u':' && !isJsSpace(body.at(n))) ++n;
    if (n < 1 || n > 40 || n + 1 >= body.size() || body.at(n) != u':' || body.at(n + 1) != u' ') return -1;
    return n + 2;
}

// Step 1: a server path at the start or after white space becomes "photo" or "file".
QString serverPathsOut(const QString &text) {
    static const QLatin1StringView api("/api/");
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype k = 0;
    while (k < text.size()) {
        qsizetype pathAt = -1;
        if (k == 0 && text.startsWith(api)) pathAt = 0;
        else if (isJsSpace(text.at(k)) && QStringView(text).mid(k + 1).startsWith(api)) pathAt = k + 1;
        qsizetype end = pathAt < 0 ? -1 : pathAt + api.size();
        if (end >= 0) {
            const qsizetype from = end;
            while (end < text.size() && !isJsSpace(text.at(end))) ++end;
            if (end == from) end = -1; // "/api/" needs at least one character after it
        }
        if (end < 0) {
            ++k;
            continue;
        }
        out += QStringView(text).mid(copied, pathAt - copied); // keeps the white space before it
        out += hasImageEnding(QStringView(text).mid(k, end - k)) ? QStringLiteral("photo") : QStringLiteral("file");
        copied = k = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Step 2: a web address becomes the file name it ends with, decoded, else "link".
QString webAddressesOut(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype k = 0;
    while (k < text.size()) {
        qsizetype end = -1;
        if (wordAt(text, k, QLatin1StringView("http"))) {
            qsizetype j = k + 4;
            if (j < text.size() && asciiLower(text.at(j).unicode()) == u's' && QStringView(text).mid(j + 1).startsWith(u"://"))
                ++j;
            if (QStringView(text).mid(j).startsWith(u"://")) {
                j += 3;
                const qsizetype from = j;
                while (j < text.size() && !isJsSpace(text.at(j))) ++j;
                if (j > from) end = j;
            }
        }
        if (end < 0) {
            ++k;
            continue;
        }
        out += QStringView(text).mid(copied, k - copied);
        const QString address = text.mid(k, end - k);
        if (const auto name = fileAtEnd(address)) out += decodePercent(*name).value_or(*name);
        else out += QStringLiteral("link");
        copied = k = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Step 3: the service's stored-file prefix (sixteen or more hexadecimal digits
// after a word boundary, then "-" or "_") goes.
QString storedPrefixesOut(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype k = 0;
    while (k < text.size()) {
        const bool boundary = k == 0 || !isAsciiWord(text.at(k - 1));
        qsizetype run = 0;
        if (boundary)
            while (k + run < text.size() && isHex(text.at(k + run))) ++run;
        if (run >= 16 && k + run < text.size() && (text.at(k + run) == u'-' || text.at(k + run) == u'_')) {
            out += QStringView(text).mid(copied, k - copied);
            copied = k = k + run + 1;
            continue;
        }
        ++k;
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

bool isJsSpace(QChar c) {
    switch (c.unicode()) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0020: case 0x00A0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

QString jsTrim(const QString &text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isJsSpace(text.at(from))) ++from;
    while (to > from && isJsSpace(text.at(to - 1))) --to;
    return text.mid(from, to - from);
}

std::optional<QString> decodePercent(const QString &text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'%') {
            out += text.at(i++);
            continue;
        }
        // A run of escapes is one byte sequence; it must hold whole characters.
        QByteArray bytes;
        while (i < text.size() && text.at(i) == u'%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text.at(i + 1));
            const int lo = hexValue(text.at(i + 2));
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes += char(hi * 16 + lo);
            i += 3;
        }
        qsizetype b = 0;
        while (b < bytes.size()) {
            const auto cp = utf8At(bytes, b);
            if (!cp) return std::nullopt;
            // Appended by hand: a conversion from UTF-32 would drop a leading U+FEFF.
            if (QChar::requiresSurrogates(*cp)) {
                out += QChar(QChar::highSurrogate(*cp));
                out += QChar(QChar::lowSurrogate(*cp));
            } else {
                out += QChar(char16_t(*cp));
            }
        }
    }
    return out;
}

QString noteSign(const QString &title, const QString &body) {
    const QString t = title.toLower();
    const QString all = (title + QLatin1Char(' ') + body).toLower();
    const auto has = [&all](std::initializer_list<const char16_t *> words) {
        for (const char16_t *w : words)
            if (all.contains(QStringView(w))) return true;
        return false;
    };
    if (t.startsWith(u"voice message")) return QStringLiteral("🎤");
    if (t.startsWith(u"message from") || t.startsWith(u"new message")) return QStringLiteral("💬");
    const qsizetype said = afterSender(body);
    if (said >= 0 && QStringView(body).mid(said).startsWith(u"🎤")) return QStringLiteral("🎤");
    if (said >= 0 && (QStringView(body).mid(said).startsWith(u"“") || QStringView(body).mid(said).startsWith(u"sent a message")))
        return QStringLiteral("💬");
    if (has({u"file", u"scan", u"pdf", u"document"})) return QStringLiteral("📄");
    if (has({u"payment", u"paid", u"refund", u"₹", u"upi"})) return QStringLiteral("💰");
    if (has({u"lead"})) return QStringLiteral("🎯");
    if (has({u"rar uri", u"due"})) return QStringLiteral("📒");
    if (has({u"request", u"order", u"job", u"work", u"deal"})) return QStringLiteral("📦");
    if (has({u"service"})) return QStringLiteral("🛠️");
    if (has({u"crm", u"team"})) return QStringLiteral("👥");
    if (has({u"google drive"})) return QStringLiteral("☁️");
    return QStringLiteral("🔔");
}

QString tidyNote(const QString &text) {
    return jsTrim(storedPrefixesOut(webAddressesOut(serverPathsOut(text))));
}

} // namespace quel
