/*
 * Turns a pulled order (role, job and deal) into a stepper, rows and buttons for the chat's strip,
 * and carries out what those buttons ask. The chat's changed signal leads to rebuild, which runs
 * dealStrip on the pulled object, flattens the result with stripMap and emits stripChanged only on
 * a difference. A press brings one of those button maps back: a button with a confirm text is
 * asked about and then posted to its path, and one without opens an order form by its action name.
 * The acting flag lives on the chat, so a second action is refused while one runs, and act ends by
 * pulling the order again.
 */
#include "business/deal_flow.h"

#include "business/order_chat.h"
#include "business/order_forms.h"
#include "core/api.h"
#include "core/json_read.h"
#include "core/store.h"
#include "ui/blocks.h"

#include <QDateTime>
#include <QQmlEngine>
#include <cmath>

namespace quel {

namespace {

// Indexed by QDate::month() - 1, so month names stay English whatever the system locale is.
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A value with no text form becomes an empty string, so callers test isEmpty and need not tell
// missing from blank.
QString textOf(const QJsonValue &v) { return json::textOf(v).value_or(QString()); }
QString textIn(const QJsonObject &o, const char *key) { return textOf(o.value(QLatin1String(key))); }
// Strict: only a JSON true counts. A missing key, the number 1 and the text "true" are all false.
bool isTrue(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)) == QJsonValue(true); }
// A missing or non-object value gives an empty object, so later lookups in it yield empty text or
// false without a check.
QJsonObject mapIn(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toObject(); }

// The date must be valid: an invalid QDate has month 0, which would index before the table. Both
// callers test their QDateTime first.
QString dayText(QDate d) {
    return QString::number(d.day()) + QLatin1Char(' ') + QLatin1String(kMonths[d.month() - 1]) + QLatin1Char(' ') +
           QString::number(d.year());
}

// Groups of two from the right before the last three digits.
QString indianGroups(const QString &digits) {
    // Expects bare digits without sign or decimals; orderRs adds those around the result.
    if (digits.size() <= 3) return digits;
    QString head = digits.left(digits.size() - 3);
    QStringList groups{digits.right(3)};
    // Stops at one or two digits so the head is never empty and no leading comma appears. 1234567
    // keeps 567 as the tail, takes 34 off 1234 and leaves 12, giving 12,34,567.
    while (head.size() > 2) {
        groups.prepend(head.right(2));
        head.chop(2);
    }
    groups.prepend(head);
    return groups.join(QLatin1Char(','));
}

StripRow note(const QString &text, bool warn = false) {
    StripRow r;
    r.kind = QStringLiteral("note");
    r.text = text;
    r.warn = warn;
    return r;
}

// Splits the text at its first ": " through lineParts. The money flag depends on the value part
// starting with the rupee sign, so an amount must follow the colon directly to be marked.
StripRow line(const QString &text, bool bold = false) {
    StripRow r;
    r.kind = QStringLiteral("line");
    const LineParts p = lineParts(text);
    r.label = p.label;
    r.value = p.value;
    r.bold = bold;
    r.money = p.value.startsWith(QStringLiteral("₹"));
    return r;
}

StripRow link(const QString &label, const QString &path, const QString &name) {
    StripRow r;
    r.kind = QStringLiteral("link");
    r.label = label;
    r.path = path;
    r.name = name;
    return r;
}

// Leaves confirm and path empty. As it stands such a button opens a form when pressed; the caller
// must fill in confirm, path and done to make it post instead.
StripButton btn(const QString &label, const QString &action, const QString &kind = {}) {
    StripButton b;
    b.label = label;
    b.action = action;
    b.kind = kind;
    return b;
}

StripRow buttons(QList<StripButton> list) {
    StripRow r;
    r.kind = QStringLiteral("buttons");
    r.buttons = std::move(list);
    return r;
}

