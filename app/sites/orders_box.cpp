/*
 * Turns the site page's record into the maps and lists the Orders box shows, and passes the box's
 * taps back to that record. No orders are kept here: `view()` and `cards()` each take the live
 * lists afresh and run them through `ordersBox`, so both follow the same side and tab. The
 * screen's `changed` signal is relayed as this object's own, which makes the bound properties read
 * again. Chat and proof taps carry an order's id, which `orderOf` looks up in the live lists at
 * that moment.
 */
#include "sites/orders_box.h"

#include "business/doc_view.h"
#include "business/order_chat.h"
#include "core/json_read.h"
#include "core/store.h"
#include "sites/order_rules.h"
#include "sites/site_screen.h"
#include "ui/ui_helpers.h"

namespace quel {

namespace {

// Both members point at string literals, so a copy stays valid for the whole run; a pointer into a
// temporary string would not.
struct StripLook {
    const char *fill;
    const char *ink;
};
// The kinds "off" and "" have no line of their own and fall through to the grey look, as would any
// new kind.
StripLook stripOf(const QString &kind)
{
    if (kind == QLatin1String("do")) return {"#FFF7E6", "#92400E"};
    if (kind == QLatin1String("ok")) return {"#F0FDF4", "#166534"};
    if (kind == QLatin1String("bad")) return {"#FEF2F2", "#991B1B"};
    return {"#F8FAFC", "#475569"};
}

// The label is read as UTF-8 because it holds an emoji, while the key and colours are plain ASCII.
// `tab` is the tab the box settled on, so the chip whose key equals it is the one marked `on`.
QVariantMap chipOf(const char *key, const char *label, int count, const char *strong, const char *light,
                   const char *dark, const QString &tab)
{
    return {{QStringLiteral("key"), QLatin1String(key)},     {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("count"), count},                {QStringLiteral("strong"), QLatin1String(strong)},
            {QStringLiteral("light"), QLatin1String(light)}, {QStringLiteral("dark"), QLatin1String(dark)},
            {QStringLiteral("on"), tab == QLatin1String(key)}};
}

// Flattens one order into the map a card is drawn from. `received` must be the side the order was
// taken from, since it picks the "Customer" or "Provider" wording here and is passed on to the
// rules in `orderCard`.
QVariantMap cardOf(const QJsonObject &order, bool received, const QSet<QString> &expanded, const QString &site)
{
    const OrdCard c = orderCard(order, received);
    QString who = (received ? QStringLiteral("Customer") : QStringLiteral("Provider")) + QStringLiteral(": ") +
                  (c.counterpart.isEmpty() ? QStringLiteral("—") : c.counterpart);
    // A time of 0 means the order has no creation time; the day is then left off, as it would
    // otherwise read as 1970.
    if (c.createdMs >= 1) who += QStringLiteral("  ·  ") + dayLabel(c.createdMs);
    QVariantList steps;
    const QStringList states = miniSteps(order);
    // The labels and the states are matched by position, so `miniSteps` has to return at least
    // four entries in the order of `kMiniStepLabels`.
    for (int i = 0; i < 4; ++i)
        steps.append(QVariantMap{{QStringLiteral("label"), kMiniStepLabels[i]},
                                 {QStringLiteral("state"), states[i]},
                                 {QStringLiteral("number"), i + 1}});
    const StripLook strip = stripOf(c.next.kind);
    QVariantList tags;
    for (const OrdTag &t : tagsOf(order))
        tags.append(QVariantMap{{QStringLiteral("text"), t.text}, {QStringLiteral("kind"), t.kind}, {QStringLiteral("proof"), t.proof}});
    QVariantList answers;
    for (const OrdAnswer &a : c.answers) {
        // An answer that is no document gets an empty `doc` and `docName`, and its value is still
        // sent as text, with a dash for an empty one.
        const std::optional<QString> doc = docPathOf(a.value, site);
        answers.append(QVariantMap{{QStringLiteral("label"), a.label},
                                   {QStringLiteral("value"), a.value.isEmpty() ? QStringLiteral("—") : a.value},
                                   {QStringLiteral("doc"), doc.value_or(QString())},
                                   {QStringLiteral("docName"), doc ? docNameOf(*doc) : QString()}});
    }
    // The strip falls back to the badge's label when there is no next step. Urgency outranks
    // unread messages for the chat button's look but not for its label: an urgent order with 3
    // unread shows "Chat · 3" in the "urgent" look. `expanded` is looked up by `key` ("o" + id),
    // not by the bare id.
    return {
        {QStringLiteral("key"), c.key},
        {QStringLiteral("id"), c.id},
        {QStringLiteral("service"), c.service},
        {QStringLiteral("enquiry"), c.enquiry},
        {QStringLiteral("who"), who},
        {QStringLiteral("dot"), c.needs},
        {QStringLiteral("amount"), c.amount},
        {QStringLiteral("amountLabel"), c.amountLabel},
        {QStringLiteral("badge"), c.badge.label},
        {QStringLiteral("colour"), c.badge.colour},
        {QStringLiteral("steps"), steps},
        {QStringLiteral("next"), c.next.text.isEmpty() ? c.badge.label : c.next.text},
        {QStringLiteral("stripFill"), QLatin1String(strip.fill)},
        {QStringLiteral("stripInk"), QLatin1String(strip.ink)},
        {QStringLiteral("hasChat"), orderHasChat(order)},
        {QStringLiteral("chatLabel"), c.unread < 1 ? QStringLiteral("Chat") : QStringLiteral("Chat · ") + QString::number(c.unread)},
        {QStringLiteral("chatLook"), c.urgent ? QStringLiteral("urgent") : c.unread > 0 ? QStringLiteral("unread") : QStringLiteral("plain")},
        {QStringLiteral("expanded"), expanded.contains(c.key)},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("answers"), answers},
    };
}

} // namespace

