#pragma once
// Drives the file dialog the way a user does: Qt's own dialog, which is the one
// shown when the desktop offers none (offscreen, Xvfb without a desktop). Files
// are chosen by clicking their rows, folders entered by double-clicking, names
// typed into the name field, and the dialog is closed with its buttons or Escape.
#include "ui/screen_support.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

namespace quel::screens {

// The open dialog's panel, or null when none is shown.
inline QQuickItem *fileDialogShown(QQuickWindow *w) {
    QQuickItem *list = shownIn(w->contentItem(), QStringLiteral("fileDialogListView"));
    if (!list) return nullptr;
    // The panel is the pop-up that holds the list.
    QQuickItem *panel = list;
    while (panel->parentItem() && !panel->parentItem()->inherits("QQuickOverlay")) panel = panel->parentItem();
    return panel->property("opacity").toReal() > 0.99 ? panel : nullptr;
}

inline bool waitFileDialog(QQuickWindow *w, int ms = 10000) {
    return QTest::qWaitFor([w] { return fileDialogShown(w) != nullptr; }, ms);
}

// The rows the list shows now. The dialog lists its folder more than once while
// it opens (everything, then by its filter, then endings in any case), and the
// list moves its rows only when it is laid out: laying it out first means no row
// is read, or clicked, where it no longer is.
inline QList<QQuickItem *> fileDialogRows(QQuickWindow *w) {
    QList<QQuickItem *> rows;
    QQuickItem *list = shownIn(w->contentItem(), QStringLiteral("fileDialogListView"));
    if (!list) return rows;
    list->ensurePolished();
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName().startsWith(QLatin1String("fileDialogDelegate")) && child->isVisible())
                rows << child;
            else
                walk(child);
        }
    };
    walk(list);
    return rows;
}

// The names the dialog lists, in its order.
inline QStringList fileDialogNames(QQuickWindow *w) {
    QList<QQuickItem *> rows = fileDialogRows(w);
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList names;
    for (QQuickItem *r : rows) names << r->property("fileName").toString();
    return names;
}

// The row of this name as laid out now, when it lies inside the list; null otherwise.
inline QQuickItem *fileDialogRowNow(QQuickWindow *w, const QString &name) {
    QQuickItem *list = shownIn(w->contentItem(), QStringLiteral("fileDialogListView"));
    for (QQuickItem *r : fileDialogRows(w)) {
        if (r->property("fileName").toString() != name) continue;
        const QPointF centre = list->mapFromScene(QPointF(centreOf(r)));
        if (centre.y() >= 0 && centre.y() < list->height()) return r;
    }
    return nullptr;
}

inline QQuickItem *fileDialogRow(QQuickWindow *w, const QString &name) {
    QQuickItem *row = nullptr;
    QTest::qWaitFor([&] { return (row = fileDialogRowNow(w, name)) != nullptr; }, 15000);
    return row;
}

// Qt's dialog behind the shown panel, which holds what is selected and where it is.
inline QObject *fileDialogObject(QQuickWindow *w) {
    QQuickItem *panel = fileDialogShown(w);
    return panel ? panel->parent() : nullptr;
}

// The name of the file the dialog has selected ("" when none).
inline QString fileDialogSelected(QQuickWindow *w) {
    QObject *dialog = fileDialogObject(w);
    return dialog ? dialog->property("selectedFile").toUrl().fileName() : QString();
}

// The name of the folder the dialog shows.
inline QString fileDialogFolder(QQuickWindow *w) {
    QObject *dialog = fileDialogObject(w);
    return dialog ? dialog->property("currentFolder").toUrl().fileName() : QString();
}

// The dialog's button with this text ("Open", "Save", "Cancel").
inline QQuickItem *fileDialogButton(QQuickWindow *w, const QString &text) {
    QQuickItem *panel = fileDialogShown(w);
    if (!panel) return nullptr;
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
        for (QQuickItem *child : item->childItems()) {
            if (child->inherits("QQuickAbstractButton") && child->isVisible() && child->property("text").toString() == text)
                return child;
            if (QQuickItem *f = walk(child)) return f;
        }
        return nullptr;
    };
    return walk(panel);
}

inline QQuickItem *fileDialogNameField(QQuickWindow *w) {
    QQuickItem *panel = fileDialogShown(w);
    return panel ? shownIn(panel, QStringLiteral("fileNameTextField")) : nullptr;
}

