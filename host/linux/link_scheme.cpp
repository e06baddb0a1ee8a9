#include "host/linux/link_scheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace quel {
namespace {

// The path as one argument of Exec, quoted only when it holds a reserved
// character: xdg-open's generic mode splits Exec on blanks and keeps quotes as
// part of the name. Inside quotes ", `, $ and \ take a backslash; % is always
// doubled; then the value's own escaping doubles every backslash.
QByteArray quotedExecArgument(const QString &path) {
    static const QByteArray reserved(" \t\n\"'\\><~|&;$*?#()`");
    const QByteArray bytes = path.toUtf8();
    const bool quote = std::any_of(bytes.begin(), bytes.end(), [](char c) { return reserved.contains(c); });
    QByteArray out = quote ? "\"" : "";
    for (const char c : bytes) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    if (quote) out += '"';
    return out.replace("\\", "\\\\");
}

bool writeIfChanged(const QString &path, const QByteArray &text) {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return true;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text);
    return file.commit();
}

void warn(const QString &path) {
    std::fprintf(stderr, "quelmo: the corvante link scheme could not be registered in %s\n", qPrintable(path));
}

} // namespace

std::optional<QByteArray> desktopEntryText(const QString &programPath) {
    if (programPath.isEmpty()) return std::nullopt;
    for (const QChar c : programPath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    QByteArray text = "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Quelmo\n";
    text += "Exec=" + quotedExecArgument(programPath) + " %u\n";
    text += "MimeType=" + QByteArray(kSchemeMimeType) + ";\n";
    text += "NoDisplay=true\n"
            "Terminal=false\n";
    return text;
}

QByteArray withDefaultHandler(const QByteArray &current) {
    const QByteArray group = "[Default Applications]";
    const QByteArray line = QByteArray(kSchemeMimeType) + '=' + kDesktopFileName;
    QList<QByteArray> lines = current.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the final newline
    // The group may stand more than once; readers merge them, so the key is ours
    // wherever it stands, and goes into the first group when it stands nowhere.
    int groupAt = -1;
    int groupEnd = -1;
    bool inGroup = false;
    bool present = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines.at(i).trimmed();
        if (t.startsWith('[')) {
            if (inGroup && groupEnd < 0) groupEnd = i;
            inGroup = t == group;
            if (inGroup && groupAt < 0) groupAt = i;
            continue;
        }
        if (!inGroup) continue;
        const int eq = t.indexOf('=');
        if (eq > 0 && t.left(eq).trimmed() == kSchemeMimeType) {
            lines[i] = line;
            present = true;
        }
    }
    if (groupAt >= 0) {
        if (!present) {
            int at = groupEnd >= 0 ? groupEnd : int(lines.size());
            while (at > groupAt + 1 && lines.at(at - 1).trimmed().isEmpty()) --at; // before blank lines
            lines.insert(at, line);
        }
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QByteArray();
        lines << group << line;
    }
    return lines.join('\n') + '\n';
}

void registerLinkScheme(const QString &programPath) {
    const std::optional<QByteArray> entry = desktopEntryText(programPath);
    if (!entry) return;
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (applications.isEmpty() || config.isEmpty()) return;
    const QString desktopFile = applications + QLatin1Char('/') + QLatin1String(kDesktopFileName);
    if (!writeIfChanged(desktopFile, *entry)) {
        warn(desktopFile);
        return;
    }
    const QString mimeapps = config + QStringLiteral("/mimeapps.list");
    QByteArray current;
    QFile file(mimeapps);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable list is never replaced by one that would lose its lines.
            warn(mimeapps);
            return;
        }
        current = file.readAll();
    }
    if (!writeIfChanged(mimeapps, withDefaultHandler(current))) warn(mimeapps);
}

} // namespace quel
