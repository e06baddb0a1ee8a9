#include "feed/picture_pick.h"

#include "facilities/portal_files.h"
#include "ui/file_dialogs.h"

#include <QCoreApplication>
#include <QPointer>

namespace quel::feed {

namespace {

QCoro::Task<PortalPick> askPortal(QString title, bool multiple)
{
    // One chooser for the whole run, on the session bus.
    static QPointer<PortalFiles> portal;
    if (!portal) portal = new PortalFiles(QDBusConnection::sessionBus(), QCoreApplication::instance());
    QStringList patterns;
    for (const QString &e : kPictureFileEndings) patterns.append(QStringLiteral("*.") + e);
    PortalPick pick = co_await portal->open(title, QStringLiteral("Pictures"), patterns, multiple);
    co_return pick;
}

} // namespace

PortalPicker &portalPicker()
{
    static PortalPicker picker = askPortal;
    return picker;
}

QCoro::Task<PicturePick> pickPictures(QPointer<QQuickItem> context, QString title, bool multiple)
{
    // The desktop's chooser first, where a portal offers one: it picks several at once.
    if (portalPicker()) {
        const PortalPick asked = co_await portalPicker()(title, multiple);
        if (!asked.failed) co_return PicturePick{asked.paths, false};
    }
    // Else Qt's dialog, one picture at a time.
    const QString filter = nameFilter(QStringLiteral("Pictures"), kPictureFileEndings);
    auto asking = chooseFileToOpen(context, title, filter, picturesFolder());
    const FileChoice choice = co_await std::move(asking);
    PicturePick pick;
    pick.failed = choice.failed;
    if (!choice.path.isEmpty()) pick.paths.append(choice.path);
    co_return pick;
}

} // namespace quel::feed