// Clicks the file's row, then the accept button. A click is judged by what the
// dialog selected: one that missed (the list moved under it) is made again, and
// the button is clicked only while the dialog holds this file, with nothing run
// in between that could move the list.
inline bool pickInFileDialog(QQuickWindow *w, const QString &name, const QString &accept = QStringLiteral("Open")) {
    if (!waitFileDialog(w)) return false;
    QQuickItem *button = nullptr;
    const bool chosen = QTest::qWaitFor([&] {
        settle(w);
        if (fileDialogSelected(w) != name) {
            if (QQuickItem *row = fileDialogRowNow(w, name))
                QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centreOf(row));
            return false;
        }
        button = fileDialogButton(w, accept);
        return button && button->isEnabled();
    }, 15000);
    if (!chosen) return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centreOf(button));
    return QTest::qWaitFor([w] { return !fileDialogShown(w); }, 5000);
}

// Double-clicks a folder's row, until the dialog shows that folder.
inline bool enterFolderInFileDialog(QQuickWindow *w, const QString &name) {
    if (!waitFileDialog(w)) return false;
    return QTest::qWaitFor([&] {
        if (fileDialogFolder(w) == name) return true;
        settle(w);
        if (QQuickItem *row = fileDialogRowNow(w, name))
            QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, centreOf(row));
        return false;
    }, 15000);
}

// Types a name (when given) into the name field and clicks "Save", once the
// dialog holds the name the field shows.
inline bool saveInFileDialog(QQuickWindow *w, const QString &typed = {}) {
    if (!waitFileDialog(w)) return false;
    if (!typed.isEmpty()) typeInto(w, fileDialogNameField(w), typed);
    QQuickItem *button = nullptr;
    const bool ready = QTest::qWaitFor([&] {
        settle(w);
        QQuickItem *field = fileDialogNameField(w);
        if (!field || fileDialogSelected(w) != field->property("text").toString()) return false;
        button = fileDialogButton(w, QStringLiteral("Save"));
        return button && button->isEnabled();
    }, 5000);
    if (!ready) return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, centreOf(button));
    return QTest::qWaitFor([w] { return !fileDialogShown(w); }, 5000);
}

// Ctrl+L, then the file's whole path and Enter: how a user opens a file that the
// dialog's filter does not list.
inline bool typePathInFileDialog(QQuickWindow *w, const QString &path) {
    if (!waitFileDialog(w)) return false;
    // Shortcuts reach only the active window (without a window manager nothing makes it so).
    w->requestActivate();
    if (!QTest::qWaitForWindowActive(w)) return false;
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    typeText(w, path);
    pressEnter(w);
    return QTest::qWaitFor([w] { return !fileDialogShown(w); }, 5000);
}

inline bool escapeFileDialog(QQuickWindow *w) {
    if (!waitFileDialog(w)) return false;
    QTest::keyClick(w, Qt::Key_Escape);
    return QTest::qWaitFor([w] { return !fileDialogShown(w); }, 5000);
}

// The engine's import paths with the system's QML folder replaced by a copy (of
// links, made in `into`) that lacks one module, as on a machine without it.
// Empty when the copy could not be made. Use it before any page of the process
// has loaded that module: a loaded module stays known to the process.
inline QStringList importPathsWithout(QQmlEngine *engine, const QString &into, const QString &leftOut) {
    const QString system = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    std::function<bool(const QString &, const QString &)> mirror = [&](const QString &from, const QString &to) {
        if (!QDir().mkpath(to)) return false;
        for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString rel = QDir(system).relativeFilePath(entry.absoluteFilePath());
            if (rel == leftOut) continue;
            const QString target = to + QLatin1Char('/') + entry.fileName();
            if (leftOut.startsWith(rel + QLatin1Char('/'))) {
                if (!mirror(entry.absoluteFilePath(), target)) return false;
            } else if (!QFile::link(entry.absoluteFilePath(), target)) {
                return false;
            }
        }
        return true;
    };
    if (!mirror(system, into)) return {};
    QStringList paths;
    for (const QString &p : engine->importPathList()) paths << (p == system ? into : p);
    return paths;
}

// The title the open dialog shows.
inline QString fileDialogTitle(QQuickWindow *w) {
    QQuickItem *panel = fileDialogShown(w);
    return panel ? textOf(shownIn(panel, QStringLiteral("dialogTitleBarLabel"))) : QString();
}

} // namespace quel::screens
