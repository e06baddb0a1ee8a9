/*
 * Runs the popup forms an order's chat opens: accepting a job, changing its date, proving
 * completion, setting the deal amount and paying it. openOrderForm picks the texts and the path
 * for an action, fetches what that form needs, fills an OrderForm and passes it to sheet(), which
 * shows the popup and afterwards pulls the chat again. Inside the popup, send() validates with
 * check(), builds the JSON with body() and posts it. Coroutines hold QPointers because the page,
 * the chat, the store or the form can disappear during an await. The free functions hold the
 * parsing, date and wording rules without touching any form.
 */
#include "business/order_forms.h"

#include "business/deal_flow.h"
#include "business/order_chat.h"
#include "business/popup.h"
#include "core/api.h"
#include "core/json_read.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/file_dialogs.h"
#include "ui/pickers.h"
#include "ui/ui_helpers.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>

namespace quel {

namespace {

// Turns "no text" from json::textOf into an empty string, so callers only have to test isEmpty().
QString textOf(const QJsonValue &v) { return json::textOf(v).value_or(QString()); }
QString textIn(const QJsonObject &o, const char *key) { return textOf(o.value(QLatin1String(key))); }

// These two are shown when a request fails with something other than an ApiError; an ApiError
// brings its own message.
const QString kDateFallback = QStringLiteral("It could not be saved. Please try again.");
const QString kSendFallback = QStringLiteral("It could not be sent. Please try again.");
// Seconds ahead of UTC: 19800 is 5 h 30 min.
constexpr qint64 kIstOffset = 19800;
// How far ahead a date may be picked, in seconds: 63072000 is 730 days of 86400.
constexpr qint64 kPickSpan = 63072000;

} // namespace

// ---------------------------------------------------------------- files

QString extensionOf(const QString &fileName) {
    // The last dot decides and the result is lower case: "scan.v2.PDF" gives "pdf". A name without
    // a dot, or ending in one, gives an empty string.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

// Goes by the name alone and never looks at the content. An empty result means the kind is
// unknown, which pickProblem turns into a refusal.
QString mimeOfName(const QString &fileName) {
    const QString ext = extensionOf(fileName);
    if (ext == QLatin1String("pdf")) return QStringLiteral("application/pdf");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("png")) return QStringLiteral("image/png");
    if (ext == QLatin1String("webp")) return QStringLiteral("image/webp");
    return {};
}

// The whole content is held in memory as base64, about a third larger than the file, so the size
// limits in pickFile also bound the request.
QString dataUrl(const Pick &pick) {
    return QStringLiteral("data:") + pick.mimeType + QStringLiteral(";base64,") + QString::fromLatin1(pick.bytes.toBase64());
}

// base64Data carries the full data URL with its "data:" prefix, not bare base64.
QJsonObject proofObject(const Pick &pick) {
    return {{QStringLiteral("fileName"), pick.fileName},
            {QStringLiteral("mimeType"), pick.mimeType},
            {QStringLiteral("base64Data"), dataUrl(pick)}};
}

// Returns the message to show, or nothing when the file is acceptable. The kind is judged before
// the size, so a large file of a wrong kind is reported as the wrong kind; a file of exactly
// `largest` bytes passes.
std::optional<QString> pickProblem(const QString &fileName, qint64 size, const QStringList &allowed, qint64 largest,
                                   const QString &tooBig) {
    const QString ext = extensionOf(fileName);
    // Both tests are needed: an extension in `allowed` that mimeOfName doesn't know would
    // otherwise be sent with an empty MIME type.
    if (mimeOfName(fileName).isEmpty() || !allowed.contains(ext)) return kWrongKind;
    if (size > largest) return tooBig;
    return std::nullopt;
}

QString pickLine(const QString &fileName, qint64 size) {
    // Rounds up to whole KB: 1 byte shows 1 KB, 1024 shows 1 and 1025 shows 2. A negative size
    // counts as 0.
    const qint64 kb = (std::max<qint64>(0, size) + 1023) / 1024;
    return QStringLiteral("📎 ") + fileName + QStringLiteral(" · ") + QString::number(kb) + QStringLiteral(" KB");
}

// Asks for a file, validates it and reads it whole. Every refusal ends in nullopt after a toast,
// while a cancelled dialog ends in nullopt silently; the caller can't tell them apart and needs no
// message of its own.
QCoro::Task<std::optional<Pick>> pickFile(QPointer<QQuickItem> context, QStringList allowed, qint64 largest,
                                          QString tooBig) {
    const QString title = QStringLiteral("Choose a file");
    const QString filter = nameFilter(QStringLiteral("Files"), allowed);
    const QString folder = documentsFolder();
    auto asking = chooseFileToOpen(context, title, filter, folder);
    const FileChoice choice = co_await std::move(asking);
    if (choice.path.isEmpty()) {
        // An empty path means cancelled or failed, and only a failure is announced. `context` is
        // tested again because the item may have been destroyed while the dialog was open.
        if (choice.failed && context) toast(context, kUnreadable);
        co_return std::nullopt;
    }
    const QFileInfo info(choice.path);
    const QString name = info.fileName();
    // Checked on the file's metadata first, so a file that is far too large is refused without
    // being opened.
    if (const auto problem = pickProblem(name, info.size(), allowed, largest, tooBig)) {
        if (context) toast(context, *problem);
        co_return std::nullopt;
    }
    QFile file(choice.path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (context) toast(context, kUnreadable);
        co_return std::nullopt;
    }
    // Read at most one byte past the limit: a file that grew is still refused.
    const QByteArray bytes = file.read(largest + 1);
    // read() also returns an empty or short array on failure, so the error state is what separates
    // a broken read from a small file.
    if (file.error() != QFileDevice::NoError) {
        if (context) toast(context, kUnreadable);
        co_return std::nullopt;
    }
    if (bytes.size() > largest) {
        if (context) toast(context, tooBig);
        co_return std::nullopt;
    }
    co_return Pick{name, mimeOfName(name), bytes};
}

// ---------------------------------------------------------------- dates

QString todayIst(const QDateTime &now) {
    // The shift comes before date(), since the other order would give the UTC day during the first
    // five and a half hours of each Indian day.
    return now.toUTC().addSecs(kIstOffset).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString todayIst() { return todayIst(QDateTime::currentDateTimeUtc()); }

// The same day as todayIst, as a QDate for the picker's lower bound.
QDate firstPickDay(const QDateTime &now) { return now.toUTC().addSecs(kIstOffset).date(); }

// Counts 730 days, not two calendar years: from 10 January 2024 it ends on 9 January 2026, because
// 2024 has a leap day.
QDate lastPickDay(const QDateTime &now) { return now.toUTC().addSecs(kIstOffset + kPickSpan).date(); }

// The day the picker opens on. An empty, unreadable or already past value falls back to `first`,
// so the start never lies before the picker's lower bound.
QDate pickDayStart(const QString &value, QDate first) {
    const QDate d = QDate::fromString(value, Qt::ISODate);
    return d.isValid() && d >= first ? d : first;
}

// Reads "H:M" leniently for the picker's starting time. "9:5" gives 09:05, "x:30" gives 10:30 and
// "14:x" gives 14:00; text without exactly one colon, or out of range like "25:00", gives 10:00.
QTime timeStart(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2) return QTime(10, 0);
    bool okH = false, okM = false;
    int h = parts[0].trimmed().toInt(&okH);
    int m = parts[1].trimmed().toInt(&okM);
    if (!okH) h = 10;
    if (!okM) m = 0;
    const QTime t(h, m);
    return t.isValid() ? t : QTime(10, 0);
}

// Always two digits each on the 24-hour clock, as in "09:05"; timeStart reads this form back.
QString timeText(QTime t) { return t.toString(QStringLiteral("HH:mm")); }

// Returns the first problem found, the completion date before the meeting. The place is not
// required, and the meeting fields are ignored while the meeting is switched off.
std::optional<QString> dateCheck(const QString &completionDate, bool meetingOn, const QString &meetingDate,
                                 const QString &meetingTime) {
    if (completionDate.isEmpty()) return QStringLiteral("Choose the date the work will be completed.");
    if (meetingOn && (meetingDate.isEmpty() || meetingTime.isEmpty()))
        return QStringLiteral("A meeting needs both a date and a time.");
    return std::nullopt;
}

QJsonObject dateBody(const QString &completionDate, bool meetingOn, const QString &meetingDate,
                     const QString &meetingTime, const QString &where) {
    // With no meeting the key is still sent, with an explicit null, even if a date or time typed
    // earlier is still held in the form.
    QJsonValue meeting(QJsonValue::Null);
    if (meetingOn)
        meeting = QJsonObject{{QStringLiteral("date"), meetingDate},
                              {QStringLiteral("time"), meetingTime},
                              {QStringLiteral("where"), where.trimmed()}};
    return {{QStringLiteral("completionDate"), completionDate}, {QStringLiteral("meeting"), meeting}};
}

// ---------------------------------------------------------------- deal and payment

QString dealText(const QJsonObject &deal, const char *key) {
    // The literal text "null" counts as no value, so it never appears in a field of the form.
    const QString t = textIn(deal, key);
    return t == QLatin1String("null") ? QString() : t;
}

QString dealIntro(const QJsonObject &job) {
    QString out;
    // Only a JSON true counts as free. A missing or differently typed value keeps the sentence
    // about the advance.
    if (job.value(QLatin1String("free")) != QJsonValue(true))
        out = QStringLiteral("The advance of ") + orderRs(job.value(QLatin1String("amount"))) +
              QStringLiteral(" was paid online and reaches you from Brovenhal after the work is done. ");
    return out + QStringLiteral("Enter the amount you agreed in the chat. The client gets a QR code for exactly this "
                                "amount after you mark the work completed.");
}

QString adminText(const QJsonObject &setting) {
    return QStringLiteral("Paid to your CRM team: ") + textIn(setting, "payee") + QStringLiteral(" · ") +
           textIn(setting, "upi") + QStringLiteral("\nSet by your CRM admin ") + textIn(setting, "name") +
           QStringLiteral(": the client pays to this UPI ID.");
}

// Mode "member" adds who records the due, with "your team" standing in for a missing name. Other
// modes, including the empty one used when no setting was loaded, get only the first sentence.
QString upiNote(const QString &mode, const QJsonObject &setting) {
    QString out = QStringLiteral("The money goes straight to this UPI ID. Check it carefully.");
    if (mode == QLatin1String("member")) {
        QString name = textIn(setting, "name");
        if (name.isEmpty()) name = QStringLiteral("your team");
        out += QStringLiteral(" Once confirmed, it is written in ") + name +
               QStringLiteral("'s Rar Uri as your due (CRM team).");
    }
    return out;
}

QJsonObject dealBody(const QString &amount, const QString &upi, const QString &note, const QString &mode) {
    // In these two modes the UPI ID is not the user's to choose, so an empty one is sent whatever
    // the field holds. The amount travels as trimmed text, not as a JSON number.
    const bool fixed = mode == QLatin1String("admin") || mode == QLatin1String("broken");
    return {{QStringLiteral("amount"), amount.trimmed()},
            {QStringLiteral("upi"), fixed ? QString() : upi.trimmed()},
            {QStringLiteral("note"), note.trimmed()}};
}

// Builds a line such as "To Asha · Plumbing #17". The service name appears only together with an
// enquiry number; without one the line ends after the payee.
QString payToLine(const QJsonObject &deal, const QJsonObject &job) {
    QString payee = textIn(deal, "payee");
    if (payee.isEmpty()) payee = QStringLiteral("the provider");
    QString out = QStringLiteral("To ") + capital(payee);
    const QString enquiry = textIn(job, "enquiryNo");
    if (!enquiry.isEmpty()) out += QStringLiteral(" · ") + capital(textIn(job, "serviceName")) + QStringLiteral(" #") + enquiry;
    return out;
}

// Extracts the image bytes from a data URL. Anything else, including a plain link, gives nullopt,
// and fillPay then leaves the QR source unset.
std::optional<QByteArray> qrBytes(const QJsonValue &qr) {
    if (!qr.isString()) return std::nullopt;
    const QString text = qr.toString();
    if (!text.startsWith(QLatin1String("data:"))) return std::nullopt;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    // Decoding is strict: one stray character rejects the whole image instead of being skipped and
    // yielding damaged bytes.
    auto decoded = QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    return decoded.decoded;
}

// ---------------------------------------------------------------- the form

OrderForm::OrderForm(Setup setup, QPointer<OrderChatScreenState> chat, QQuickItem *page, QObject *parent)
    : QObject(parent), s_(std::move(setup)), chat_(chat), page_(page) {}

// The common path of the text setters. An unchanged value emits nothing, which stops a two-way
// binding from looping; `changed` serves all properties.
void OrderForm::set(QString &field, const QString &v) {
    if (field == v) return;
    field = v;
    emit changed();
}

void OrderForm::setPopup(QQuickItem *p) {
    if (popup_ == p) return;
    popup_ = p;
    emit changed();
}

void OrderForm::setMeetingOn(bool v) {
    if (meetingOn_ == v) return;
    meetingOn_ = v;
    emit changed();
}

// Cut to 200 UTF-16 units before the comparison in set(); fillDeal applies the same limit to a
// stored note.
void OrderForm::setDealNote(const QString &v) { set(dealNote_, v.left(200)); }

// Like the other fill methods, this writes the fields without emitting `changed`, so it must run
// before the popup is shown and its bindings read the form. A job without a meeting object leaves
// the meeting fields untouched.
void OrderForm::fillDate(const QJsonObject &job) {
    completionDate_ = textIn(job, "completionDate");
    const QJsonValue meeting = job.value(QLatin1String("meeting"));
    if (meeting.isObject()) {
        const QJsonObject m = meeting.toObject();
        meetingOn_ = true;
        meetingDate_ = textIn(m, "date");
        meetingTime_ = textIn(m, "time");
        where_ = textIn(m, "where");
    }
}

// `upi` arrives already resolved by openOrderForm, which may have taken it from the payout account
// instead of the deal. Without a setting the mode stays empty and the UPI ID typed is the one
// sent.
void OrderForm::fillDeal(const QJsonObject &job, const std::optional<QJsonObject> &deal, const QString &upi,
                         const std::optional<QJsonObject> &setting) {
    amount_ = deal ? textIn(*deal, "amount") : QString();
    upi_ = upi;
    dealNote_ = deal ? dealText(*deal, "note").left(200) : QString();
    mode_ = setting ? textIn(*setting, "mode") : QString();
    intro_ = dealIntro(job);
    // The mode can be "admin" only if `setting` holds a value, which is what permits the
    // dereference here.
    if (mode_ == QLatin1String("admin")) adminBox_ = adminText(*setting);
    upiHelp_ = upiNote(mode_, setting.value_or(QJsonObject()));
}

void OrderForm::fillPay(const QJsonObject &job, const QJsonObject &deal, const std::optional<QByteArray> &qr) {
    payTo_ = payToLine(deal, job);
    if (qr) qrSource_ = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(qr->toBase64());
    payUpi_ = textIn(deal, "upi");
    const QString n = textIn(deal, "note");
    // A note of nothing but spaces becomes empty, while any other note keeps its original spacing.
    payNote_ = n.trimmed().isEmpty() ? QString() : n;
}

// The form's rule for being sendable, by kind. A deal has no rule here, so its refusals come back
// as the error of the request.
std::optional<QString> OrderForm::check() const {
    if (s_.kind == QLatin1String("accept") || s_.kind == QLatin1String("schedule"))
        return dateCheck(completionDate_, meetingOn_, meetingDate_, meetingTime_);
    if (s_.kind == QLatin1String("proof") && !pick_)
        return QStringLiteral("Choose a PDF or JPG showing the completed work.");
    if (s_.kind == QLatin1String("pay") && !pick_)
        return QStringLiteral("Attach a screenshot of the payment from your UPI app.");
    return std::nullopt;
}

QJsonObject OrderForm::body() const {
    if (s_.kind == QLatin1String("accept") || s_.kind == QLatin1String("schedule"))
        return dateBody(completionDate_, meetingOn_, meetingDate_, meetingTime_, where_);
    if (s_.kind == QLatin1String("deal")) return dealBody(amount_, upi_, dealNote_, mode_);
    // Serves both "proof" and "pay", which differ only in path. send() reaches this after check()
    // has required a file, so the empty object is only for other callers.
    return {{QStringLiteral("proof"), pick_ ? proofObject(*pick_) : QJsonObject()}};
}

// Asks whether the chat page can still take notices. The chat may be closed while its object still
// exists, so the pointers alone are not enough.
bool OrderForm::pageOpen() const { return chat_ && !chat_->closed() && page_; }

void OrderForm::notice(const QString &text) {
    if (pageOpen()) toast(page_, text);
}

void OrderForm::close() {
    // `close` is called by name because the popup is known here only as a QQuickItem. Functions
    // written in QML take QVariant parameters, hence the empty QVariant.
    if (popup_) QMetaObject::invokeMethod(popup_, "close", Q_ARG(QVariant, QVariant()));
}

void OrderForm::send() {
    // A second press while a request is running is ignored, so one form can't be posted twice at
    // once.
    if (busy_) return;
    if (const auto problem = check()) {
        error_ = *problem;
        emit changed();
        return;
    }
    runSend();
}

// Posts the form, then either shows the failure inside the popup, leaving the entries for another
// try, or closes the popup and puts the notice on the page behind it.
QCoro::Task<void> OrderForm::runSend() {
    QPointer<OrderForm> self(this);
    QPointer<QuelStore> store = chat_ ? chat_->store() : nullptr;
    if (!store) co_return;
    busy_ = true;
    error_.clear();
    emit changed();
    // Built before the await, so edits made during the request don't change what is sent.
    const QJsonObject payload = body();
    std::optional<QString> failure;
    try {
        const QString method = QStringLiteral("POST");
        auto sending = store->api->req(method, s_.path, payload);
        co_await std::move(sending);
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (...) {
        failure = s_.fallback;
    }
    if (!self) co_return;
    if (failure) {
        // Cleared only on failure. After a success the form stays busy, so the button can't post
        // again while the popup fades out.
        busy_ = false;
        error_ = *failure;
        emit changed();
        co_return;
    }
    close();
    notice(s_.doneText);
}

void OrderForm::chooseFile() { runPick(); }

// Proof of work and proof of payment have their own allowed kinds, size limit and message; the
// rest of the path is shared.
QCoro::Task<void> OrderForm::runPick() {
    QPointer<OrderForm> self(this);
    const bool proof = s_.kind == QLatin1String("proof");
    // Messages about the file go to the page while it is open, else to the popup.
    QPointer<QQuickItem> context = pageOpen() ? page_ : QPointer<QQuickItem>(popup_);
    const QStringList kinds = proof ? kProofKinds : kPayKinds;
    const qint64 largest = proof ? kProofLargest : kPayLargest;
    const QString tooBig = proof ? kProofTooBig : kPayTooBig;
    auto asking = pickFile(context, kinds, largest, tooBig);
    const std::optional<Pick> p = co_await std::move(asking);
    // A cancelled or refused choice keeps the file picked before.
    if (!self || !p) co_return;
    pick_ = p;
    emit changed();
}

void OrderForm::pickDay(const QString &which) { runPickDay(which); }

// Serves both dates: "meeting" means the meeting date, any other value the completion date. Both
// share the range from today to 730 days ahead and aren't compared with each other.
QCoro::Task<void> OrderForm::runPickDay(QString which) {
    QPointer<OrderForm> self(this);
    // `now` replaces the clock when it is set. It is read once, so the first and the last day come
    // from the same moment.
    const QDateTime at = now ? now() : QDateTime::currentDateTimeUtc();
    const QDate first = firstPickDay(at);
    const bool meeting = which == QLatin1String("meeting");
    const QDate start = pickDayStart(meeting ? meetingDate_ : completionDate_, first);
    PickerTexts texts;
    texts.title = meeting ? QStringLiteral("Meeting date") : QStringLiteral("Work will be completed by");
    QQuickItem *context = popup_ ? popup_.data() : page_.data();
    const QDate last = lastPickDay(at);
    auto asking = pickDate(context, first, start, last, texts);
    const std::optional<QDate> d = co_await std::move(asking);
    // Nothing is stored when the picker was dismissed or the form was deleted while it was open.
    if (!self || !d) co_return;
    const QString text = d->toString(QStringLiteral("yyyy-MM-dd"));
    if (meeting)
        setMeetingDate(text);
    else
        setCompletionDate(text);
}

void OrderForm::pickTime() { runPickTime(); }

QCoro::Task<void> OrderForm::runPickTime() {
    QPointer<OrderForm> self(this);
    PickerTexts texts;
    texts.title = QStringLiteral("Time");
    QQuickItem *context = popup_ ? popup_.data() : page_.data();
    const QTime start = timeStart(meetingTime_);
    // The qualifier is needed: inside the class, plain pickTime names the member, which hides the
    // free function.
    auto asking = quel::pickTime(context, start, texts);
    const std::optional<QTime> t = co_await std::move(asking);
    if (!self || !t) co_return;
    setMeetingTime(timeText(*t));
}

void OrderForm::copyUpi() {
    QGuiApplication::clipboard()->setText(payUpi_);
    if (popup_) toast(popup_, QStringLiteral("UPI ID copied"));
}

// ---------------------------------------------------------------- opening

namespace {

const QString kSheetUrl = QStringLiteral("qrc:/quel/qml/OrderSheet.qml");

// Shows one form from start to finish and returns only after the popup has closed and the chat has
// been pulled again. The form is a child of the page, so it can go before this function resumes;
// `held` notices that.
QCoro::Task<void> sheet(QPointer<OrderChatScreenState> chat, QPointer<QQuickItem> page, OrderForm *form) {
    // The form is exposed to QML, so its ownership is fixed on the C++ side to keep the JavaScript
    // garbage collector from deleting it.
    QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
    QPointer<OrderForm> held(form);
    if (page) {
        QVariantMap props;
        props.insert(QStringLiteral("form"), QVariant::fromValue<QObject *>(form));
        const QUrl url(kSheetUrl);
        auto showing = showPopup(page, url, props, 460, true, true);
        co_await std::move(showing);
    }
    // The popup fades out first; the form goes with it.
    if (held) QTimer::singleShot(400, held.data(), &QObject::deleteLater);
    // Pulled after a dismissal too, not just after a send, so the order panel catches up with the
    // server either way.
    if (chat) {
        auto pulling = chat->pullNow();
        co_await std::move(pulling);
    }
}

// seg() is applied to the id alone, so a tail with its own slash, such as "deal/qr", stays two
// path segments.
QString jobPath(const QString &id, const QString &tail) {
    return QStringLiteral("/api/jobs/") + seg(id) + QLatin1Char('/') + tail;
}

} // namespace

// Call it ahead of the first form so that the sheet's QML is already loaded when needed. The
// component belongs to `owner` and is released with it; a null engine or owner makes the call do
// nothing.
void prepareOrderSheet(QQmlEngine *engine, QObject *owner) {
    if (!engine || !owner) return;
    // The engine keeps the compiled type while a component holds it.
    new QQmlComponent(engine, QUrl(kSheetUrl), QQmlComponent::Asynchronous, owner);
}

// Opens the form for "accept", "changeDate", "complete", "deal" or "pay" and completes after
// sheet() is done. Any other action does nothing, as does a chat that is closed or hasn't had a
// successful pull.
QCoro::Task<void> openOrderForm(QPointer<DealFlow> flow, QString action) {
    if (!flow) co_return;
    QPointer<OrderChatScreenState> chat = qobject_cast<OrderChatScreenState *>(flow->chatObject());
    QPointer<QQuickItem> page = flow->page();
    if (!chat || !chat->pulled() || chat->closed() || !page) co_return;
    // A copy, since the poll timer can replace the chat's last response while this coroutine
    // waits.
    const QJsonObject pulled = *chat->pulled();
    const QString id = chat->orderId();
    const QJsonObject job = pulled.value(QLatin1String("job")).toObject();
    const QJsonValue dealValue = pulled.value(QLatin1String("deal"));
    QPointer<QuelStore> store = chat->store();
    if (!store) co_return;

    OrderForm::Setup s;
    // One form with two wordings. The action "changeDate" becomes the kind and the path
    // "schedule", the name that check() and body() test for.
    if (action == QLatin1String("accept") || action == QLatin1String("changeDate")) {
        const bool accept = action == QLatin1String("accept");
        s.kind = accept ? QStringLiteral("accept") : QStringLiteral("schedule");
        s.title = accept ? QStringLiteral("Accept this job") : QStringLiteral("Change the date");
        if (accept)
            s.note = QStringLiteral("Tell the client when the work will be done. They see this straight away. If you "
                                    "pass this date without marking the job completed or giving a new one, ") +
                     (job.value(QLatin1String("free")) == QJsonValue(true)
                          ? QStringLiteral("the job is closed against you after two days.")
                          : QStringLiteral("they are refunded automatically after two days."));
        else
            s.note = QStringLiteral("The client sees the new date, and that it was changed. The two-day clock restarts "
                                    "from it.");
        s.actionLabel = accept ? QStringLiteral("Accept job") : QStringLiteral("Save new date");
        s.doneText = accept ? QStringLiteral("Accepted — the client can see your dates now")
                            : QStringLiteral("Date updated — the client has been told");
        s.path = jobPath(id, accept ? QStringLiteral("accept") : QStringLiteral("schedule"));
        s.fallback = kDateFallback;
        auto *form = new OrderForm(s, chat, page, page);
        // Only a change starts from the job's current dates; accepting starts with empty fields,
        // and check() then insists on a completion date.
        if (!accept) form->fillDate(job);
        auto showing = sheet(chat, page, form);
        co_await std::move(showing);
        co_return;
    }
    // Nothing to prefill: the form asks for a file alone, and check() refuses to send without one.
    if (action == QLatin1String("complete")) {
        s.kind = QStringLiteral("proof");
        s.title = QStringLiteral("Mark completed");
        s.actionLabel = QStringLiteral("Send and mark completed");
        s.doneText = QStringLiteral("Sent — the client has been asked to confirm");
        s.path = jobPath(id, QStringLiteral("complete"));
        s.fallback = kSendFallback;
        auto *form = new OrderForm(s, chat, page, page);
        auto showing = sheet(chat, page, form);
        co_await std::move(showing);
        co_return;
    }
    if (action == QLatin1String("deal")) {
        std::optional<QJsonObject> deal;
        if (dealValue.isObject()) deal = dealValue.toObject();
        std::optional<QJsonObject> setting;
        // Both lookups for the deal form are optional. If one fails, the form still opens, with no
        // mode or with an empty UPI field.
        try {
            const QString method = QStringLiteral("GET");
            const QString path = QStringLiteral("/api/crm/pay-to");
            auto asking = store->api->req(method, path);
            const QJsonValue r = co_await std::move(asking);
            if (r.isObject() && r.toObject().value(QLatin1String("pay")).isObject())
                setting = r.toObject().value(QLatin1String("pay")).toObject();
        } catch (...) {
        }
        // The store may have gone during the first request, and the next one uses it.
        if (!store) co_return;
        QString upi = deal ? dealText(*deal, "upi") : QString();
        // The UPI ID of an existing deal wins. The payout account is asked only when the deal has
        // none, and its ID is used only if its method is "upi".
        if (upi.isEmpty()) {
            try {
                const QString method = QStringLiteral("GET");
                const QString path = QStringLiteral("/api/accounts/payout");
                auto asking = store->api->req(method, path);
                const QJsonValue r = co_await std::move(asking);
                const QJsonValue payout = r.toObject().value(QLatin1String("payout"));
                if (payout.isObject() && textIn(payout.toObject(), "method") == QLatin1String("upi"))
                    upi = textIn(payout.toObject(), "upi");
            } catch (...) {
            }
        }
        // Checked again after the requests, because the form becomes a child of the page and must
        // not be opened over a closed chat.
        if (!chat || chat->closed() || !page) co_return;
        s.kind = QStringLiteral("deal");
        s.title = QStringLiteral("Deal amount");
        s.actionLabel = QStringLiteral("Send to client");
        s.doneText = QStringLiteral("Sent — the client can see the amount");
        s.path = jobPath(id, QStringLiteral("deal"));
        s.fallback = kSendFallback;
        auto *form = new OrderForm(s, chat, page, page);
        form->fillDeal(job, deal, upi, setting);
        auto showing = sheet(chat, page, form);
        co_await std::move(showing);
        co_return;
    }
    // Fetches the deal and its QR code afresh instead of using the pulled copy, so the title,
    // payee and amount match the current state on the server.
    if (action == QLatin1String("pay")) {
        QJsonValue reply;
        std::optional<QString> failure;
        try {
            const QString method = QStringLiteral("GET");
            const QString path = jobPath(id, QStringLiteral("deal/qr"));
            auto asking = store->api->req(method, path);
            reply = co_await std::move(asking);
        } catch (const ApiError &e) {
            failure = e.message;
        } catch (...) {
            failure = kPayNotOpened;
        }
        // Comes before the failure toast, so closing the chat during the request also drops its
        // error message.
        if (!chat || chat->closed() || !page) co_return;
        if (failure) {
            toast(page, *failure);
            co_return;
        }
        const QJsonObject r = reply.toObject();
        const QJsonObject deal = r.value(QLatin1String("deal")).toObject();
        // Only a deal in status "waiting" can be paid. A reply without a deal object reads as an
        // empty status and ends here as well.
        if (textIn(deal, "status") != QLatin1String("waiting")) {
            toast(page, kNoPayment);
            co_return;
        }
        s.kind = QStringLiteral("pay");
        s.title = QStringLiteral("Pay ") + orderRs(deal.value(QLatin1String("amount")));
        s.actionLabel = QStringLiteral("Send payment proof");
        s.doneText = QStringLiteral("Sent — waiting for the provider to confirm");
        s.path = jobPath(id, QStringLiteral("deal/paid"));
        s.fallback = kSendFallback;
        auto *form = new OrderForm(s, chat, page, page);
        // The service name and enquiry number come from the pulled job, everything else from the
        // fresh reply. Without a usable QR image the form still opens and shows the UPI ID.
        form->fillPay(job, deal, qrBytes(r.value(QLatin1String("qr"))));
        auto showing = sheet(chat, page, form);
        co_await std::move(showing);
        co_return;
    }
}

} // namespace quel
