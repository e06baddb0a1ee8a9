/*
 * Feeds two QML pages from the store: the settings page and the font-size sheet. Both state
 * objects keep no copy of what they show; their getters read the store each time, and one
 * connection to its `changed` signal tells QML to read them again. User actions go the other way,
 * into store calls, and the result comes back through that same signal. Without a store the
 * getters fall back to defaults and the setters do nothing.
 */
#include "chat/chat_actions.h"
#include "chat/settings_screen.h"

#include "chat/pin_dialog.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/ui_helpers.h"

namespace quel {

QObject *SettingsScreenState::storeObject() const { return store_.data(); }

void SettingsScreenState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    // The old store's connection has to go before the new one is made, or a replaced store would
    // still trigger re-reads here. An object of another type casts to null and clears the store.
    disconnect(link_);
    store_ = s;
    if (store_) link_ = connect(store_, &QuelStore::changed, this, &SettingsScreenState::shownChanged);
    emit storeChanged();
    emit shownChanged();
}

// With no store yet, the switch shows as on.
bool SettingsScreenState::receipts() const { return !store_ || store_->receipts; }

QVariantList SettingsScreenState::blockedRows() const {
    return blockedContactRows(store_);
}

// A store without a key ring asks for no PIN.
bool SettingsScreenState::needsPin() const { return store_ && store_->ring && store_->ring->needsPin(); }

void SettingsScreenState::setReceipts(QQuickItem *page, bool on) {
    if (!store_) return;
    say(QPointer<QQuickItem>(page), store_->setReceipts(on), QStringLiteral("Saved."));
    // The switch follows the store, which moves once the service has answered.
    emit shownChanged();
}

void SettingsScreenState::unblock(QQuickItem *page, const QString &userId) {
    if (!store_) return;
    say(QPointer<QQuickItem>(page), store_->block(userId, false), QStringLiteral("Unblocked."));
}

void SettingsScreenState::askPin(QQuickItem *page) { askBackupPin(QPointer<QQuickItem>(page), store_); }

QObject *FontSizeState::storeObject() const { return store_.data(); }

void FontSizeState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    disconnect(link_);
    store_ = s;
    if (store_) link_ = connect(store_, &QuelStore::changed, this, &FontSizeState::scaleChanged);
    emit storeChanged();
    emit scaleChanged();
}

double FontSizeState::scale() const { return store_ && store_->fontScale ? store_->fontScale->value() : 1.0; }

QVariantList FontSizeState::choices() const {
    const std::pair<const char *, double> sizes[] = {{"Small", 0.9}, {"Medium", 1.0}, {"Large", 1.15}, {"Extra large", 1.3}};
    // Read once, so all four rows are compared with the same value: at 1.15 only "Large" is
    // chosen, at 1.1 none is.
    const double now = scale();
    QVariantList out;
    for (const auto &[label, value] : sizes)
        out << QVariantMap{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("scale"), value},
                           // Exact on purpose: a scale kept from elsewhere highlights nothing.
                           {QStringLiteral("chosen"), now == value}};
    return out;
}

void FontSizeState::choose(double scale) {
    if (store_) store_->setFontScale(scale);
}

QCoro::Task<void> pickFontSize(QPointer<QQuickItem> context, QPointer<QuelStore> store) {
    if (!store) co_return;
    const QVariantMap props{{QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data())}};
    co_await showDialog(context, QStringLiteral("qrc:/quel/qml/FontSizeSheet.qml"), props);
}

} // namespace quel
