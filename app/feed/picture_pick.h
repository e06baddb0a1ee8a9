#pragma once
// Choosing pictures from the user's files for the feed's editors: the desktop's
// file chooser through the desktop portal, which picks several at once; where no
// portal answers, Qt's file dialog, one picture at a time, starting in the
// Pictures folder. Both list picture files only.
#include "facilities/portal_files.h"

#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel::feed {

struct PicturePick {
    QStringList paths; // in the order chosen; empty when the user cancelled
    bool failed = false; // no dialog could be shown
};

inline const QStringList kPictureFileEndings{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                             QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")};

// How the portal is asked; the app's asks the session bus, tests a bus of their own.
using PortalPicker = std::function<QCoro::Task<PortalPick>(QString title, bool multiple)>;
PortalPicker &portalPicker();

QCoro::Task<PicturePick> pickPictures(QPointer<QQuickItem> context, QString title, bool multiple);

} // namespace quel::feed
