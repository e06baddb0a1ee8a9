#pragma once
// The desktop's dialogs for choosing a file to open and a place to save one.
// Where the desktop offers none, Qt draws its own dialog inside our window; it
// is made to match endings in any case and to start with the suggested name.
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace quel {

// What a file dialog gave: the chosen file's path, none when the user cancelled,
// or `failed` when no dialog could be shown on this device.
struct FileChoice {
    QString path;
    bool failed = false;
};

// The filter line of a dialog: "Documents (*.pdf *.txt)" for ("Documents", {"pdf", "txt"}).
QString nameFilter(const QString &label, const QStringList &endings);
// Pickers start here: the user's Pictures folder when it exists, else home.
QString picturesFolder();
// The user's Documents folder when it exists, else home.
QString documentsFolder();
// Saving proposes this folder: Downloads when it exists, else home.
QString saveFolder();
// The local path of a dialog's answer: a file address, or a bare absolute path
// (what Qt's own dialog gives for a typed name); "" for anything else.
QString localPathOf(const QUrl &url);

// One file to open, showing files that match `filter` (a nameFilter line).
QCoro::Task<FileChoice> chooseFileToOpen(QPointer<QQuickItem> context, QString title, QString filter,
                                         QString folder);
// Where to save a file, proposing `name` in `folder`; the button reads "Save".
QCoro::Task<FileChoice> chooseWhereToSave(QPointer<QQuickItem> context, QString title, QString name,
                                          QString folder);

} // namespace quel
