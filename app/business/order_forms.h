#pragma once
// The small forms the order panel's buttons open in a centred popup 460 wide:
// accepting a request or changing its date (with an optional meeting), the
// provider's proof of completion, the deal amount with the UPI ID the money
// goes to, and the customer's payment by UPI QR code with a screenshot as
// proof. A picked file travels inside the JSON body as a data URL. Dates are
// picked in India time. Whatever way a form closes, the order chat pulls again.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QQmlEngine;

namespace quel {

class DealFlow;
class OrderChatScreenState;

// ---- picked files

struct Pick {
    QString fileName;
    QString mimeType;
    QByteArray bytes;
};

// The MIME type for a file name's extension (pdf, jpg, jpeg, png, webp); "" for any other.
QString mimeOfName(const QString &fileName);
// The extension: the text after the last ".", lower-cased; "" without one.
QString extensionOf(const QString &fileName);
QString dataUrl(const Pick &pick);
// {"fileName", "mimeType", "base64Data"}: how a file travels to the service.
QJsonObject proofObject(const Pick &pick);
// Why a file of this name and size cannot be taken; nothing when it can.
std::optional<QString> pickProblem(const QString &fileName, qint64 size, const QStringList &allowed, qint64 largest,
                                   const QString &tooBig);
// "📎 report.pdf · 2 KB" (kilobytes rounded up).
QString pickLine(const QString &fileName, qint64 size);

inline const QStringList kProofKinds{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
inline const QStringList kPayKinds{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("webp"), QStringLiteral("pdf")};
inline constexpr qint64 kProofLargest = 2097152;
inline constexpr qint64 kPayLargest = 3145728;
inline const QString kWrongKind = QStringLiteral("That kind of file cannot be sent here.");
inline const QString kUnreadable = QStringLiteral("That file could not be read.");
inline const QString kProofTooBig = QStringLiteral("That file is larger than 2MB. Please attach a smaller one.");
inline const QString kPayTooBig = QStringLiteral("That file is larger than 3MB. Please attach a smaller one.");

// ---- dates

// Today in India (UTC + 5:30) as yyyy-mm-dd, whatever the machine's zone.
QString todayIst(const QDateTime &now);
QString todayIst();
// The calendar's range: from today in India to 730 days on.
QDate firstPickDay(const QDateTime &now);
QDate lastPickDay(const QDateTime &now);
// Where the calendar opens: the present value when it is a date not before `first`, else `first`.
QDate pickDayStart(const QString &value, QDate first);
// Where the time picker opens for a time text: "9:5" -> 09:05, "x:30" -> 10:30, else 10:00.
QTime timeStart(const QString &text);
// "HH:MM", two digits each.
QString timeText(QTime t);

// The date form's check and body.
std::optional<QString> dateCheck(const QString &completionDate, bool meetingOn, const QString &meetingDate,
                                 const QString &meetingTime);
QJsonObject dateBody(const QString &completionDate, bool meetingOn, const QString &meetingDate,
                     const QString &meetingTime, const QString &where);

// ---- deal and payment

// The deal form's first paragraph for the order.
QString dealIntro(const QJsonObject &job);
// The pink box of mode "admin".
QString adminText(const QJsonObject &setting);
// The line under the UPI field (modes other than "admin" and "broken").
QString upiNote(const QString &mode, const QJsonObject &setting);
QJsonObject dealBody(const QString &amount, const QString &upi, const QString &note, const QString &mode);
// The payment form's line: "To Kabir Shah · Bathroom tiling #1040".
QString payToLine(const QJsonObject &deal, const QJsonObject &job);
// The QR picture's bytes from the reply's `qr` (a data URL); nothing otherwise.
std::optional<QByteArray> qrBytes(const QJsonValue &qr);
// Deal text members that count as none: absent, empty or "null".
QString dealText(const QJsonObject &deal, const char *key);

inline const QString kBrokenText =
    QStringLiteral("Your CRM team's UPI ID was changed outside Brovenhal, so payments are stopped for your safety. Ask "
                   "your CRM admin to save it again.");
inline const QString kPayNotOpened = QStringLiteral("The payment could not be opened.");
inline const QString kNoPayment = QStringLiteral("There is no payment waiting on this job.");

// One open form: what the popup shows and sends.
class OrderForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind CONSTANT) // "accept", "schedule", "proof", "deal", "pay"
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QQuickItem *popup READ popup WRITE setPopup NOTIFY changed)
    // The date form.
    Q_PROPERTY(QString completionDate READ completionDate WRITE setCompletionDate NOTIFY changed)
    Q_PROPERTY(bool meetingOn READ meetingOn WRITE setMeetingOn NOTIFY changed)
    Q_PROPERTY(QString meetingDate READ meetingDate WRITE setMeetingDate NOTIFY changed)
    Q_PROPERTY(QString meetingTime READ meetingTime WRITE setMeetingTime NOTIFY changed)
    Q_PROPERTY(QString where READ where WRITE setWhere NOTIFY changed)
    // The proof and payment forms.
    Q_PROPERTY(QString pickLine READ pickText NOTIFY changed)
    // The deal form.
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(QString upi READ upi WRITE setUpi NOTIFY changed)
    Q_PROPERTY(QString dealNote READ dealNote WRITE setDealNote NOTIFY changed)
    Q_PROPERTY(QString mode READ mode CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QString adminBox READ adminBox CONSTANT)
    Q_PROPERTY(QString upiHelp READ upiHelp CONSTANT)
    // The payment form.
    Q_PROPERTY(QString payTo READ payTo CONSTANT)
    Q_PROPERTY(QString qrSource READ qrSource CONSTANT)
    Q_PROPERTY(QString payUpi READ payUpi CONSTANT)
    Q_PROPERTY(QString payNote READ payNote CONSTANT)
