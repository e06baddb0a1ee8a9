/*
 * Feeds the user's own profile page from the store and runs the actions started there: text edits,
 * the photo, opening other pages, signing out and deleting the account. The getters read the store
 * directly, so one shownChanged signal per store change is enough to redraw them. The longer
 * actions are coroutines that wait on a dialog or the store, and while they wait the page, this
 * object or the store may disappear. They therefore hold QPointers and test them again after a
 * wait before going on.
 */
#include "chat/profile_screen.h"

#include "chat/chat_media.h"
#include "chat/chats_screen.h"
#include "chat/pin_dialog.h"
#include "chat/settings_screen.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "photo/photo.h"
#include "media/files.h"
#include "ui/blocks.h"
#include "ui/file_dialogs.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QTimer>
#include <QUrl>

namespace quel {

namespace {

// True while the page exists and still sits in a window; a page can be alive but already taken out
// of its window, and then no notice should go to it.
bool shown(const QPointer<QQuickItem> &page) { return page && page->window(); }

// Tells runEdit() which field to edit; kCategory has no test of its own there and is the final
// else.
enum Edit { kName, kUsername, kCategory };

// Shared by a failed file picker, an unreadable file and a conversion error that brings no message
// of its own.
const QString kPhotoFailed = QStringLiteral("That photo could not be used. Choose another one.");

} // namespace

ProfileScreenState::ProfileScreenState(QObject *parent) : QObject(parent) {}

QObject *ProfileScreenState::storeObject() const { return store_.data(); }

void ProfileScreenState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    // Drops the connection to the previous store first, otherwise its changes would go on
    // redrawing this page.
    disconnect(link_);
    store_ = s;
    if (store_) {
        link_ = connect(store_, &QuelStore::changed, this, &ProfileScreenState::shownChanged);
        // The page asks for a fresh profile once; it redraws when the store has it.
        store_->loadMe();
    }
    emit storeChanged();
    emit shownChanged();
}

QObject *ProfileScreenState::navigatorObject() const { return navigator_.data(); }
void ProfileScreenState::setNavigator(QObject *navigator) {
    if (navigator_ == navigator) return;
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit navigatorChanged();
}

QString ProfileScreenState::title() const {
    if (!store_) return {};
    // The name the user chose is shown exactly as typed; only the fallback display name is
    // capitalised. With neither, the title itself invites the user to add one.
    if (store_->name && !store_->name->isEmpty()) return *store_->name;
    if (!store_->displayName.isEmpty()) return capital(store_->displayName);
    return QStringLiteral("Add your name");
}

QString ProfileScreenState::userId() const { return store_ ? store_->userId : QString(); }
QString ProfileScreenState::photo() const { return store_ ? store_->photo.value_or(QString()) : QString(); }
QString ProfileScreenState::category() const { return store_ ? store_->category.value_or(QString()) : QString(); }

QString ProfileScreenState::usernameLine() const {
    if (store_ && store_->username && !store_->username->isEmpty()) return QStringLiteral("@") + *store_->username;
    return QStringLiteral("Add one -- without it people see your mobile number");
}

QString ProfileScreenState::email() const { return store_ ? store_->email : QString(); }

QString ProfileScreenState::phoneLine() const {
    // The store's number carries no country code, so the prefix is put on here for display only.
    if (store_ && store_->phone && !store_->phone->isEmpty()) return QStringLiteral("+91 ") + *store_->phone;
    return QStringLiteral("Add it so people can find you by number");
}

// False as well while there is no store or it has no key ring yet.
bool ProfileScreenState::needsPin() const { return store_ && store_->ring && store_->ring->needsPin(); }

// Signals only on a real change. photoMenu() reads this flag to refuse a second run while a photo
// is being changed.
void ProfileScreenState::setBusy(bool on) {
    if (photoBusy_ == on) return;
    photoBusy_ = on;
    emit photoBusyChanged();
}

void ProfileScreenState::editName(QQuickItem *page) { runEdit(QPointer<QQuickItem>(page), kName); }
void ProfileScreenState::editUsername(QQuickItem *page) { runEdit(QPointer<QQuickItem>(page), kUsername); }
void ProfileScreenState::editCategory(QQuickItem *page) { runEdit(QPointer<QQuickItem>(page), kCategory); }

