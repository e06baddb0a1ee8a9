#include "ui/file_dialogs.h"

#include "ui/blocks.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>

namespace quel {

namespace {

QString existingOrHome(QStandardPaths::StandardLocation where) {
    const QString folder = QStandardPaths::writableLocation(where);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QDir::homePath();
}

// Qt's own dialog loads its QML only when it is shown; without the folder model
// it fails there and takes the program down. Ask first whether it can load.
bool qtDialogCanLoad(QQuickItem *context) {
    QQmlEngine *engine = qmlEngine(context);
    if (!engine) return false;
    QQmlComponent probe(engine);
    probe.setData("import QtQuick\nimport Qt.labs.folderlistmodel\nQtObject {}\n", QUrl());
    return probe.isReady();
}

// Runs an action on a signal of a QML object, for as long as that object lives.
class FieldWatch : public QObject {
    Q_OBJECT
public:
    FieldWatch(QObject *owner, std::function<void()> action) : QObject(owner), action_(std::move(action)) {}
public slots:
    void fire() { action_(); }

private:
    std::function<void()> action_;
};

QQuickItem *findShown(QQuickItem *root, const QString &name, int depth = 0) {
    if (!root || depth > 60) return nullptr;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem *found = findShown(child, name, depth + 1)) return found;
    }
    return nullptr;
}

// Qt's own dialog, when it is the one shown, lives in our window: its list
// matches endings in capitals too, and a save starts with the suggested name.
// A dialog of the desktop gets the name as its selected file instead.
void fitQtDialog(QObject *dialog, QQuickWindow *window, const QString &folder, const QString &name) {
    QQuickItem *list = window ? findShown(window->contentItem(), QStringLiteral("fileDialogListView")) : nullptr;
    if (list) {
        if (QObject *model = list->property("model").value<QObject *>()) model->setProperty("caseSensitive", false);
    }
    if (name.isEmpty()) return;
    QQuickItem *field = window ? findShown(window->contentItem(), QStringLiteral("fileNameTextField")) : nullptr;
    if (list && field) {
        // Qt's dialog takes a typed name only when editing finishes, and empties
        // the name when the folder changes: the name shown is the name saved,
        // and it stays when the user goes to another folder.
        auto last = std::make_shared<QString>(name);
        QPointer<QQuickItem> guard(field);
        const auto typed = [guard, last] {
            const QString text = guard ? guard->property("text").toString() : QString();
            if (text.trimmed().isEmpty()) return;
            *last = text;
            QMetaObject::invokeMethod(guard, "editingFinished");
        };
        const auto moved = [guard, last] {
            if (!guard || !guard->property("text").toString().isEmpty()) return;
            guard->setProperty("text", *last);
            QMetaObject::invokeMethod(guard, "editingFinished");
        };
        QObject::connect(field, SIGNAL(textEdited()), new FieldWatch(field, typed), SLOT(fire()));
        QObject::connect(dialog, SIGNAL(currentFolderChanged()), new FieldWatch(field, moved), SLOT(fire()),
                         Qt::QueuedConnection);
        field->setProperty("text", name);
        QMetaObject::invokeMethod(field, "editingFinished");
    } else if (!list) {
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(folder).filePath(name)));
    }
}

QCoro::Task<FileChoice> runFileDialog(QPointer<QQuickItem> context, QString title, QString filter, QString folder,
                                      QString saveName, bool saving) {
    if (!context || !context->window() || !qtDialogCanLoad(context)) co_return FileChoice{{}, true};
    QVariantMap props;
    props.insert(QStringLiteral("title"), title);
    props.insert(QStringLiteral("saving"), saving);
    props.insert(QStringLiteral("currentFolder"), QUrl::fromLocalFile(folder));
    if (!filter.isEmpty()) props.insert(QStringLiteral("nameFilters"), QStringList{filter});
    QPointer<QQuickWindow> window = context->window();
    // Made before the wait: GCC 12 mishandles temporaries inside co_await.
    std::function<void(QObject *)> fit = [window, folder, saveName](QObject *dialog) {
        fitQtDialog(dialog, window, folder, saveName);
    };
    const QString address = QStringLiteral("qrc:/quel/qml/FileDialogBox.qml");
    auto running = runDialogOf(context, address, props, std::move(fit));
    const std::optional<QVariant> answer = co_await std::move(running);
    if (!answer) co_return FileChoice{{}, true};
    if (!answer->isValid() || answer->isNull()) co_return FileChoice{};
    co_return FileChoice{localPathOf(answer->toUrl()), false};
}

} // namespace

QString nameFilter(const QString &label, const QStringList &endings) {
    QStringList globs;
    for (const QString &e : endings) globs << QStringLiteral("*.") + e;
    return label + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString picturesFolder() { return existingOrHome(QStandardPaths::PicturesLocation); }
QString documentsFolder() { return existingOrHome(QStandardPaths::DocumentsLocation); }
QString saveFolder() { return existingOrHome(QStandardPaths::DownloadLocation); }

QString localPathOf(const QUrl &url) {
    if (url.isLocalFile()) return url.toLocalFile();
    if (url.scheme().isEmpty() && !url.path().isEmpty() && QDir::isAbsolutePath(url.path())) return url.path();
    return {};
}

QCoro::Task<FileChoice> chooseFileToOpen(QPointer<QQuickItem> context, QString title, QString filter,
                                         QString folder) {
    co_return co_await runFileDialog(context, title, filter, folder, QString(), false);
}

QCoro::Task<FileChoice> chooseWhereToSave(QPointer<QQuickItem> context, QString title, QString name,
                                          QString folder) {
    co_return co_await runFileDialog(context, title, QString(), folder, name, true);
}

} // namespace quel

#include "file_dialogs.moc"
