#pragma once
// The order panel above an order chat's messages: a four-step stepper (Accept,
// Amount, Work, Payment), the dates, the deal amount and its payment state,
// proofs, warnings with their deadlines and the buttons the viewer's role
// allows now. It is drawn from the chat's last pull alone; the buttons run the
// order's actions (one at a time) or open the order forms (order_forms.h), and
// every action ends with a new pull.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel {

class OrderChatScreenState;

// ---- formats

// The order tools' rupees, digits grouped the Indian way: 1234567.5 -> "₹12,34,567.50".
// Rounded to paise first; two decimals only when the fraction exceeds 0.001; a
// value that is not a number is shown after "₹" as it came.
QString orderRs(const QJsonValue &value);
// A calendar date as written: "2025-03-05" -> "5 Mar 2025"; unchanged when it does not parse.
QString fmtDay(const QJsonValue &value);
// A time stamp in `zone`: "5 Mar 2025, 16:00"; "" when it does not parse.
QString fmtStamp(const QJsonValue &value, const QTimeZone &zone);
// The same in the machine's zone.
QString fmtStamp(const QJsonValue &value);

// "Deal amount: ₹1,500" -> {"Deal amount:", "₹1,500"}: split at the first ": "
// after the first character; without one the label is empty.
struct LineParts {
    QString label;
    QString value;
};
LineParts lineParts(const QString &text);

// ---- the panel

struct StripStep {
    QString label;
    QString state; // "done", "now", "todo", "skip", "no"
};

struct StripButton {
    QString label;
    QString action; // what it does: "accept", "decline", "changeDate", "deal", "pay", "received",
                    // "notReceived", "confirm", "complete"
    QString kind;   // "primary", "danger" or "" (plain)
    // Set for the actions that ask first, as built when the panel was.
    QString confirm;
    QString confirmAction;
    bool danger = false;
    QString path; // the request's path
    QString done; // the notice after it succeeded
};

struct StripRow {
    // "note": text (warn). "line": label, value, bold, money; buttons on its right.
    // "link": label, path, name. "buttons": buttons. "dates": label (the date),
    // value (the rescheduled part), text (the meeting); buttons on its right.
    // "done": text, and value the closing line.
    QString kind;
    QString text;
    QString label;
    QString value;
    QString path;
    QString name;
    bool warn = false;
    bool bold = false;
    bool money = false;
    QList<StripButton> buttons;
};

struct DealStrip {
    QList<StripStep> steps;
    QList<StripRow> rows;
};

// Everything the panel shows for a pull response, the order `id` and whether
// the panel is open (a closed one shows the stepper alone).
DealStrip dealStrip(const QJsonObject &pulled, const QString &id, bool open);
QVariantMap stripMap(const DealStrip &strip);

// The state texts; "" where they do not apply.
QString overdueText(const QJsonObject &job, bool provider);
QString ackText(const QJsonObject &job, bool provider, const QJsonValue &deal);
QString closingLine(const QJsonObject &job);

inline const QString kActFailed = QStringLiteral("It could not be done. Please try again.");

// The panel's actions for one order chat page.
class DealFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *chat READ chatObject WRITE setChat NOTIFY chatChanged)
    // Where notices, dialogs and forms open.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY chatChanged)
    Q_PROPERTY(QVariantMap strip READ strip NOTIFY stripChanged)
    Q_PROPERTY(bool acting READ acting NOTIFY stripChanged)
public:
    explicit DealFlow(QObject *parent = nullptr);

    QObject *chatObject() const;
    void setChat(QObject *chat);
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page);
    QVariantMap strip() const { return strip_; }
    bool acting() const;

    // A button of the panel was pressed (its map as `strip` gave it).
    Q_INVOKABLE void press(const QVariantMap &button);
    // Asks with the confirmation dialog; true only when confirmed.
    static QCoro::Task<bool> sure(QQuickItem *context, QString text, QString action, bool danger);
    // Runs one order action: one at a time, a notice, then a pull.
    QCoro::Task<void> act(std::function<QCoro::Task<void>()> action, QString doneText);

signals:
    void chatChanged();
    void stripChanged();

private:
    void rebuild();
    QCoro::Task<void> confirmThenAct(StripButton b);
    bool pageOpen() const;

    QPointer<OrderChatScreenState> chat_;
    QPointer<QQuickItem> page_;
    QVariantMap strip_;
    bool acting_ = false;
    bool sheetPrepared_ = false;
};

} // namespace quel
