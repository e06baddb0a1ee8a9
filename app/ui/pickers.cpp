/*
 * Runs two modal pickers, one for a day and one for a time of day. Each coroutine builds a state
 * object, passes it to a QML dialog as the "state" property, waits for the answer, and turns that
 * answer into a value or nothing. Changes to the chosen day funnel through one function that keeps
 * it in range and signals; the month grid is computed afresh from that day. The time is held on
 * the 24-hour clock and converted for display. The state must be set up before the dialog opens,
 * because names and years are constant properties that QML does not read again.
 */
#include "ui/pickers.h"

#include "ui/blocks.h"

#include <QPointer>
#include <QQmlEngine>
#include <algorithm>
#include <memory>

namespace quel {

// ---- dates

DatePickerState::DatePickerState(QObject *parent) : QObject(parent) {}

// Whatever comes in, first_ ends up no later than last_, which std::clamp in show() requires. A
// missing last day, or one before the first, shrinks the range to the single day `first`.
void DatePickerState::setUp(QDate first, QDate initial, QDate last, const QLocale &locale) {
    if (!first.isValid()) first = QDate(1900, 1, 1);
    if (!last.isValid() || last < first) last = first;
    first_ = first;
    last_ = last;
    locale_ = locale;
    show(initial.isValid() ? initial : today_);
}

// Each change of the day ends here, so callers may pass days outside the range: with a last day of
// 20 May, asking for 31 May selects the 20th. An unchanged day sends no signal.
void DatePickerState::show(QDate d) {
    d = std::clamp(d, first_, last_);
    if (d == selected_) return;
    selected_ = d;
    emit changed();
}

QString DatePickerState::selectedText() const { return locale_.toString(selected_, QLocale::LongFormat); }

// For a 31-day month starting on a Wednesday (3) with Sunday (7) as first weekday, lead is (3 - 7
// + 7) % 7 = 3 blanks; 3 + 31 = 34 cells, so one more blank completes the fifth row.
QVariantList DatePickerState::cells() const {
    QVariantList out;
    const QDate start(selected_.year(), selected_.month(), 1);
    // Blanks before the first day, counted from the locale's first weekday.
    const int lead = (start.dayOfWeek() - int(locale_.firstDayOfWeek()) + 7) % 7;
    for (int i = 0; i < lead; ++i) out << QVariantMap{{"day", 0}, {"enabled", false}, {"selected", false}, {"today", false}};
    for (int day = 1; day <= start.daysInMonth(); ++day) {
        const QDate d(start.year(), start.month(), day);
        out << QVariantMap{{"day", day},
                           {"enabled", d >= first_ && d <= last_},
                           {"selected", d == selected_},
                           {"today", d == today_}};
    }
    while (out.size() % 7) out << QVariantMap{{"day", 0}, {"enabled", false}, {"selected", false}, {"today", false}};
    return out;
}

QStringList DatePickerState::weekdays() const {
    QStringList out;
    // Qt numbers weekdays 1 (Monday) to 7 (Sunday). Starting from Sunday, i = 0 gives 6 % 7 + 1 =
    // 7 and i = 1 gives 7 % 7 + 1 = 1, so the names line up with the columns of cells().
    for (int i = 0; i < 7; ++i) out << locale_.dayName((int(locale_.firstDayOfWeek()) - 1 + i) % 7 + 1, QLocale::ShortFormat);
    return out;
}

QStringList DatePickerState::monthNames() const {
    QStringList out;
    // The standalone form is the one for a month named by itself; some languages inflect it inside
    // a full date.
    for (int m = 1; m <= 12; ++m) out << locale_.standaloneMonthName(m, QLocale::LongFormat);
    return out;
}

QVariantList DatePickerState::years() const {
    QVariantList out;
    for (int y = first_.year(); y <= last_.year(); ++y) out << y;
    return out;
}

// Compares months, not days: with a range from 15 March and 2 April selected, going back is
// allowed, and show() then moves 2 March up to the 15th.
bool DatePickerState::canBack() const {
    return QDate(selected_.year(), selected_.month(), 1) > QDate(first_.year(), first_.month(), 1);
}

bool DatePickerState::canForward() const {
    return QDate(selected_.year(), selected_.month(), 1) < QDate(last_.year(), last_.month(), 1);
}

void DatePickerState::pickDay(int day) {
    // A blank cell carries day 0, which makes an invalid date and is ignored.
    const QDate d(selected_.year(), selected_.month(), day);
    // Days out of range are dropped here, as show() would otherwise clamp them and jump to the
    // edge of the range.
    if (d.isValid() && d >= first_ && d <= last_) show(d);
}

// Changing the month or the year keeps the day where that month has it, else its last.
static QDate sameDay(int year, int month, int day) {
    const QDate start(year, month, 1);
    return QDate(year, month, std::min(day, start.daysInMonth()));
}

// From 29 February 2024, the year 2023 gives 28 February.
void DatePickerState::setYear(int year) { show(sameDay(year, selected_.month(), selected_.day())); }
void DatePickerState::setMonth(int month) {
    if (month >= 1 && month <= 12) show(sameDay(selected_.year(), month, selected_.day()));
}
void DatePickerState::moveDays(int days) { show(selected_.addDays(days)); }
void DatePickerState::moveMonths(int months) {
    // Steps from the first of the month, which exists in each month, and only then fits the day.
    // The shortened day is not remembered: 31 January goes to 28 February in a common year, and
    // the next step gives 28 March.
    const QDate m = QDate(selected_.year(), selected_.month(), 1).addMonths(months);
    show(sameDay(m.year(), m.month(), selected_.day()));
}
void DatePickerState::moveYears(int years) { moveMonths(12 * years); }

// ---- times

TimePickerState::TimePickerState(QObject *parent) : QObject(parent) {}

void TimePickerState::setUp(QTime initial, const QLocale &locale) {
    locale_ = locale;
    // Seconds are dropped, and an invalid time opens the picker at noon.
    time_ = initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(12, 0);
    emit changed();
}

// Hours 0 and 12 both read as 12, and 13 reads as 1; pm() tells the halves apart.
int TimePickerState::hour() const {
    const int h = time_.hour() % 12;
    return h == 0 ? 12 : h;
}

QString TimePickerState::amText() const {
    const QString t = locale_.amText();
    return t.isEmpty() ? QStringLiteral("am") : t;
}
QString TimePickerState::pmText() const {
    const QString t = locale_.pmText();
    return t.isEmpty() ? QStringLiteral("pm") : t;
}

void TimePickerState::setHour(int hour12) {
    if (hour12 < 1 || hour12 > 12) return;
    // 12 counts as 0 within its half: 12 am gives 0, 12 pm gives 12 and 3 pm gives 15.
    const int h = hour12 % 12 + (pm() ? 12 : 0);
    time_ = QTime(h, time_.minute());
    emit changed();
}
void TimePickerState::setMinute(int minute) {
    if (minute < 0 || minute > 59) return;
    time_ = QTime(time_.hour(), minute);
    emit changed();
}
void TimePickerState::setPm(bool isPm) {
    // Needed because the step below flips the half of the day: without this check, setting pm
    // twice would return to am.
    if (isPm == pm()) return;
    time_ = QTime((time_.hour() + 12) % 24, time_.minute());
    emit changed();
}
void TimePickerState::moveHours(int hours) {
    // The remainder of a negative number is negative in C++, hence the second step: 1 o'clock
    // moved by -3 gives -2, then 22. Crossing noon or midnight also changes am and pm.
    time_ = QTime(((time_.hour() + hours) % 24 + 24) % 24, time_.minute());
    emit changed();
}
void TimePickerState::moveMinutes(int minutes) {
    // A wheel of its own: the minutes go round without moving the hour.
    time_ = QTime(time_.hour(), ((time_.minute() + minutes) % 60 + 60) % 60);
    emit changed();
}

// ---- the dialogs

namespace {

// The dialog goes with a deferred delete: its state goes the same way, after it.
struct Later {
    void operator()(QObject *o) const { o->deleteLater(); }
};

QVariantMap textProps(const PickerTexts &t) {
    return QVariantMap{{QStringLiteral("title"), t.title}, {QStringLiteral("okText"), t.ok},
                       {QStringLiteral("cancelText"), t.cancel}};
}

} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QQuickItem *context, QDate first, QDate initial, QDate last,
                                           PickerTexts texts) {
    // The state has no parent; this pointer in the coroutine's frame owns it until the answer has
    // been handled.
    std::unique_ptr<DatePickerState, Later> state(new DatePickerState);
    // Keeps the QML engine's garbage collector from deleting an object that the pointer above
    // already owns.
    QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
    state->setUp(first, initial, last, texts.locale);
    QVariantMap props = textProps(texts);
    props.insert(QStringLiteral("state"), QVariant::fromValue<QObject *>(state.get()));
    auto asking = showDialog(context, QStringLiteral("qrc:/quel/qml/DatePickerDialog.qml"), props);
    const QVariant v = co_await std::move(asking);
    if (!v.isValid() || v.isNull()) co_return std::nullopt;
    // The dialog answers with the day's ISO text: a JavaScript Date would carry a zone.
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    // Text that is not an ISO date counts as no choice, like a closed dialog.
    if (!d.isValid()) co_return std::nullopt;
    co_return d;
}