// Only the id goes through seg. The tail is joined as written because it may hold a slash itself,
// as in "deal/proof".
QString jobPath(const QString &id, const QString &tail) {
    return QStringLiteral("/api/jobs/") + seg(id) + QLatin1Char('/') + tail;
}

// A POST with no body whose reply is not read.
QCoro::Task<void> postTo(QPointer<QuelStore> store, QString path) {
    // The exception is kept in the task and comes out where act awaits it, so a store that has
    // gone ends in the general failure notice.
    if (!store) throw std::runtime_error("no store");
    const QString method = QStringLiteral("POST");
    auto sending = store->api->req(method, path);
    co_await std::move(sending);
}

} // namespace

// ---------------------------------------------------------------- formats

QString orderRs(const QJsonValue &value) {
    const QString text = textOf(value);
    bool good = false;
    const double parsed = text.trimmed().toDouble(&good);
    if (!good || !std::isfinite(parsed)) return QStringLiteral("₹") + text;
    // Paise first, so 1500.999 is a whole 1,501.
    double v = std::round(parsed * 100) / 100;
    // Multiplying by 100 can overflow for a huge amount; the unrounded number is then used rather
    // than infinity.
    if (!std::isfinite(v)) v = parsed;
    const double whole = std::trunc(v);
    const double fraction = std::fabs(v - whole);
    QString digits = QString::number(std::fabs(whole), 'f', 0);
    QString out = QStringLiteral("₹");
    // The sign is added by hand because the digits are made from the absolute value. For -0.5 the
    // whole part is zero and not below it, so v itself is tested, giving ₹-0.50.
    if (whole < 0 || (whole == 0 && v < 0)) out += QLatin1Char('-');
    out += indianGroups(digits);
    // Paise appear only when there are some; the threshold sits below one paisa and above floating
    // point residue. For 1500.5 the fraction prints as "0.50", mid(1) drops the zero, and the
    // result is ₹1,500.50.
    if (fraction > 0.001) out += QString::number(fraction, 'f', 2).mid(1);
    return out;
}

QString fmtDay(const QJsonValue &value) {
    QString text = textOf(value);
    const QString written = text;
    // Ten characters or fewer is taken as a bare date such as 2025-03-05; midnight is appended so
    // one parse serves dates and full timestamps alike.
    if (text.size() <= 10) text += QStringLiteral("T00:00:00");
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Unreadable text is returned as it arrived, without the appended midnight.
    if (!at.isValid()) return written;
    // No time zone conversion happens here: the day shown is the one written in the text, unlike
    // in fmtStamp.
    return dayText(at.date());
}

QString fmtStamp(const QJsonValue &value, const QTimeZone &zone) {
    const QString text = textOf(value);
    if (text.isEmpty()) return {};
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Unlike fmtDay, text that cannot be read gives an empty string and not the raw text.
    if (!at.isValid()) return {};
    // The shift comes before the date is taken, since it can change the day: 2025-03-05T20:00:00Z
    // at +05:30 becomes "6 Mar 2025, 01:30".
    at = at.toTimeZone(zone);
    return dayText(at.date()) + QStringLiteral(", ") + at.time().toString(QStringLiteral("HH:mm"));
}

QString fmtStamp(const QJsonValue &value) { return fmtStamp(value, QTimeZone::systemTimeZone()); }

LineParts lineParts(const QString &text) {
    const qsizetype at = text.indexOf(QStringLiteral(": "));
    // Covers both no separator (-1) and a separator at the very start (0): the whole text becomes
    // the value. "Deal amount: ₹500" has it at 11, giving "Deal amount:" with its colon and
    // "₹500".
    if (at < 1) return {QString(), text};
    return {text.left(at + 1), text.mid(at + 2)};
}

// ---------------------------------------------------------------- state texts

