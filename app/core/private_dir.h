#pragma once
// The app's private folder for media in the clear (opened voice clips, a
// recording under way, a video being played): readable by the user alone, each
// file deleted when done, and whatever a crash left behind deleted at the next
// start.
#include <QString>

namespace quel {

// The folder, made (mode 0700) when missing; "" when no private folder can be had.
QString privateMediaDir();
// Tests point it elsewhere; "" goes back to the default.
void setPrivateMediaDir(const QString &path);
// Deletes every file in the folder (at start, before anything uses it).
void clearPrivateMediaDir();

} // namespace quel