QCoro::Task<std::optional<QTime>> pickTime(QQuickItem *context, QTime initial, PickerTexts texts) {
    std::unique_ptr<TimePickerState, Later> state(new TimePickerState);
    QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
    state->setUp(initial, texts.locale);
    QVariantMap props = textProps(texts);
    props.insert(QStringLiteral("state"), QVariant::fromValue<QObject *>(state.get()));
    auto asking = showDialog(context, QStringLiteral("qrc:/quel/qml/TimePickerDialog.qml"), props);
    const QVariant v = co_await std::move(asking);
    if (!v.isValid() || v.isNull()) co_return std::nullopt;
    // The dialog answers with the minutes of the day it shows.
    bool ok = false;
    const int minutes = v.toInt(&ok);
    // Valid answers run from 0 to 1439; 870 becomes 14:30.
    if (!ok || minutes < 0 || minutes >= 24 * 60) co_return std::nullopt;
    co_return QTime(minutes / 60, minutes % 60);
}

void registerPickerTypes() {
    // Makes repeated calls harmless: only the first one registers.
    static bool done = false;
    if (done) return;
    done = true;
    qmlRegisterUncreatableType<DatePickerState>("Quelmo", 1, 0, "DatePickerState", QStringLiteral("made by pickDate"));
    qmlRegisterUncreatableType<TimePickerState>("Quelmo", 1, 0, "TimePickerState", QStringLiteral("made by pickTime"));
}

} // namespace quel