QString overdueText(const QJsonObject &job, bool provider) {
    // An empty result means there is nothing to warn about. The overdue flag counts only while the
    // job is still accepted.
    if (textIn(job, "status") != QLatin1String("accepted") || !isTrue(job, "overdue")) return {};
    const bool free = isTrue(job, "free");
    const QString stamp = fmtStamp(job.value(QLatin1String("autoRefundDueAt")));
    if (provider)
        return QStringLiteral("Your completion date has passed. Mark this completed, or give a new date. If neither "
                              "happens by ") +
               stamp +
               (free ? QStringLiteral(", this job is closed against you automatically.")
                     : QStringLiteral(", the customer is refunded automatically and you lose the payment."));
    return QStringLiteral("This is past the promised date. If the provider does not respond by ") + stamp +
           (free ? QStringLiteral(", this job is closed automatically and you will know they did not do it.")
                 : QStringLiteral(", your payment is refunded automatically."));
}

QString ackText(const QJsonObject &job, bool provider, const QJsonValue &deal) {
    if (textIn(job, "status") != QLatin1String("awaiting_acknowledgement")) return {};
    const QString stamp = fmtStamp(job.value(QLatin1String("acknowledgeDueAt")));
    const QString dealStatus = deal.isObject() ? textIn(deal.toObject(), "status") : QString();
    // A missing deal or one without a status counts as nothing owed, so the texts below ask for
    // confirmation and not for payment.
    const bool owing = !dealStatus.isEmpty() && dealStatus != QLatin1String("done");
    if (owing) {
        if (provider)
            return QStringLiteral("Waiting for the client to pay. If they have opened the proof and not paid by ") +
                   stamp + QStringLiteral(", this closes in your favour automatically.");
        return QStringLiteral("The provider says this is done. Check the proof above and pay the deal amount. If you "
                              "have opened the proof and still have not paid by ") +
               stamp + QStringLiteral(", the job closes on its own and your account is deactivated for 30 days.");
    }
    if (provider)
        return QStringLiteral("Waiting for the client to confirm. If they have opened the proof and not confirmed by ") +
               stamp + QStringLiteral(", this closes in your favour automatically.");
    return QStringLiteral("The provider says this is done. Open the proof above and confirm it. If you have opened "
                          "the proof and still have not confirmed by ") +
           stamp + QStringLiteral(", the job closes on its own and your account is deactivated for 30 days.");
}

QString closingLine(const QJsonObject &job) {
    const QString status = textIn(job, "status");
    const bool free = isTrue(job, "free");
    if (status == QLatin1String("completed")) {
        const QString at = fmtStamp(job.value(QLatin1String("completedAt")));
        return isTrue(job, "autoAcknowledged")
                   ? QStringLiteral("Closed on ") + at + QStringLiteral(" - the client did not confirm in time")
                   : QStringLiteral("Completed and confirmed on ") + at;
    }
    // Declined and refunded jobs both take their time from decidedAt, whereas a completed job has
    // its own completedAt. A status matching neither yields an empty text.
    const QString at = fmtStamp(job.value(QLatin1String("decidedAt")));
    if (status == QLatin1String("declined"))
        return (free ? QStringLiteral("Declined on ") : QStringLiteral("Declined and refunded on ")) + at;
    if (status == QLatin1String("refunded_no_response"))
        return (free ? QStringLiteral("Closed on ") : QStringLiteral("Refunded on ")) + at +
               QStringLiteral(" - the provider did not respond in time");
    return {};
}

// ---------------------------------------------------------------- the panel