// One flow for the three text fields: ask with the present value filled in, then save the answer.
// The store is copied to a local, and no member is used after the first wait, so the edit can
// finish even when this object is gone.
QCoro::Task<void> ProfileScreenState::runEdit(QPointer<QQuickItem> page, int which) {
    QPointer<QuelStore> store = store_;
    if (!store) co_return;
    std::optional<QString> answer;
    if (which == kName) {
        const QString now = store->name.value_or(QString());
        answer = co_await askText(page, QStringLiteral("Your name in Quelmo"), !now.isEmpty(),
                                  QStringLiteral("Everybody in Quelmo sees this name."),
                                  QStringLiteral("Like: Ulvar Belvan"), now, 30);
    } else if (which == kUsername) {
        const QString now = store->username.value_or(QString());
        // The limits in the help come from the store, and the same maximum is passed to the input
        // below, so the two agree.
        const QString help = QStringLiteral("People find you by it. ") + QString::number(store->userMin) +
                             QStringLiteral("-") + QString::number(store->userMax) +
                             QStringLiteral(" letters: a-z, 0-9, . and _ (no spaces). Without a username, people "
                                            "see your mobile number.");
        answer = co_await askText(page, QStringLiteral("Your username"), !now.isEmpty(), help,
                                  QStringLiteral("Like: ulvar_belvan"), now, store->userMax);
    } else {
        const QString now = store->category.value_or(QString());
        const QStringList choices = store->categories;
        answer = co_await askText(page, QStringLiteral("Your category"), !now.isEmpty(),
                                  QStringLiteral("What you do -- shown with your name."),
                                  QStringLiteral("Like: Photographer, Electrician"), now, store->categoryMax, choices);
    }
    if (!answer || !shown(page) || !store) co_return;
    // No answer at all has already returned above; an empty answer is a real one and means that
    // the field is to be cleared.
    const bool removed = answer->isEmpty();
    // The done text as a local: GCC 12 mishandles temporaries of ?: inside co_await.
    QString done;
    if (which == kName) {
        done = removed ? QStringLiteral("Name removed.") : QStringLiteral("Name saved.");
        co_await say(page, store->setMyName(*answer), done);
    } else if (which == kUsername) {
        done = removed ? QStringLiteral("Username removed. Your mobile number is shown.") : QStringLiteral("Username saved.");
        co_await say(page, store->setMyUsername(*answer), done);
    } else {
        done = removed ? QStringLiteral("Category removed.") : QStringLiteral("Category saved.");
        co_await say(page, store->setMyCategory(*answer), done);
    }
}

void ProfileScreenState::photoMenu(QQuickItem *page) {
    if (photoBusy_) return;
    runPhoto(QPointer<QQuickItem>(page));
}

// Shows the photo menu, then either removes the photo or picks, reads, converts and uploads a new
// one. Unlike runEdit() it also needs a guarded pointer to this object, because it switches the
// busy flag after waits.
QCoro::Task<void> ProfileScreenState::runPhoto(QPointer<QQuickItem> page) {
    QPointer<ProfileScreenState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store) co_return;
    QVariantList items{QVariantMap{{QStringLiteral("value"), QStringLiteral("pick")},
                                   {QStringLiteral("label"), QStringLiteral("Choose a photo")},
                                   {QStringLiteral("icon"), QStringLiteral("image")}}};
    // Removal is offered only when there is a photo to remove.
    if (store->photo)
        items << QVariantMap{{QStringLiteral("value"), QStringLiteral("remove")},
                             {QStringLiteral("label"), QStringLiteral("Remove photo")},
                             {QStringLiteral("icon"), QStringLiteral("bin")},
                             {QStringLiteral("danger"), true}};
    const std::optional<QString> choice = co_await sheetMenu(page, items);
    if (!choice || !shown(page) || !self || !store) co_return;
    if (*choice == QLatin1String("remove")) {
        self->setBusy(true);
        co_await say(page, store->setMyPhoto(std::nullopt), QStringLiteral("Photo removed."));
        if (self && shown(page)) self->setBusy(false);
        co_return;
    }
    const QString filter = nameFilter(QStringLiteral("Pictures"), kPictureEndings);
    const QString folder = picturesFolder();
    auto asking = chooseFileToOpen(page, QStringLiteral("Choose a photo"), filter, folder);
    const FileChoice picked = co_await std::move(asking);
    // A picker that failed gets a notice, while an empty path just ends the action quietly.
    if (picked.failed) {
        if (shown(page)) toast(page, kPhotoFailed);
        co_return;
    }
    if (picked.path.isEmpty() || !shown(page) || !self || !store) co_return;
    // Busy starts only now, when reading begins. The returns above, such as a closed menu or no
    // file picked, therefore have no flag to reset.
    self->setBusy(true);
    std::optional<QString> problem;
    std::optional<QString> image;
    const FileRead file = co_await readWholeAway(picked.path, kMaxPictureFileBytes);
    // Tested before the general failure, so that an oversized file gets its own message and not
    // the vague one.
    if (file.tooLarge) {
        problem = kPictureTooBig;
    } else if (!file.ok) {
        problem = kPhotoFailed;
    } else {
        // An exception thrown inside the awaited task comes out at the co_await. The handlers only
        // note the text, so every failure is reported in one place below, and the busy flag is
        // still dealt with at the end.
        try {
            image = co_await profilePhoto(file.bytes);
        } catch (const PhotoProblem &p) {
            problem = p.message;
        } catch (...) {
            problem = kPhotoFailed;
        }
    }
    // The upload needs the store as well, while a problem only needs a page to show it on.
    if (image && shown(page) && store) co_await say(page, store->setMyPhoto(*image), QStringLiteral("Photo changed."));
    else if (problem && shown(page)) toast(page, *problem);
    if (self && shown(page)) self->setBusy(false);
}