SiteOrdersState::SiteOrdersState(QObject *parent) : QObject(parent) {}

QObject *SiteOrdersState::screenObject() const { return screen_; }

// An object of another type casts to null and so clears the screen. The old link has to be cut
// before the new one is made, or the former screen would go on triggering `changed` here.
void SiteOrdersState::setScreen(QObject *screen)
{
    auto *s = qobject_cast<SiteScreenState *>(screen);
    if (s == screen_) return;
    disconnect(link_);
    screen_ = s;
    if (s) link_ = connect(s, &SiteScreenState::changed, this, &SiteOrdersState::changed);
    emit screenChanged();
    emit changed();
}

// With receiving turned off the placed side is shown whatever side the screen has picked.
QString SiteOrdersState::shownSide() const
{
    if (!screen_) return QStringLiteral("received");
    return screen_->b2bOff() || screen_->side() == QLatin1String("placed") ? QStringLiteral("placed") : QStringLiteral("received");
}

// Only the shown side's list counts, and a list that arrived empty is loaded too: the optional
// tells "not here yet" from "no orders".
bool SiteOrdersState::loaded() const
{
    if (!screen_) return false;
    const LiveHeld h = screen_->live();
    return (shownSide() == QLatin1String("received") ? h.received : h.placed).has_value();
}

QString SiteOrdersState::error() const { return screen_ ? screen_->liveErrorText() : QString(); }

bool SiteOrdersState::refreshing() const { return screen_ && screen_->liveRefreshing(); }

QVariantMap SiteOrdersState::view() const
{
    if (!screen_) return {};
    const LiveHeld h = screen_->live();
    const OrdersBox b = ordersBox(h.received, h.placed, screen_->b2bOff(), screen_->side(), screen_->stateTab());
    // The dues come from the placed side even while the received side is shown, so their ids may
    // belong to none of the visible cards.
    QVariantList dues;
    for (const QJsonObject &o : b.dues)
        dues.append(QVariantMap{{QStringLiteral("id"), json::textOf(o.value(QLatin1String("id"))).value_or(QString())},
                                {QStringLiteral("line"), dueLine(o)}});
    const QVariantList chips = {
        chipOf("progress", "⏳ Pending", b.progress, "#F59E0B", "#FFFBEB", "#92400E", b.tab),
        chipOf("done", "✅ Completed", b.done, "#16A34A", "#ECFDF5", "#065F46", b.tab),
        chipOf("cancel", "✖ Cancelled", b.cancel, "#EF4444", "#FEF2F2", "#991B1B", b.tab),
    };
    return {{QStringLiteral("receivedButton"), b.receivedButton},
            {QStringLiteral("shownSide"), b.shownSide},
            {QStringLiteral("needsReceived"), b.needsReceived},
            {QStringLiteral("needsPlaced"), b.needsPlaced},
            {QStringLiteral("dues"), dues},
            {QStringLiteral("chips"), chips},
            {QStringLiteral("errorLine"), h.liveError.value_or(QString())},
            {QStringLiteral("emptyText"), b.cards.isEmpty() ? b.emptyText : QString()}};
}

