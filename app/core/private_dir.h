#pragma once
// The app's private folder for media in the clear (opened voice clips, a
// recording under way, a video being played): readable by the user alone, each
// file deleted when done, and whatever a crash left behind deleted at the next
// start.
#include <QByteArray>
#include <QString>

namespace quel {

// The folder, made (mode 0700) when missing; "" when no private folder can be had.
QString privateMediaDir();
// Tests point it elsewhere; "" goes back to the default.
void setPrivateMediaDir(const QString &path);
// Deletes every file in the folder (at start, before anything uses it).
void clearPrivateMediaDir();

// Writes the file whole or not at all, readable by the user alone (0600), as
// every file in the folder is. False when it could not be written.
bool writePrivateFile(const QString &path, const QByteArray &bytes);
// Makes an empty file (emptying one that is there) readable by the user alone,
// for a writer (a recording) that opens it by name and keeps its mode. False
// when it could not be made.
bool makePrivateFile(const QString &path);

} // namespace quel