// Opens another page by its QML file name. The properties are taken by value so that the store can
// be added to them; an entry already named "store" would be replaced. Without a navigator nothing
// happens.
void ProfileScreenState::go(QQuickItem *page, const QString &qml, QVariantMap props) {
    if (!navigator_) return;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data()));
    navigator_->pushNear(page, QUrl(QStringLiteral("qrc:/quel/qml/") + qml), props);
}

void ProfileScreenState::openPhone(QQuickItem *page) {
    go(page, QStringLiteral("AddPhoneScreen.qml"), {{QStringLiteral("first"), false}});
}
void ProfileScreenState::openStarred(QQuickItem *page) {
    // This page is given the navigator too, on top of the store that go() adds.
    go(page, QStringLiteral("StarredScreen.qml"),
       {{QStringLiteral("navigator"), QVariant::fromValue<QObject *>(navigator_.data())}});
}
void ProfileScreenState::openSettings(QQuickItem *page) { go(page, QStringLiteral("QuelSettingsScreen.qml")); }
void ProfileScreenState::fontSize(QQuickItem *page) { pickFontSize(QPointer<QQuickItem>(page), store_); }
void ProfileScreenState::backupPin(QQuickItem *page) { askBackupPin(QPointer<QQuickItem>(page), store_); }
void ProfileScreenState::signOut(QQuickItem *page) { runSignOut(QPointer<QQuickItem>(page)); }
void ProfileScreenState::deleteAccount(QQuickItem *page) {
    deleteMyAccount(QPointer<QQuickItem>(page), store_, navigator_);
}

// Store and navigator are copied before the question is asked, as this object may be gone by the
// time it is answered; no member is read after that.
QCoro::Task<void> ProfileScreenState::runSignOut(QPointer<QQuickItem> page) {
    QPointer<QuelStore> store = store_;
    QPointer<Navigator> navigator = navigator_;
    const bool yes = co_await confirmIt(page, QString::fromUtf8(kSignOutTitle), QString::fromUtf8(kSignOutBody),
                                        QStringLiteral("Sign out"));
    if (!yes || !shown(page) || !store) co_return;
    // Goes back to the first page before the logout begins, so the pages above it are not left
    // open over a store that is signing out.
    if (navigator) navigator->popToFirst();
    co_await store->logout();
}

// A free function that works on its arguments alone, so it does not depend on the profile page's
// state object. The dialog answers with a map; an invalid or null answer means the user backed
// out, and a map without "reason" still goes on with an empty reason.
QCoro::Task<void> deleteMyAccount(QPointer<QQuickItem> context, QPointer<QuelStore> store,
                                  QPointer<Navigator> navigator) {
    const QVariant answer =
        co_await showDialog(context, QStringLiteral("qrc:/quel/qml/DeleteAccountDialog.qml"), QVariantMap());
    if (!answer.isValid() || answer.isNull() || !shown(context) || !store) co_return;
    const QString reason = answer.toMap().value(QStringLiteral("reason")).toString();
    if (navigator) navigator->popToFirst();
    const std::optional<QString> error = co_await store->deleteAccount(reason);
    // The context is tested once more, because it may have left its window through the step back
    // or during the wait.
    if (error && shown(context)) toast(context, *error);
}

} // namespace quel
