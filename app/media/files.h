#pragma once
// The small file operations that the file and video tiles, the scan dialog and
// the sending code share: size texts, endings and looks, a message's file name
// and size, what may be sent, and saving bytes where the user chooses.
#include "core/msg.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

// "0 B", "1 KB", "15.7 MB".
QString sizeText(qint64 bytes);
// The ending in small letters ("pdf" of "Report.PDF"), or "" when the name does
// not end in a point and one to five ASCII letters or digits.
QString endingOf(const QString &name);

struct FileLook {
    QColor color;
    QString sign; // pdf, doc, table, slides, zip, android, film, file
};
FileLook fileLook(const QString &name);

// The file map's size in bytes, 0 when it holds no number.
qint64 fileSizeOf(const Msg &m);
// The file's name, never empty.
QString fileNameOf(const Msg &m);

// A name a peer chose, made fit to suggest in a save dialog: no folders, no
// ":" or control characters, no leading dots, no device names; "file" when
// nothing is left.
QString safeFileName(const QString &name);

// Documents and videos up to this size may be sent.
inline constexpr qint64 kMaxSendBytes = 16777216;
// The MIME type sent for a document's ending; "" when that ending may not be sent.
QString documentMime(const QString &ending);
inline const QString kDocumentKindRefused = QStringLiteral(
    "This kind of file cannot be sent. PDF, Word, Excel, PowerPoint, text, ZIP, RAR, 7z and APK can.");
inline const QString kDocumentTooLarge = QStringLiteral("That file is too large. Files up to 16 MB can be sent.");
inline const QString kVideoNotMp4 = QStringLiteral("Choose an MP4 video.");
inline const QString kVideoTooLarge = QStringLiteral(
    "That video is too large even after making it smaller (up to 16 MB). Choose a shorter one.");
// Why a chosen document may not be sent, or none.
std::optional<QString> documentProblem(const QString &name, qint64 size);
// Why a chosen video may not be sent, or none.
std::optional<QString> videoProblem(const QString &path, qint64 size);
// The name a chosen video is sent under: its name without the ending, or
// "video", followed by ".mp4".
QString videoSendName(const QString &fileName);

// Where the video page writes a video to play it: the private media folder, named
// by a hash of the message id (never by the id itself); "" when there is no
// private folder.
QString videoTempPath(const QString &messageId);

// Writes the file whole or not at all: the old file stays until the new one is
// complete. False when it could not be written.
bool writeWhole(const QString &path, const QByteArray &bytes);

inline const QString kSaveFailed = QStringLiteral("It could not be saved. Please try again.");
inline const QString kFileGone = QStringLiteral("That file is not there any more.");

// A picked picture file larger than this is refused unread: no photo the
// pickers make needs more, and reading it would hold it all in memory.
inline constexpr qint64 kMaxPictureFileBytes = 52428800;
inline const QString kPictureTooBig = QStringLiteral("That photo is too big. Please choose another photo.");

// A file read whole, or why not.
struct FileRead {
    QByteArray bytes;
    bool ok = false;
    bool tooLarge = false; // above the limit: refused without reading it
};
// Reads a file on a worker, refusing one above `most` bytes before reading (and
// one that grows past it while being read).
QCoro::Task<FileRead> readWholeAway(QString path, qint64 most);
// writeWhole on a worker.
QCoro::Task<bool> writeWholeAway(QString path, QByteArray bytes);

// The save dialog and the write; notices on the page of `context`.
QCoro::Task<void> saveBytes(QPointer<QQuickItem> context, QByteArray bytes, QString name);
// Fetches and opens a message's photo or file through the store and offers to save it.
QCoro::Task<void> downloadMsg(QPointer<QQuickItem> context, QPointer<QuelStore> store, Msg m);

} // namespace quel