DealStrip dealStrip(const QJsonObject &pulled, const QString &id, bool open) {
    DealStrip s;
    // Any role other than "provider" gets the customer's view.
    const bool provider = textIn(pulled, "role") == QLatin1String("provider");
    const QJsonObject job = mapIn(pulled, "job");
    const QJsonValue dealValue = pulled.value(QLatin1String("deal"));
    const bool hasDeal = dealValue.isObject();
    const QJsonObject deal = dealValue.toObject();
    const QString status = textIn(job, "status");
    const bool ackOrDone = status == QLatin1String("awaiting_acknowledgement") || status == QLatin1String("completed");
    const bool closedBad = status == QLatin1String("declined") || status == QLatin1String("refunded_no_response");
    const bool accepted = status == QLatin1String("accepted");
    const bool free = isTrue(job, "free");
    const bool canDeal = isTrue(pulled, "canDeal");
    const QString dealStatus = hasDeal ? textIn(deal, "status") : QString();

    // The stepper.
    const QString accept = closedBad ? QStringLiteral("no")
                           : status == QLatin1String("awaiting_provider") ? QStringLiteral("now")
                                                                         : QStringLiteral("done");
    QString amount;
    if (closedBad)
        amount = QStringLiteral("todo");
    else if (hasDeal)
        amount = QStringLiteral("done");
    else
        amount = accepted ? QStringLiteral("now") : ackOrDone ? QStringLiteral("skip") : QStringLiteral("todo");
    // Work becomes the current step only once there is a deal; until then an accepted job has
    // Amount as its current step.
    const QString work = ackOrDone              ? QStringLiteral("done")
                         : accepted && hasDeal ? QStringLiteral("now")
                                               : QStringLiteral("todo");
    // A deal that is done wins over the job's status. For a job awaiting acknowledgement, an
    // unpaid deal gives done, done, done, now, while no deal gives done, skip, done, skip.
    QString payment;
    if (dealStatus == QLatin1String("done"))
        payment = QStringLiteral("done");
    else if (ackOrDone)
        payment = hasDeal ? QStringLiteral("now") : QStringLiteral("skip");
    else
        payment = QStringLiteral("todo");
    s.steps = {{QStringLiteral("Accept"), accept},
               {QStringLiteral("Amount"), amount},
               {QStringLiteral("Work"), work},
               {QStringLiteral("Payment"), payment}};
    // A folded strip still needs its stepper, so the steps are built before this return and the
    // rows are left empty.
    if (!open) return s;

    // This state and the closed ones return early, so their strips have no dates, deal or
    // completion rows.
    if (status == QLatin1String("awaiting_provider")) {
        if (provider) {
            s.rows << note(QStringLiteral("Accept this request and say when the work will be done, or decline it."));
            // Carries its own question, path and done text, so it is posted after a yes. "Accept
            // job" has no confirm text and opens a form, where the completion date can be given.
            StripButton decline = btn(free ? QStringLiteral("Decline job") : QStringLiteral("Decline & refund"),
                                      QStringLiteral("decline"), QStringLiteral("danger"));
            decline.confirm = free ? QStringLiteral("Decline this job? Nothing is added to your responses, and the "
                                                    "customer is told you could not take it.")
                                   : QStringLiteral("Decline this job? The customer is refunded in full, and nothing is "
                                                    "added to your responses.");
            decline.confirmAction = QStringLiteral("Decline");
            decline.danger = true;
            decline.path = jobPath(id, QStringLiteral("decline"));
            decline.done = free ? QStringLiteral("Declined — the customer has been told")
                                : QStringLiteral("Declined — the customer has been refunded");
            s.rows << buttons({btn(QStringLiteral("Accept job"), QStringLiteral("accept"), QStringLiteral("primary")),
                               decline});
        } else {
            s.rows << note(QStringLiteral("Waiting for the provider to accept."));
        }
        return s;
    }
    if (closedBad) {
        s.rows << note(closingLine(job));
        return s;
    }

    // 1. The dates.
    {
        StripRow r;
        r.kind = QStringLiteral("dates");
        r.label = fmtDay(job.value(QLatin1String("completionDate")));
        // A missing count reads as 0 and shows nothing; 1 gives " (rescheduled 1 time)" and 2
        // gives " (rescheduled 2 times)".
        const qint64 times = json::wholeOf(job.value(QLatin1String("reschedules"))).value_or(0);
        if (times > 0)
            r.value = QStringLiteral(" (rescheduled ") + QString::number(times) + QStringLiteral(" time") +
                      (times == 1 ? QString() : QStringLiteral("s")) + QLatin1Char(')');
        const QJsonValue meeting = job.value(QLatin1String("meeting"));
        if (!meeting.isObject()) {
            r.text = QStringLiteral("No meeting scheduled");
        } else {
            const QJsonObject m = meeting.toObject();
            r.text = fmtDay(m.value(QLatin1String("date"))) + QStringLiteral(" at ") + textIn(m, "time");
            const QString where = textIn(m, "where");
            if (!where.isEmpty()) r.text += QStringLiteral(" · ") + where;
        }
        if (provider && accepted) r.buttons << btn(QStringLiteral("Change date"), QStringLiteral("changeDate"));
        s.rows << r;
    }
    // 2. Overdue.
    if (const QString o = overdueText(job, provider); !o.isEmpty()) s.rows << note(o, true);

    // 3. The deal rows.
    const QString amountText = hasDeal ? orderRs(deal.value(QLatin1String("amount"))) : QString();
    // A lambda so that a branch gets its own row, which it may add a button to before appending.
    const auto amountLine = [&] { return line(QStringLiteral("Deal amount: ") + amountText, true); };
    // Built for every order but appended only for the "done" and "claimed" deals.
    const StripRow proofLink =
        link(QStringLiteral("View payment proof"), jobPath(id, QStringLiteral("deal/proof")), QStringLiteral("payment-proof"));
    const auto pay = [] { return btn(QStringLiteral("Pay by QR code"), QStringLiteral("pay"), QStringLiteral("primary")); };
    if (hasDeal) {
        if (dealStatus == QLatin1String("done")) {
            // This text has no ": ", so line puts all of it in the value with an empty label, and
            // the money flag stays false.
            s.rows << line(QStringLiteral("Deal done · ") + amountText, true) << proofLink;
        } else if (dealStatus == QLatin1String("claimed")) {
            s.rows << amountLine() << proofLink;
            // The provider has to answer the client's claim one way or the other; the client has
            // nothing to press until then.
            if (provider) {
                StripButton got = btn(QStringLiteral("Payment received"), QStringLiteral("received"), QStringLiteral("primary"));
                got.confirm = QStringLiteral("Has ") + amountText +
                              QStringLiteral(" reached your account? Confirm only after you have seen it in your bank or "
                                             "UPI app. This cannot be undone, and it closes the chat.");
                got.confirmAction = QStringLiteral("Received");
                got.path = jobPath(id, QStringLiteral("deal/received"));
                got.done = QStringLiteral("Deal done");
                // The trailing underscore is needed because "not" is an operator keyword in C++.
                StripButton not_ = btn(QStringLiteral("Not received"), QStringLiteral("notReceived"), QStringLiteral("danger"));
                not_.confirm = QStringLiteral("Tell the client the payment has not reached you? They will be asked to "
                                              "check and pay again.");
                not_.confirmAction = QStringLiteral("Tell them");
                not_.danger = true;
                not_.path = jobPath(id, QStringLiteral("deal/not-received"));
                not_.done = QStringLiteral("The client has been told");
                s.rows << buttons({got, not_});
            } else {
                s.rows << note(QStringLiteral("Payment proof sent — waiting for the provider."));
            }
        } else if (dealStatus == QLatin1String("unpaid")) {
            s.rows << amountLine();
            // The client can pay here whatever the payable flag says; that flag is read only for
            // the statuses handled in the last branch.
            if (provider) {
                s.rows << note(QStringLiteral("Not paid. It stays due on the client's account until it is paid."), true);
            } else {
                s.rows << buttons({pay()});
                s.rows << note(QStringLiteral("This amount is due. You cannot request another service until it is paid."),
                               true);
            }
        } else {
            // Reached for every deal status other than done, claimed and unpaid. The payable flag
            // then decides whether the client gets the pay button or is told to wait for proof.
            const bool payable = isTrue(deal, "payable");
            StripRow a = amountLine();
            if (provider) {
                if (canDeal) a.buttons << btn(QStringLiteral("Change amount"), QStringLiteral("deal"));
                s.rows << a;
                if (payable) s.rows << note(QStringLiteral("Waiting for the client to pay."));
            } else {
                s.rows << a;
                if (payable)
                    s.rows << buttons({pay()});
                else
                    s.rows << note(QStringLiteral("You pay after the provider sends proof of the completed work."));
            }
        }
    } else if (canDeal) {
        // Splits into the label "Deal amount:" and the value "not set yet.", so it lines up with a
        // real amount but is not marked as money.
        StripRow a = line(QStringLiteral("Deal amount: not set yet."));
        // The button is the primary one only while the job is accepted, when setting the amount is
        // the current step.
        if (provider)
            a.buttons << btn(QStringLiteral("Set deal amount"), QStringLiteral("deal"),
                             accepted ? QStringLiteral("primary") : QString());
        s.rows << a;
        if (!provider && accepted)
            s.rows << note(QStringLiteral("The provider sets the deal amount once you have agreed it here."));
    }

    // 4. The deal's note.
    if (hasDeal && dealStatus != QLatin1String("done")) {
        // Only a JSON string is taken, so a number or null shows nothing. Trimming serves the
        // blank test alone; the text is shown with its spacing.
        const QJsonValue n = deal.value(QLatin1String("note"));
        if (n.isString() && !n.toString().trimmed().isEmpty()) s.rows << note(n.toString());
    }

    // 5. Completion.
    if (!accepted) {
        // awaiting_provider and the declined and refunded states have already returned, so the
        // proof is looked for only once the work has been handed in.
        const QJsonValue proof = job.value(QLatin1String("proof"));
        if (proof.isObject()) {
            // Without a file name the row reads "Open the file", while the name passed on with the
            // link falls back to "proof".
            const QString name = textIn(proof.toObject(), "originalName");
            s.rows << link(QStringLiteral("Proof of completion: ") + (name.isEmpty() ? QStringLiteral("Open the file") : name),
                           jobPath(id, QStringLiteral("proof")), name.isEmpty() ? QStringLiteral("proof") : name);
        }
        if (status == QLatin1String("awaiting_acknowledgement")) {
            // With a deal still open the client has to pay, so no confirm button is offered; it
            // appears when there is no deal or the deal is done.
            if (!provider && (!hasDeal || dealStatus == QLatin1String("done"))) {
                StripButton ok = btn(QStringLiteral("Confirm the work is done"), QStringLiteral("confirm"),
                                     QStringLiteral("primary"));
                ok.confirm = free ? QStringLiteral("Confirm this work is done? The job closes and the provider is "
                                                   "credited with finishing it.")
                                  : QStringLiteral("Confirm this work is done? The payment is settled to the provider and "
                                                   "the job closes.");
                ok.confirmAction = QStringLiteral("Confirm");
                ok.path = jobPath(id, QStringLiteral("acknowledge"));
                ok.done = QStringLiteral("Confirmed — thank you");
                s.rows << buttons({ok});
            }
            // Shown as a warning to the client only, since the client is the one who loses by
            // letting the deadline pass.
            s.rows << note(ackText(job, provider, dealValue), !provider);
        } else {
            StripRow d;
            d.kind = QStringLiteral("done");
            d.text = QStringLiteral("✅ Work done");
            d.value = closingLine(job);
            s.rows << d;
        }
    } else if (provider) {
        // Opens the completion form, as it has no confirm text. It is primary only once a deal is
        // set; before that, setting the amount comes first.
        s.rows << buttons({btn(QStringLiteral("Mark completed"), QStringLiteral("complete"),
                               hasDeal ? QStringLiteral("primary") : QString())});
        if (hasDeal) s.rows << note(QStringLiteral("The client pays after you mark the work completed."));
    }
    // Empty notes are not drawn.
    s.rows.removeIf([](const StripRow &r) { return r.kind == QLatin1String("note") && r.text.isEmpty(); });
    return s;
}

