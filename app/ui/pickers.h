#pragma once
// The date and time pickers every screen shares: modal dialogs over the window,
// driven by mouse or keyboard (arrows move, Page Up and Page Down turn the
// month, with Ctrl the year; Enter picks; Escape closes), in the caller's
// language. Their state lives here; DatePickerDialog.qml and
// TimePickerDialog.qml lay it out.
#include <QDate>
#include <QLocale>
#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// The words of a picker: its title and its two buttons, and the locale of its
// month, weekday and am/pm names.
struct PickerTexts {
    QString title;
    QString ok = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
    QLocale locale = QLocale(QLocale::English, QLocale::India);
};

// A day from `first` to `last`, opening on `initial` (moved inside the range);
// nothing when the picker was closed without a choice.
QCoro::Task<std::optional<QDate>> pickDate(QQuickItem *context, QDate first, QDate initial, QDate last,
                                           PickerTexts texts);
// A time of day to the minute, opening on `initial`; nothing when closed.
QCoro::Task<std::optional<QTime>> pickTime(QQuickItem *context, QTime initial, PickerTexts texts);

// The month on show and the chosen day.
class DatePickerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed)
    Q_PROPERTY(QDate selected READ selected NOTIFY changed)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY changed)
    // The chosen day as "yyyy-MM-dd", what the dialog answers with.
    Q_PROPERTY(QString iso READ iso NOTIFY changed)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
    Q_PROPERTY(QStringList monthNames READ monthNames CONSTANT)
    Q_PROPERTY(QVariantList years READ years CONSTANT)
    Q_PROPERTY(bool canBack READ canBack NOTIFY changed)
    Q_PROPERTY(bool canForward READ canForward NOTIFY changed)
public:
    explicit DatePickerState(QObject *parent = nullptr);
    // The range, the day shown first and the locale of the names.
    void setUp(QDate first, QDate initial, QDate last, const QLocale &locale);

    int year() const { return selected_.year(); }
    int month() const { return selected_.month(); }
    QDate selected() const { return selected_; }
    QString selectedText() const;
    QString iso() const { return selected_.toString(Qt::ISODate); }
    // The month's grid, a week a row from the locale's first weekday: for each
    // cell {day (0 for a blank), enabled, selected, today}.
    QVariantList cells() const;
    QStringList weekdays() const;
    QStringList monthNames() const;
    QVariantList years() const;
    bool canBack() const;
    bool canForward() const;

    Q_INVOKABLE void pickDay(int day);
    Q_INVOKABLE void setYear(int year);
    Q_INVOKABLE void setMonth(int month);
    Q_INVOKABLE void moveDays(int days);
    Q_INVOKABLE void moveMonths(int months);
    Q_INVOKABLE void moveYears(int years);

    void setToday(QDate today) { today_ = today; }

signals:
    void changed();

private:
    void show(QDate d);

    QDate first_ = QDate(1900, 1, 1);
    QDate last_ = QDate(2100, 12, 31);
    QDate selected_ = QDate::currentDate();
    QDate today_ = QDate::currentDate();
    QLocale locale_;
};

// The time on show, on the 12-hour clock with am and pm.
class TimePickerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int hour READ hour NOTIFY changed)     // 1..12
    Q_PROPERTY(int minute READ minute NOTIFY changed) // 0..59
    Q_PROPERTY(bool pm READ pm NOTIFY changed)
    // The minutes of the day, what the dialog answers with.
    Q_PROPERTY(int minutes READ minutes NOTIFY changed)
    Q_PROPERTY(QString amText READ amText CONSTANT)
    Q_PROPERTY(QString pmText READ pmText CONSTANT)
public:
    explicit TimePickerState(QObject *parent = nullptr);
    void setUp(QTime initial, const QLocale &locale);

    int hour() const;
    int minute() const { return time_.minute(); }
    bool pm() const { return time_.hour() >= 12; }
    QTime time() const { return time_; }
    int minutes() const { return time_.hour() * 60 + time_.minute(); }
    QString amText() const;
    QString pmText() const;

    Q_INVOKABLE void setHour(int hour12);
    Q_INVOKABLE void setMinute(int minute);
    Q_INVOKABLE void setPm(bool pm);
    Q_INVOKABLE void moveHours(int hours);
    Q_INVOKABLE void moveMinutes(int minutes);

signals:
    void changed();

private:
    QTime time_ = QTime(12, 0);
    QLocale locale_;
};

// Registers the pickers' types under "Quelmo 1.0"; safe to call again.
void registerPickerTypes();

} // namespace quel
