/*
 * Edits a draft of a folder: seed fills the selection from the store's folder and the preset ids,
 * toggle changes it, and save or remove hands the outcome to the store. The store, folderId and
 * preset setters each run seed again, since they are set one after another. Both coroutines hold
 * guarded pointers to this object and the page, test them after every wait, and emit done only
 * when the store reports no error.
 */
#include "chat/folder_screen.h"

#include "chat/chat_list_model.h"
#include "core/store.h"
#include "ui/blocks.h"

namespace quel {

QObject *FolderScreenState::storeObject() const { return store_; }

void FolderScreenState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    seed();
    emit changed();
}

void FolderScreenState::setFolderId(const QString &id) {
    folderId_ = id;
    seed();
    emit changed();
}

void FolderScreenState::setPreset(const QStringList &ids) {
    preset_ = ids;
    seed();
    emit changed();
}

// The folder's copy is taken once, when the page first has what it needs; later
// changes of the folder in the store do not reach it.
void FolderScreenState::seed() {
    if (!store_) return;
    QStringList ids;
    bool found = false;
    for (const QuelList &l : store_->lists)
        if (!folderId_.isEmpty() && l.id == folderId_) {
            folderName_ = l.name;
            due_ = l.isDue();
            ids = l.chats;
            found = true;
        }
    if (!found && !folderId_.isEmpty()) return; // the folder may be set later
    QStringList chosen;
    // The folder's chats come first and repeats are dropped: a, b with preset b, c gives a, b, c.
    for (const QString &id : ids + preset_)
        if (!chosen.contains(id)) chosen << id;
    // A selection that is not empty is kept, so a later setter does not undo the user's toggles.
    if (!seeded_ || chosen_.isEmpty()) chosen_ = chosen;
    seeded_ = true;
}

bool FolderScreenState::hasFolder() const { return !folderId_.isEmpty(); }
QString FolderScreenState::title() const { return hasFolder() ? QStringLiteral("Edit folder") : QStringLiteral("New folder"); }
QString FolderScreenState::startName() const { return hasFolder() ? folderName_ : QString(); }
// A due folder can be neither deleted nor renamed; a new one has nothing to delete.
bool FolderScreenState::canDelete() const { return hasFolder() && !due_; }
bool FolderScreenState::nameEditable() const { return !hasFolder() || !due_; }

QVariantList FolderScreenState::rows() const {
    QVariantList out;
    if (!store_) return out;
    for (const Chat &c : store_->chats)
        out << QVariantMap{{QStringLiteral("id"), c.id},
                           {QStringLiteral("name"), chatName(c)},
                           {QStringLiteral("peer"), c.other.value_or(c.id)},
                           {QStringLiteral("photo"), c.photo.value_or(QString())},
                           {QStringLiteral("group"), c.kind == QLatin1String("group")},
                           {QStringLiteral("chosen"), chosen_.contains(c.id)}};
    return out;
}

// New picks go to the end, and saveList gets the ids in that order.
void FolderScreenState::toggle(const QString &chatId) {
    if (chosen_.contains(chatId))
        chosen_.removeAll(chatId);
    else
        chosen_ << chatId;
    emit changed();
}

void FolderScreenState::save(const QString &name, QQuickItem *page) { runSave(name, QPointer<QQuickItem>(page)); }

QCoro::Task<void> FolderScreenState::runSave(QString name, QPointer<QQuickItem> page) {
    QPointer<FolderScreenState> self(this);
    if (!store_ || busy_) co_return;
    // A due folder's name is not changed here: it goes back as it was.
    const QString trimmed = (nameEditable() ? name : folderName_).trimmed();
    if (trimmed.isEmpty()) {
        toast(page, QStringLiteral("Give the folder a name."));
        co_return;
    }
    busy_ = true;
    emit changed();
    const std::optional<QString> id = hasFolder() ? std::optional<QString>(folderId_) : std::nullopt;
    // Copied before the wait, so a toggle meanwhile does not change what is being saved.
    const QStringList chats = chosen_;
    const std::optional<QString> error = co_await store_->saveList(chats, id, trimmed);
    // A page without a window is no longer on screen, so neither a notice nor done is sent.
    if (!self || !page || !page->window()) co_return;
    busy_ = false;
    emit changed();
    if (error) {
        toast(page, *error);
        co_return;
    }
    emit done();
}

void FolderScreenState::remove(QQuickItem *page) { runRemove(QPointer<QQuickItem>(page)); }

QCoro::Task<void> FolderScreenState::runRemove(QPointer<QQuickItem> page) {
    QPointer<FolderScreenState> self(this);
    if (!store_ || !hasFolder()) co_return;
    const bool yes = co_await confirmIt(page, QStringLiteral("Delete the folder “") + folderName_ + QStringLiteral("”?"),
                                        QStringLiteral("Its chats are not deleted: they stay under “All”."),
                                        QStringLiteral("Delete folder"));
    // The question can stay open for long: the page, this object or the store may be gone by the
    // time it is answered.
    if (!yes || !self || !page || !self->store_) co_return;
    const QString id = self->folderId_;
    const std::optional<QString> error = co_await self->store_->deleteList(id);
    if (!self || !page || !page->window()) co_return;
    if (error) {
        toast(page, *error);
        co_return;
    }
    emit self->done();
}

} // namespace quel