namespace {

// The keys must match those in buttonOf, because press receives this same map back. A key missing
// on either side would silently lose its field.
QVariantMap buttonMap(const StripButton &b) {
    return {{QStringLiteral("label"), b.label},
            {QStringLiteral("action"), b.action},
            {QStringLiteral("kind"), b.kind},
            {QStringLiteral("confirm"), b.confirm},
            {QStringLiteral("confirmAction"), b.confirmAction},
            {QStringLiteral("danger"), b.danger},
            {QStringLiteral("path"), b.path},
            {QStringLiteral("done"), b.done}};
}

// Absent keys become empty text or false. A lost confirm would therefore turn a posting button
// into one that opens a form.
StripButton buttonOf(const QVariantMap &m) {
    StripButton b;
    b.label = m.value(QStringLiteral("label")).toString();
    b.action = m.value(QStringLiteral("action")).toString();
    b.kind = m.value(QStringLiteral("kind")).toString();
    b.confirm = m.value(QStringLiteral("confirm")).toString();
    b.confirmAction = m.value(QStringLiteral("confirmAction")).toString();
    b.danger = m.value(QStringLiteral("danger")).toBool();
    b.path = m.value(QStringLiteral("path")).toString();
    b.done = m.value(QStringLiteral("done")).toString();
    return b;
}

} // namespace