QVariantList SiteOrdersState::cards() const
{
    QVariantList out;
    if (!screen_) return out;
    const LiveHeld h = screen_->live();
    const OrdersBox b = ordersBox(h.received, h.placed, screen_->b2bOff(), screen_->side(), screen_->stateTab());
    // The side is taken from the box's result rather than from the screen, so the wording of the
    // cards matches the list they came from.
    const bool received = b.shownSide == QLatin1String("received");
    const QString site = screen_->makerSite();
    for (const QJsonObject &o : b.cards) out.append(cardOf(o, received, screen_->expanded(), site));
    return out;
}

void SiteOrdersState::pickSide(const QString &side)
{
    if (screen_) screen_->pickSide(side);
}

void SiteOrdersState::pickTab(const QString &key)
{
    if (screen_) screen_->pickStateTab(key);
}

// Takes a card's `key`, with its leading "o", while `chat` and `proof` take the bare `id`.
void SiteOrdersState::toggle(const QString &key)
{
    if (screen_) screen_->toggleExpanded(key);
}

void SiteOrdersState::reload()
{
    if (screen_) screen_->reloadLive();
}

// Searches both lists whichever side is shown, so a due can be opened from the received side. The
// received list goes first and wins if an id is in both; a list that has not loaded is skipped.
// The order is returned as a copy, which stays usable when the lists are replaced.
std::optional<QJsonObject> SiteOrdersState::orderOf(const QString &id) const
{
    if (!screen_) return std::nullopt;
    const LiveHeld h = screen_->live();
    for (const auto *list : {&h.received, &h.placed}) {
        if (!*list) continue;
        for (const QJsonObject &o : **list)
            if (json::textOf(o.value(QLatin1String("id"))).value_or(QString()) == id) return o;
    }
    return std::nullopt;
}

// The returned task is dropped on purpose of no result: the coroutine runs on by itself after this
// call returns.
void SiteOrdersState::chat(const QString &id, QQuickItem *context)
{
    if (const auto order = orderOf(id)) chatOf(*order, context);
}

// The parameters are taken by value because the coroutine outlives its caller, and references
// would dangle after the wait. This object may be destroyed while the chat is open, so past
// `co_await` only the local guarded `screen` is used and no member.
QCoro::Task<void> SiteOrdersState::chatOf(QJsonObject order, QPointer<QQuickItem> context)
{
    QPointer<SiteScreenState> screen = screen_;
    QuelStore *store = screen ? qobject_cast<QuelStore *>(screen->storeObject()) : nullptr;
    if (!context || !store) co_return;
    co_await openOrderChat(context, store, order);
    // Statuses, deals and unread counts may have changed in the chat.
    if (screen && screen->pageShown()) screen->loadLive();
}

void SiteOrdersState::proof(const QString &id, QQuickItem *context)
{
    const auto order = orderOf(id);
    QuelStore *store = screen_ ? qobject_cast<QuelStore *>(screen_->storeObject()) : nullptr;
    if (!order || !store || !context) return;
    showDocument(context, store, proofPathOf(*order), proofNameOf(*order));
}

// `cardOf` gives an answer without a document an empty path, and a tap with such a path does
// nothing.
void SiteOrdersState::document(const QString &path, QQuickItem *context)
{
    QuelStore *store = screen_ ? qobject_cast<QuelStore *>(screen_->storeObject()) : nullptr;
    if (!store || !context || path.isEmpty()) return;
    showDocument(context, store, path);
}

} // namespace quel