public:
    struct Setup {
        QString kind, title, note, actionLabel, doneText, path, fallback;
    };
    OrderForm(Setup setup, QPointer<OrderChatScreenState> chat, QQuickItem *page, QObject *parent = nullptr);

    QString kind() const { return s_.kind; }
    QString title() const { return s_.title; }
    QString note() const { return s_.note; }
    QString actionLabel() const { return s_.actionLabel; }
    QString error() const { return error_; }
    bool busy() const { return busy_; }
    QQuickItem *popup() const { return popup_; }
    void setPopup(QQuickItem *p);

    QString completionDate() const { return completionDate_; }
    void setCompletionDate(const QString &v) { set(completionDate_, v); }
    bool meetingOn() const { return meetingOn_; }
    void setMeetingOn(bool v);
    QString meetingDate() const { return meetingDate_; }
    void setMeetingDate(const QString &v) { set(meetingDate_, v); }
    QString meetingTime() const { return meetingTime_; }
    void setMeetingTime(const QString &v) { set(meetingTime_, v); }
    QString where() const { return where_; }
    void setWhere(const QString &v) { set(where_, v); }

    QString pickText() const { return pick_ ? pickLine(pick_->fileName, pick_->bytes.size()) : QString(); }
    const std::optional<Pick> &pick() const { return pick_; }

    QString amount() const { return amount_; }
    void setAmount(const QString &v) { set(amount_, v); }
    QString upi() const { return upi_; }
    void setUpi(const QString &v) { set(upi_, v); }
    QString dealNote() const { return dealNote_; }
    void setDealNote(const QString &v);
    QString mode() const { return mode_; }
    QString intro() const { return intro_; }
    QString adminBox() const { return adminBox_; }
    QString upiHelp() const { return upiHelp_; }

    QString payTo() const { return payTo_; }
    QString qrSource() const { return qrSource_; }
    QString payUpi() const { return payUpi_; }
    QString payNote() const { return payNote_; }

    // Filled in by the openers before the popup shows.
    void fillDate(const QJsonObject &job);
    void fillDeal(const QJsonObject &job, const std::optional<QJsonObject> &deal, const QString &upi,
                  const std::optional<QJsonObject> &setting);
    void fillPay(const QJsonObject &job, const QJsonObject &deal, const std::optional<QByteArray> &qr);

    // The form's check and its request's body; the check's text, or nothing when it may be sent.
    std::optional<QString> check() const;
    QJsonObject body() const;

    Q_INVOKABLE void send();
    Q_INVOKABLE void chooseFile();
    // "completion" or "meeting": the calendar for that date field.
    Q_INVOKABLE void pickDay(const QString &which);
    Q_INVOKABLE void pickTime();
    Q_INVOKABLE void copyUpi();
    Q_INVOKABLE void close();

    // Tests may set what the picker dialogs answer; the real dialogs otherwise.
    static inline std::function<QDateTime()> now;

signals:
    void changed();

private:
    void set(QString &field, const QString &v);
    QCoro::Task<void> runSend();
    QCoro::Task<void> runPick();
    QCoro::Task<void> runPickDay(QString which);
    QCoro::Task<void> runPickTime();
    bool pageOpen() const;
    void notice(const QString &text);

    Setup s_;
    QPointer<OrderChatScreenState> chat_;
    QPointer<QQuickItem> page_;
    QPointer<QQuickItem> popup_;
    QString error_;
    bool busy_ = false;
    QString completionDate_;
    bool meetingOn_ = false;
    QString meetingDate_, meetingTime_, where_;
    std::optional<Pick> pick_;
    QString amount_, upi_, dealNote_, mode_, intro_, adminBox_, upiHelp_;
    QString payTo_, qrSource_, payUpi_, payNote_;
};

// Reads a picked file: nothing (after a notice on `context`) when it cannot be taken.
QCoro::Task<std::optional<Pick>> pickFile(QPointer<QQuickItem> context, QStringList allowed, qint64 largest,
                                          QString tooBig);

// Opens the form a panel button asks for: "accept", "changeDate", "deal", "pay"
// or "complete"; the chat pulls once it has closed.
QCoro::Task<void> openOrderForm(QPointer<DealFlow> flow, QString action);
// Starts compiling the forms' sheet in the background for `owner`'s lifetime, so
// that the first form a chat opens does not wait for it.
void prepareOrderSheet(QQmlEngine *engine, QObject *owner);

} // namespace quel