// Plain maps serve two ends: QML can read them, and rebuild can compare two strips by value. A
// field left out here would neither be shown nor cause a redraw when it changes.
QVariantMap stripMap(const DealStrip &strip) {
    QVariantList steps;
    for (const StripStep &st : strip.steps)
        steps << QVariantMap{{QStringLiteral("label"), st.label}, {QStringLiteral("state"), st.state}};
    QVariantList rows;
    for (const StripRow &r : strip.rows) {
        QVariantList bs;
        for (const StripButton &b : r.buttons) bs << buttonMap(b);
        // Each row carries the full set of keys whatever its kind, so a reader of the map need not
        // test for their presence.
        rows << QVariantMap{{QStringLiteral("kind"), r.kind},   {QStringLiteral("text"), r.text},
                            {QStringLiteral("label"), r.label}, {QStringLiteral("value"), r.value},
                            {QStringLiteral("path"), r.path},   {QStringLiteral("name"), r.name},
                            {QStringLiteral("warn"), r.warn},   {QStringLiteral("bold"), r.bold},
                            {QStringLiteral("money"), r.money}, {QStringLiteral("buttons"), bs}};
    }
    return {{QStringLiteral("steps"), steps}, {QStringLiteral("rows"), rows}};
}

// ---------------------------------------------------------------- the actions

