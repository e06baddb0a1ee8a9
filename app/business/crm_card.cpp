/*
 * Turns the service's answer about a CRM plan into the texts, colours and rows of a card. begin
 * starts the first load, run fetches the map and stores it or an error, and changed tells QML to
 * read again. The view is not stored: view calls crmView on the last map with the current clock
 * and system time zone, so the days left are right at each read. crmView and its helpers take time
 * and zone as arguments and touch no shared state.
 */
#include "business/crm_card.h"

#include "business/service_ask.h"
#include "core/json_read.h"
#include "ui/open_page.h"

#include <QDateTime>
#include <QGuiApplication>
#include <cmath>

namespace quel {

namespace {

constexpr qint64 kDayMs = 86400000;
const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString textForm(const QJsonValue &v) { return json::textOf(v).value_or(QString()); }

// Saturating, so a huge number from the service never overflows.
qint64 sat(long double v) {
    // As a long double the limit may round up to 2^63, which qint64 cannot hold; comparing with >=
    // keeps that value away from the cast.
    if (v >= static_cast<long double>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    if (v <= static_cast<long double>(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
    return qint64(v);
}

} // namespace

// Accepts a number or a text holding one. Whatever can't be read becomes 0, which the callers
// treat as not given.
qint64 crmNumber(const QJsonValue &v) {
    if (v.isDouble()) return json::wholeOf(v).value_or(0);
    return json::integerOfText(textForm(v)).value_or(0);
}

QString crmDate(qint64 ms, const QTimeZone &zone) {
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms, zone).date();
    // An invalid date has month 0, which would index kMonths at -1.
    if (!d.isValid()) return {};
    return QString::number(d.day()) + QLatin1Char(' ') + QLatin1String(kMonths[d.month() - 1]) + QLatin1Char(' ') +
           QString::number(d.year());
}

// Part days count as whole ones: 25 hours ahead gives 2, one hour ahead 1, and an end one hour
// past 0. An end below 1 means no end date and gives -1, the same as an end 25 hours past.
// Subtracting as long double avoids integer overflow.
qint64 crmDaysLeft(qint64 end, qint64 nowMs) {
    if (end < 1) return -1;
    return sat(std::ceil((static_cast<long double>(end) - static_cast<long double>(nowMs)) / kDayMs));
}

CrmView crmView(const QJsonValue &value, qint64 nowMs, const QTimeZone &zone) {
    CrmView v;
    const QJsonObject map = value.toObject();
    const QJsonObject access = map.value(QLatin1String("access")).toObject();
    const QJsonValue memberValue = map.value(QLatin1String("membership"));
    // An empty object still counts as a membership; a null, missing or other value does not.
    const std::optional<QJsonObject> membership =
        memberValue.isObject() ? std::optional<QJsonObject>(memberValue.toObject()) : std::nullopt;
    const QJsonValue statusValue = access.value(QLatin1String("status"));
    const QString status =
        (statusValue.isUndefined() || statusValue.isNull()) ? QStringLiteral("none") : textForm(statusValue);
    const qint64 end = crmNumber(access.value(QLatin1String("validUntil")));
    const qint64 length = crmNumber(access.value(QLatin1String("days")));
    qint64 taken = crmNumber(access.value(QLatin1String("decidedMs")));
    const qint64 asked = crmNumber(access.value(QLatin1String("appliedMs")));
    // With both an end and a length, the start is worked out from them and replaces decidedMs: an
    // end on 10 June and 30 days give 11 May.
    if (end > 0 && length > 0) taken = sat(static_cast<long double>(end) - static_cast<long double>(length) * kDayMs);
    const qint64 left = crmDaysLeft(end, nowMs);
    const bool paid = access.value(QLatin1String("plan")).toString() == QLatin1String("paid");
    const qint64 amount = crmNumber(access.value(QLatin1String("amount")));

    if (status == QLatin1String("active")) {
        v.pill = QStringLiteral("Active");
        v.pillColor = kCrmGreen;
    } else if (status == QLatin1String("expired")) {
        v.pill = QStringLiteral("Expired");
        v.pillColor = kCrmRed;
    } else if (status == QLatin1String("applied")) {
        v.pill = QStringLiteral("Waiting for Brovenhal");
        v.pillColor = kCrmAmber;
    } else if (status == QLatin1String("payment")) {
        v.pill = QStringLiteral("Payment due");
        v.pillColor = kCrmAmber;
    } else if (status == QLatin1String("off")) {
        v.pill = QStringLiteral("Turned off");
        v.pillColor = kCrmRed;
    } else {
        // Also reached by a status not listed above, which gets this pill but still goes on to the
        // facts, as only "none" returns early.
        v.pill = QStringLiteral("Not taken");
        v.pillColor = kCrmGrey;
    }

    const bool none = status == QLatin1String("none");
    // A membership shows only while there is no plan status; any other status takes precedence and
    // leads to the facts.
    if (membership && none) {
        v.mode = QStringLiteral("member");
        const QString name = textForm(membership->value(QLatin1String("name")));
        v.memberName = name.trimmed().isEmpty() ? QStringLiteral("—") : name;
        const qint64 joined = crmNumber(membership->value(QLatin1String("joinedMs")));
        if (joined > 0) v.joined = crmDate(joined, zone);
        return v;
    }
    if (none) {
        v.mode = QStringLiteral("none");
        return v;
    }
    v.mode = QStringLiteral("facts");
    const bool active = status == QLatin1String("active");
    const bool expired = status == QLatin1String("expired");
    // Rows appear in the order they are added, none of them a link; the website row is appended
    // directly for that reason.
    auto add = [&v](QString label, QString value, std::optional<QColor> color = std::nullopt) {
        v.facts.append(CrmFact{std::move(label), std::move(value), color, false});
    };
    // A paid plan of 500 reads "Paid · ₹500"; without an amount of at least 1 it is just "Paid".
    add(QStringLiteral("Plan"), paid ? (amount >= 1 ? QStringLiteral("Paid · ₹") + QString::number(amount)
                                                    : QStringLiteral("Paid"))
                                     : QStringLiteral("Free"));
    const QString business = textForm(access.value(QLatin1String("business")));
    if (!business.trimmed().isEmpty()) add(QStringLiteral("Business"), business);
    if ((active || expired) && taken > 0) add(QStringLiteral("Taken on"), crmDate(taken, zone));
    if (active || expired)
        add(expired ? QStringLiteral("Ended on") : QStringLiteral("Expires on"),
            end < 1 ? QStringLiteral("No end date") : crmDate(end, zone));
    // The test for 0 leaves out the -1 of a plan without an end. 8 days left are green, 7 are red.
    if (active && left >= 0)
        add(QStringLiteral("Days left"), left == 1 ? QStringLiteral("1 day") : QString::number(left) + QStringLiteral(" days"),
            left > 7 ? kCrmGreen : kCrmRed);
    if ((active || expired) && length > 0) add(QStringLiteral("Plan length"), QString::number(length) + QStringLiteral(" days"));
    if (status == QLatin1String("applied") && asked > 0) add(QStringLiteral("Asked on"), crmDate(asked, zone));
    // An amount of 500 with a length of 30 reads "₹500 for 30 days"; without a length the second
    // half is dropped.
    if (status == QLatin1String("payment"))
        add(QStringLiteral("To pay"),
            QStringLiteral("₹") + QString::number(amount) +
                (length >= 1 ? QStringLiteral(" for ") + QString::number(length) + QStringLiteral(" days") : QString()),
            kCrmAmber);
    const qint64 seats = crmNumber(access.value(QLatin1String("seats")));
    if (seats > 0) add(QStringLiteral("Team seats"), QString::number(seats));
    const QString note = textForm(access.value(QLatin1String("adminNote")));
    if (!note.trimmed().isEmpty()) add(QStringLiteral("Brovenhal says"), note);
    // site keeps the full address for openSite, and only the shown text loses its scheme. The
    // early returns above leave site empty, so openSite does nothing in those modes.
    v.site = textForm(map.value(QLatin1String("site")));
    if (!v.site.isEmpty()) {
        QString shown = v.site;
        if (shown.startsWith(QLatin1String("http://")))
            shown = shown.mid(7);
        else if (shown.startsWith(QLatin1String("https://")))
            shown = shown.mid(8);
        v.facts.append(CrmFact{QStringLiteral("Website"), shown, std::nullopt, true});
    }
    return v;
}

CrmPlanCardState::CrmPlanCardState(QObject *parent) : QObject(parent) {
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // A resume reloads only after begin, so a card not yet started sends no request.
    onResume(this, &active_, [this] {
        if (begun_) load();
    });
}

QObject *CrmPlanCardState::storeObject() const { return store_.data(); }

// Setting the store loads nothing by itself; the next load uses it.
void CrmPlanCardState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

CrmView CrmPlanCardState::view() const {
    // Before the first answer the empty object yields the mode "none" and the pill "Not taken".
    return crmView(map_.value_or(QJsonObject()), now(), QTimeZone::systemTimeZone());
}

QVariantList CrmPlanCardState::facts() const {
    QVariantList out;
    // A row without its own colour gets an empty string, since a QML map has no optional.
    for (const CrmFact &f : view().facts)
        out << QVariantMap{{QStringLiteral("label"), f.label},
                           {QStringLiteral("value"), f.value},
                           {QStringLiteral("color"), f.color ? f.color->name(QColor::HexArgb) : QString()},
                           {QStringLiteral("link"), f.link}};
    return out;
}

void CrmPlanCardState::begin() {
    if (begun_) return;
    // Set before loading, so a second begin cannot start another first load.
    begun_ = true;
    active_ = qGuiApp->applicationState() == Qt::ApplicationActive;
    load();
}

void CrmPlanCardState::load() { run(); }

QCoro::Task<void> CrmPlanCardState::run() {
    // The card can be destroyed while the request is pending, so no member may be touched after
    // the wait until self is checked.
    QPointer<CrmPlanCardState> self(this);
    auto asking = askService(store_, QStringLiteral("GET"), QStringLiteral("/api/crm"), kCrmLoadFailed);
    const Asked got = co_await std::move(asking);
    if (!self) co_return;
    takeMap(got, map_, error_);
    emit changed();
}

void CrmPlanCardState::openSite() {
    const QString site = view().site;
    // Only a whole web address; a failure to open is ignored.
    if (site.contains(QLatin1String("://"))) openPage(site);
}

} // namespace quel
