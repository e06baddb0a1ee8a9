/*
 * Turns typed text into a list of people and opens the direct chat with the one tapped. begin()
 * remembers the page and runs the first search; after that, a changed text starts another. Each
 * search takes a new number from turn_, and a search that no longer holds the newest number stops
 * without touching the results. people() and start() both go over found_ with the same rule for
 * repeated ids, so a row index means the same person in both.
 */
#include "chat/new_chat.h"

#include "core/store.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QSet>

#include <qcoro/qcorotimer.h>

namespace quel {

QObject *NewChatState::storeObject() const { return store_; }
void NewChatState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit storeChanged();
}
QObject *NewChatState::navigatorObject() const { return navigator_; }
void NewChatState::setNavigator(QObject *navigator) {
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit storeChanged();
}

void NewChatState::setText(const QString &text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
    // Text set before begin() is only stored; the search that begin() starts will read it.
    if (page_) look();
}

QVariantList NewChatState::people() const {
    QVariantList out;
    QSet<QString> seen;
    for (const Person &p : found_) {
        // The first row of a person stays; the service may list one twice.
        if (seen.contains(p.id)) continue;
        seen.insert(p.id);
        QString sub;
        // The username wins over the phone number, and with neither the second line stays "".
        if (p.user && !p.user->isEmpty()) sub = QStringLiteral("@") + *p.user;
        else if (p.phone && !p.phone->isEmpty()) sub = *p.phone;
        out << QVariantMap{{QStringLiteral("id"), p.id},
                           {QStringLiteral("name"), capital(p.name)},
                           {QStringLiteral("sub"), sub},
                           {QStringLiteral("photo"), p.photo.value_or(QString())}};
    }
    return out;
}

QString NewChatState::emptyText() const {
    // The search text is trimmed the same way in look(), so a single letter between spaces still
    // gets the hint and not "Nobody found."
    if (text_.trimmed().size() > 1) return QStringLiteral("Nobody found.");
    return QStringLiteral("Type a username (2 letters or more) or a whole mobile number to find somebody.");
}

void NewChatState::begin(QQuickItem *page) {
    page_ = page;
    look();
}

QCoro::Task<void> NewChatState::look() {
    QPointer<NewChatState> self(this);
    // With "ab" typed as turn 2 and "abc" as turn 3 within the wait, turn 2 wakes, sees turn_ at 3
    // and ends. It leaves searching_ on, because turn 3 is the one to clear it.
    const quint64 turn = ++turn_;
    searching_ = true;
    emit changed();
    co_await QCoro::sleepFor(debounce);
    if (!self || !self->page_ || !self->page_->window() || self->turn_ != turn || !self->store_) co_return;
    const QString q = self->text_.trimmed();
    const QuelStore::PeopleFound answer = co_await self->store_->findPeople(q);
    // A newer keystroke or a closed page: this answer is stale.
    if (!self || !self->page_ || !self->page_->window() || self->turn_ != turn) co_return;
    self->searching_ = false;
    self->found_ = answer.found;
    emit self->changed();
    if (answer.error) toast(self->page_, *answer.error);
}

void NewChatState::start(int index, QQuickItem *page) {
    if (starting_) return;
    // The row's person, after the same de-duplication the page shows.
    QList<Person> shown;
    QSet<QString> seen;
    // For found ids a, a, b the page shows two rows, so index 1 must give b and not the second a.
    for (const Person &p : found_)
        if (!seen.contains(p.id)) {
            seen.insert(p.id);
            shown << p;
        }
    if (index < 0 || index >= shown.size()) return;
    runStart(shown.at(index), QPointer<QQuickItem>(page));
}

// The person is taken by value: the list in start() is gone once this coroutine first suspends,
// and the name and photo are still needed after the answer.
QCoro::Task<void> NewChatState::runStart(Person person, QPointer<QQuickItem> page) {
    QPointer<NewChatState> self(this);
    if (!store_) co_return;
    starting_ = true;
    emit changed();
    const QString id = person.id;
    const QuelStore::DirectChat answer = co_await store_->openDirect(id);
    if (!self || !page || !page->window()) co_return;
    self->starting_ = false;
    emit self->changed();
    if (!answer.id) {
        toast(page, answer.error.value_or(QStringLiteral("That chat could not be opened. Please try again.")));
        co_return;
    }
    if (!self->navigator_) co_return;
    const QVariantMap screen{{QStringLiteral("chatId"), *answer.id},
                             {QStringLiteral("title"), capital(person.name)},
                             {QStringLiteral("peer"), person.id},
                             {QStringLiteral("isGroup"), false},
                             {QStringLiteral("photo"), person.photo.value_or(QString())}};
    self->navigator_->showChatPage(screen, page, true);
}

} // namespace quel