DealFlow::DealFlow(QObject *parent) : QObject(parent) {}

QObject *DealFlow::chatObject() const { return chat_.data(); }

void DealFlow::setChat(QObject *chat) {
    // An object of another type casts to null and clears the chat, just as passing null does.
    auto *c = qobject_cast<OrderChatScreenState *>(chat);
    if (c == chat_) return;
    // Without this the previous chat would go on triggering rebuilds after it was replaced.
    if (chat_) disconnect(chat_, nullptr, this, nullptr);
    chat_ = c;
    if (chat_) connect(chat_, &OrderChatScreenState::changed, this, &DealFlow::rebuild);
    // Done at once so that the strip matches the new chat, or empties for none, without waiting
    // for its next changed signal.
    rebuild();
    emit chatChanged();
}

void DealFlow::setPage(QQuickItem *page) {
    if (page == page_) return;
    page_ = page;
    // The order sheet is prepared once per flow, and it has to wait for the first real page
    // because the QML engine is reached through it.
    if (page_ && !sheetPrepared_) {
        sheetPrepared_ = true;
        prepareOrderSheet(qmlEngine(page_), this);
    }
    emit chatChanged();
}

bool DealFlow::acting() const { return chat_ && chat_->acting(); }

bool DealFlow::pageOpen() const { return chat_ && !chat_->closed() && page_; }

