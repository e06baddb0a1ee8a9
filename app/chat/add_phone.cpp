/*
 * Holds the state of the page on which a user types a mobile number, checks the number and hands
 * it to the store. The first store it is given fills in the starting number and decides between
 * the "add" and "change" texts. save() checks the text at once and then starts the coroutine
 * saveNow(), which waits for the store's answer. While busy_ is set, both another save and a
 * sign-out are ignored.
 */
#include "chat/add_phone.h"

#include "ui/blocks.h"

#include <QRegularExpression>

namespace quel {

void AddPhoneScreenState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    store_ = s;
    // Taken once: later changes of the store's number do not reach an open page.
    if (store_ && !taken_) {
        taken_ = true;
        phone_ = store_->phone.value_or(QString());
        change_ = store_->phone.has_value();
        emit phoneChanged();
    }
    emit storeChanged();
}

void AddPhoneScreenState::setPage(QQuickItem *page) {
    if (page == page_) return;
    page_ = page;
    emit storeChanged();
}

void AddPhoneScreenState::setFirst(bool first) {
    if (first == first_) return;
    first_ = first;
    emit storeChanged();
}

void AddPhoneScreenState::setPhone(const QString &phone) {
    if (phone == phone_) return;
    phone_ = phone;
    emit phoneChanged();
}

QString AddPhoneScreenState::title() const {
    return change_ ? QStringLiteral("Change mobile number") : QStringLiteral("Add your mobile number");
}

void AddPhoneScreenState::save() {
    if (busy_) return;
    // Ten digits, the first from 6 to 9, so a number with a leading 0 or a country prefix is
    // refused.
    static const QRegularExpression number(QStringLiteral("^[6-9][0-9]{9}$"));
    if (!number.match(phone_.trimmed()).hasMatch()) {
        error_ = QStringLiteral("Enter your 10-digit mobile number.");
        emit stateChanged();
        return;
    }
    saveNow();
}

QCoro::Task<void> AddPhoneScreenState::saveNow() {
    // The page can be destroyed during the wait below, so no member may be touched after it until
    // this pointer has been checked.
    QPointer<AddPhoneScreenState> self(this);
    if (!store_) co_return;
    QPointer<QuelStore> store = store_;
    busy_ = true;
    error_.reset();
    emit stateChanged();
    const QString typed = phone_;
    const std::optional<QString> failure = co_await store->savePhone(typed);
    if (!self) co_return;
    if (failure) {
        busy_ = false;
        error_ = failure;
        emit stateChanged();
        co_return;
    }
    // Busy stays set: a first number moves the store to ready and the gate
    // replaces this page; a changed one closes it.
    toast(page_, change_ ? QStringLiteral("Mobile number changed.") : QStringLiteral("Mobile number added."));
    if (!first_) emit closeRequested();
}

void AddPhoneScreenState::signOut() {
    if (busy_ || !store_) return;
    store_->logout();
}

} // namespace quel