void DealFlow::rebuild() {
    QVariantMap next;
    // With no chat or nothing pulled yet, next stays empty, which clears any strip left from
    // before.
    if (chat_ && chat_->pulled()) next = stripMap(dealStrip(*chat_->pulled(), chat_->orderId(), chat_->stripOpen()));
    // Every pull rebuilds; the rows on screen are made again only when they change.
    const bool acting = chat_ && chat_->acting();
    // The acting flag is compared as well, because it can change while the rows stay the same and
    // must still be announced.
    if (next == strip_ && acting == acting_) return;
    strip_ = next;
    acting_ = acting;
    emit stripChanged();
}

void DealFlow::press(const QVariantMap &button) {
    // Presses are dropped, not queued, while an action runs or once the chat is closed.
    if (!chat_ || chat_->acting() || chat_->closed()) return;
    const StripButton b = buttonOf(button);
    if (!b.confirm.isEmpty()) {
        // The task is not awaited: press returns while the question is open, and the coroutine
        // works on its own copy of the button.
        confirmThenAct(b);
        return;
    }
    openOrderForm(this, b.action);
}

// The texts are taken by value so that they live in the coroutine for as long as the question
// stays open.
QCoro::Task<bool> DealFlow::sure(QQuickItem *context, QString text, QString action, bool danger) {
    // Every argument a local: temporaries inside a co_await trip GCC 12.
    const QString title;
    const QString cancel = QStringLiteral("Cancel");
    QColor fill = kDanger;
    if (!danger) fill = QColor::fromRgba(0xFF00A884);
    auto asking = confirmIt(context, title, text, action, cancel, fill);
    const bool yes = co_await std::move(asking);
    co_return yes;
}

QCoro::Task<void> DealFlow::confirmThenAct(StripButton b) {
    // The flow can be destroyed while the question is open, so no member may be touched after the
    // wait until this pointer has been checked.
    QPointer<DealFlow> self(this);
    const bool yes = co_await sure(page_, b.confirm, b.confirmAction, b.danger);
    // self has to be tested before chat_, which is read through this object.
    if (!yes || !self || !self->chat_) co_return;
    QPointer<QuelStore> store = chat_->store();
    const QString path = b.path;
    // Captures the store pointer and path by copy, so the request depends neither on this flow nor
    // on the button. act keeps the function in its own parameter until the request has finished.
    std::function<QCoro::Task<void>()> post = [store, path]() { return postTo(store, path); };
    auto acting = act(std::move(post), b.done);
    co_await std::move(acting);
}

QCoro::Task<void> DealFlow::act(std::function<QCoro::Task<void>()> action, QString doneText) {
    QPointer<DealFlow> self(this);
    // Held locally because chat_ may be switched during the wait: the flag must be cleared on the
    // chat where it was set.
    QPointer<OrderChatScreenState> chat = chat_;
    // Checked again although press did so, since another action may have begun while the question
    // was being answered.
    if (!chat || chat->acting()) co_return;
    chat->setActing(true);
    // Starts as the success text and is replaced on failure, so one toast further down serves both
    // outcomes.
    QString notice = doneText;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (const ApiError &e) {
        // A server error shows its own message; any other exception ends in the general text
        // below. Neither leaves this coroutine, so the flag and the pull are still dealt with.
        notice = e.message;
    } catch (...) {
        notice = kActFailed;
    }
    // The chat may have been destroyed during the request, leaving no flag to clear and nothing to
    // pull.
    if (!chat) co_return;
    if (!chat->closed()) {
        // The toast needs both the flow and its page, which may be gone by now. Clearing the flag
        // needs only the chat, so it does not depend on them.
        if (self && self->page_) toast(self->page_, notice);
        chat->setActing(false);
    }
    // Runs after a failure too, so that the strip is brought up to what the server now holds, for
    // example when the other side acted first.
    auto pulling = chat->pullNow();
    co_await std::move(pulling);
}

} // namespace quel
