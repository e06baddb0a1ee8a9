/*
 * Shows the leads the service sends and takes the user's written responses to them. Free functions
 * turn a lead's JSON into cards, slot views and request bodies; LeadsPanelState loads the list,
 * opens a lead in a sheet and reloads when that closes. LeadSheetState works on its own copy:
 * setLead() must come before begin(), which fixes the slots and their boxes, and save or finish
 * then send every box. LeadPicture fetches page images with the sign-in headers. Answers can
 * arrive late or out of order, so the coroutines guard themselves with QPointers, and the list and
 * picture loads also with turn numbers.
 */
#include "business/leads.h"

#include "business/business.h"
#include "business/doc_view.h"
#include "business/popup.h"
#include "business/service_ask.h"
#include "core/api.h"
#include "core/json_read.h"
#include "ui/blocks.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent>
#include <limits>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace quel {

namespace {

// The order is shared: position k here is box k in LeadBoxes and the `which` of box() and
// setBox().
const char *const kBoxKeys[3] = {"name", "description", "thinking"};
const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A page image larger than this is not one.
constexpr qint64 kPageBytesMax = 25 * 1024 * 1024;

// Text of a JSON value for display or sending; a value that has no text form becomes an empty
// string, so callers need no missing-field test.
QString textForm(const QJsonValue &v) { return json::textOf(v).value_or(QString()); }

QList<QJsonObject> objectList(const QJsonValue &v) {
    return v.isArray() ? json::objectsOf(v.toArray()) : QList<QJsonObject>();
}

} // namespace

qint64 leadNumber(const QJsonValue &v) {
    // Accepts a JSON number or digits in a string, and answers 0 for whatever cannot be read.
    // Callers therefore cannot tell a missing number from a real 0.
    if (v.isDouble()) return json::wholeOf(v).value_or(0);
    if (!v.isString()) return 0;
    QString t = v.toString().trimmed();
    if (t.startsWith(QLatin1Char('+'))) {
        t = t.mid(1);
        // With its plus removed, "+-5" would read as the negative number -5; it gives 0 instead,
        // while "+5" gives 5.
        if (t.startsWith(QLatin1Char('-'))) return 0;
    }
    return json::integerOfText(t).value_or(0);
}

QString leadDate(const QJsonValue &sentAt, const QTimeZone &zone) {
    if (!sentAt.isString()) return {};
    const QString text = sentAt.toString().trimmed();
    // Tried with milliseconds first, then without; text that fits neither gives an empty date.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) return {};
    // The zone is applied before the day is taken, since it can change it: 20:00 UTC is 01:30 on
    // the next day at +05:30.
    const QDate d = at.toTimeZone(zone).date();
    return QString::number(d.day()) + QLatin1Char(' ') + QLatin1String(kMonths[d.month() - 1]) + QLatin1Char(' ') +
           QString::number(d.year());
}

QString leadDate(const QJsonValue &sentAt) { return leadDate(sentAt, QTimeZone::systemTimeZone()); }

LeadCard leadCard(const QJsonObject &lead, const QTimeZone &zone) {
    LeadCard c;
    const QJsonValue title = lead.value(QLatin1String("title"));
    // Only a missing or null title is replaced; an empty string stays empty. The sender below
    // differs: a blank one is replaced too.
    c.title = (title.isUndefined() || title.isNull()) ? QStringLiteral("Lead") : textForm(title);
    const QString from = textForm(lead.value(QLatin1String("from")));
    c.from = from.trimmed().isEmpty() ? QStringLiteral("Brovenhal") : from;
    c.date = leadDate(lead.value(QLatin1String("sentAt")), zone);
    c.message = textForm(lead.value(QLatin1String("message"))).trimmed();
    const QJsonValue read = lead.value(QLatin1String("readAt"));
    // Unread means that readAt is missing or null; any other value counts as read.
    c.isNew = read.isUndefined() || read.isNull();
    c.count = leadNumber(lead.value(QLatin1String("responseCount")));
    c.needed = leadNumber(lead.value(QLatin1String("responsesNeeded")));
    // The order of the tests decides: an unread lead is "New" whatever its counts. After that,
    // "Ready to finish" needs at least one response and none outstanding.
    if (c.isNew) {
        c.state = QStringLiteral("New");
        c.color = kLeadNew;
    } else if (c.count < 1 || c.needed != 0) {
        c.state = QStringLiteral("In progress");
        c.color = kLeadProgress;
    } else {
        c.state = QStringLiteral("Ready to finish");
        c.color = kLeadReady;
    }
    if (c.count != 0)
        c.progressText = QStringLiteral("Responses: ") + QString::number(c.count - c.needed) + QStringLiteral(" of ") +
                         QString::number(c.count);
    else
        c.progressText = QStringLiteral("Nothing to fill in");
    // With 5 responses and 2 still needed this is 3 / 5 = 0.6. The count test prevents a division
    // by zero, and the clamp holds the bar within 0 to 1 when the service's numbers disagree, such
    // as 7 needed of 5.
    if (c.count > 0) c.progress = std::clamp(double(c.count - c.needed) / double(c.count), 0.0, 1.0);
    return c;
}

QString leadFromLine(const LeadCard &card) {
    QString line = QStringLiteral("From: ") + card.from;
    if (!card.date.isEmpty()) line += QStringLiteral("  ·  ") + card.date;
    return line;
}

QJsonObject leadAnswer(const LeadBoxes &boxes) {
    // All three keys are written even when their text is empty, so each answer sent has the same
    // shape.
    QJsonObject o;
    for (int k = 0; k < 3; ++k) o.insert(QLatin1String(kBoxKeys[k]), boxes[k].trimmed());
    return o;
}

bool leadAnswerFilled(const QJsonObject &answer) {
    // One box with more than blanks is enough; the other two may stay empty.
    for (const char *key : kBoxKeys)
        if (!textForm(answer.value(QLatin1String(key))).trimmed().isEmpty()) return true;
    return false;
}

LeadBoxes leadStartBoxes(const QJsonObject &lead, int i) {
    LeadBoxes b;
    const QJsonValue responses = lead.value(QLatin1String("responses"));
    // Responses are matched to slots by position. A missing list, an index outside it or an entry
    // that is not an object leaves the boxes as they start, so a slot without an earlier response
    // can still be edited.
    if (!responses.isArray()) return b;
    const QJsonArray list = responses.toArray();
    if (i < 0 || i >= list.size() || !list.at(i).isObject()) return b;
    const QJsonObject entry = list.at(i).toObject();
    for (int k = 0; k < 3; ++k) b[k] = textForm(entry.value(QLatin1String(kBoxKeys[k])));
    return b;
}

// A lead without slots can be finished at once; with 3 slots, all 3 must be filled. A request
// under way blocks both cases.
bool leadCanFinish(bool busy, int slotList, int filled) { return !busy && (slotList == 0 || filled >= slotList); }

LeadSlotView leadSlotView(const QJsonObject &lead, const QList<QJsonObject> &files, const QList<QJsonObject> &slotList,
                          int i) {
    LeadSlotView v;
    if (i < 0 || i >= slotList.size()) return v;
    const QJsonObject &slot = slotList.at(i);
    const qint64 fileIndex = leadNumber(slot.value(QLatin1String("file")));
    // Page numbers start at 1, and 0 stands for the whole file; a slot without the field therefore
    // covers the whole file.
    const qint64 page = slot.contains(QLatin1String("page")) ? leadNumber(slot.value(QLatin1String("page"))) : 0;
    // An index outside the file list leaves an empty object, so the view falls back to the name
    // "File" and has no page images.
    const bool known = fileIndex >= 0 && fileIndex < files.size();
    const QJsonObject file = known ? files.at(int(fileIndex)) : QJsonObject();

    const QJsonValue urls = file.value(QLatin1String("pageUrls"));
    QStringList all;
    if (urls.isArray())
        for (const QJsonValue &u : urls.toArray()) all << (u.isString() ? u.toString() : textForm(u));
    if (page > 0) {
        // Page 2 takes all.at(1). A page beyond the addresses given adds no image, but the heading
        // still names it.
        if (page - 1 < all.size()) v.pages << all.at(int(page - 1));
    } else {
        v.pages = all;
    }

    const QJsonValue nameValue = file.value(QLatin1String("name"));
    const QString name = (nameValue.isUndefined() || nameValue.isNull()) ? QStringLiteral("File") : textForm(nameValue);
    if (page < 1)
        v.head = name + QStringLiteral("  ·  whole file");
    else
        v.head = name + QStringLiteral("  ·  page ") + QString::number(page) + QStringLiteral(" of ") +
                 QString::number(leadNumber(file.value(QLatin1String("pages"))));

    // A file's message is shown once for a run of neighbouring slots: with files 0, 0, 1 it
    // appears at the first and third slot. Only the slot directly before is compared, so a file
    // that returns later shows its message again.
    const bool firstOfFile =
        i == 0 || leadNumber(slotList.at(i - 1).value(QLatin1String("file"))) != fileIndex;
    if (firstOfFile) v.fileMessage = textForm(file.value(QLatin1String("message"))).trimmed();

    const QJsonValue earlier = lead.value(QLatin1String("earlier"));
    if (earlier.isArray() && i < earlier.toArray().size() && earlier.toArray().at(i).isArray()) {
        for (const QJsonObject &a : json::objectsOf(earlier.toArray().at(i).toArray())) {
            // Blank answers are skipped before the limit is tested, so they do not use up one of
            // the three places.
            if (!leadAnswerFilled(a)) continue;
            if (v.earlier.size() == 3) break;
            QStringList parts;
            for (const char *key : kBoxKeys) {
                const QString t = textForm(a.value(QLatin1String(key))).trimmed();
                if (!t.isEmpty()) parts << t;
            }
            v.earlier << parts.join(QStringLiteral(" — "));
        }
    }
    return v;
}

std::optional<QUrl> leadPageAddress(const QString &base, const QString &path) {
    // The leading slash makes sure that what is appended to the base starts a path and cannot
    // extend the host name or port.
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    const QUrl origin(base, QUrl::StrictMode);
    const QUrl url(base + path, QUrl::StrictMode);
    if (!origin.isValid() || !url.isValid() || origin.host().isEmpty()) return std::nullopt;
    // An absent port is compared as the scheme's default, so an address with ":443" equals the
    // same https address without it.
    const int fallback = origin.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) != 0 ||
        url.host().compare(origin.host(), Qt::CaseInsensitive) != 0 || url.port(fallback) != origin.port(fallback) ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    // Reached only when scheme, host and port equal the service's own and no user name is
    // embedded. The caller sends sign-in headers to this address, so these tests must stay ahead
    // of the request.
    return url;
}

// ---- the panel

LeadsPanelState::LeadsPanelState(QObject *parent) : QObject(parent) {
    // Returning to the app refreshes the list, but not before begin(), when the panel has not
    // loaded anything yet.
    onResume(this, &active_, [this] {
        if (begun_) reload();
    });
}

QObject *LeadsPanelState::storeObject() const { return store_.data(); }

void LeadsPanelState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

QVariantList LeadsPanelState::cards() const {
    QVariantList out;
    // Nothing loaded yet and an empty list both give no cards; leads_ itself keeps the two apart.
    if (!leads_) return out;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const QJsonObject &lead : *leads_) {
        const LeadCard c = leadCard(lead, zone);
        out << QVariantMap{{QStringLiteral("title"), c.title},
                           {QStringLiteral("fromLine"), leadFromLine(c)},
                           {QStringLiteral("message"), c.message},
                           {QStringLiteral("isNew"), c.isNew},
                           {QStringLiteral("state"), c.state},
                           {QStringLiteral("color"), c.color},
                           {QStringLiteral("progressText"), c.progressText},
                           {QStringLiteral("progress"), c.progress}};
    }
    return out;
}

void LeadsPanelState::begin() {
    if (begun_) return;
    begun_ = true;
    // Records the app's present state before the first load, as the starting point for the resume
    // handling set up in the constructor.
    active_ = qGuiApp->applicationState() == Qt::ApplicationActive;
    reload();
}

void LeadsPanelState::reload() { load(false); }

void LeadsPanelState::pull() { load(true); }

QCoro::Task<void> LeadsPanelState::load(bool pulled) {
    QPointer<LeadsPanelState> self(this);
    QPointer<QuelStore> store = store_;
    // Each load takes a number when it starts, so that answers can be ordered by request and not
    // by arrival.
    const int turn = ++started_;
    if (pulled) {
        // A counter and not a flag, because pulls can overlap: the first to finish must not end
        // the indication for the second.
        ++pulls_;
        emit changed();
    }
    auto asking = askService(store, QStringLiteral("GET"), QStringLiteral("/api/leads"), kLeadsLoadFailed);
    const Asked asked = co_await std::move(asking);
    if (!self) co_return;
    std::optional<QList<QJsonObject>> got;
    // A successful answer that is not an array counts as an empty list; `got` stays unset only
    // when the request failed.
    if (asked.answer) got = asked.answer->isArray() ? json::objectsOf(asked.answer->toArray()) : QList<QJsonObject>();
    if (pulled) --pulls_;
    // An answer older than one already shown never replaces it.
    if (turn > applied_) {
        if (got) {
            // Only a success moves applied_. If load 2 answers before load 1, the late answer is
            // dropped, failure included; if load 2 fails first, load 1 may still fill the list and
            // clear the error.
            applied_ = turn;
            leads_ = std::move(got);
            error_.reset();
        } else {
            // leads_ is left alone, so a list loaded earlier stays on show beside the error.
            error_ = asked.failure;
        }
    }
    emit changed();
}

void LeadsPanelState::open(QQuickItem *context, int index) {
    if (!leads_ || index < 0 || index >= leads_->size()) return;
    // The sheet gets a copy of the lead, so a reload that replaces leads_ meanwhile cannot change
    // what is being edited.
    openSheet(QPointer<QQuickItem>(context), leads_->at(index));
}

QCoro::Task<void> LeadsPanelState::openSheet(QPointer<QQuickItem> context, QJsonObject lead) {
    QPointer<LeadsPanelState> self(this);
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data()));
    props.insert(QStringLiteral("lead"), lead.toVariantMap());
    co_await showPopup(context, QUrl(QStringLiteral("qrc:/quel/qml/LeadSheet.qml")), props, 680);
    // Reloaded however the sheet was closed, since opening alone can mark the lead read and saving
    // changes its counts.
    if (self) self->reload();
}

// ---- the sheet

LeadSheetState::LeadSheetState(QObject *parent) : QObject(parent) {}

QObject *LeadSheetState::storeObject() const { return store_.data(); }

void LeadSheetState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void LeadSheetState::setLead(const QVariantMap &lead) {
    // Ignored once begun: slots_, files_ and boxes_ were built from the earlier lead and would no
    // longer fit a new one.
    if (begun_) return;
    lead_ = QJsonObject::fromVariantMap(lead);
    emit changed();
}

QString LeadSheetState::title() const { return leadCard(lead_, QTimeZone::systemTimeZone()).title; }

QString LeadSheetState::fromLine() const { return leadFromLine(leadCard(lead_, QTimeZone::systemTimeZone())); }

QString LeadSheetState::message() const { return textForm(lead_.value(QLatin1String("message"))).trimmed(); }

QVariantList LeadSheetState::slotViews() const {
    QVariantList out;
    for (int i = 0; i < slots_.size(); ++i) {
        const LeadSlotView v = leadSlotView(lead_, files_, slots_, i);
        out << QVariantMap{{QStringLiteral("head"), v.head},
                           {QStringLiteral("fileMessage"), v.fileMessage},
                           {QStringLiteral("pages"), v.pages},
                           {QStringLiteral("earlier"), v.earlier}};
    }
    return out;
}

QJsonArray LeadSheetState::answers() const {
    QJsonArray out;
    // One entry for each slot, blank ones included, so that positions in the request keep matching
    // the slots.
    for (const LeadBoxes &b : boxes_) out.append(leadAnswer(b));
    return out;
}

int LeadSheetState::filled() const {
    int n = 0;
    for (const LeadBoxes &b : boxes_)
        if (leadAnswerFilled(leadAnswer(b))) ++n;
    return n;
}

QString LeadSheetState::countLine() const {
    if (slots_.isEmpty()) return QStringLiteral("Nothing to fill in");
    return QString::number(filled()) + QStringLiteral(" of ") + QString::number(slots_.size()) +
           QStringLiteral(" written");
}

QString LeadSheetState::statusLine() const {
    // A note from the last save or finish goes first. The "still to fill" number is the service's
    // and not a live count, so it is hidden once a box has been edited.
    if (note_) return *note_;
    if (!slots_.isEmpty() && left_ > 0 && !changed_) return QString::number(left_) + QStringLiteral(" still to fill");
    return {};
}

void LeadSheetState::begin() {
    if (begun_) return;
    begun_ = true;
    files_ = objectList(lead_.value(QLatin1String("files")));
    slots_ = objectList(lead_.value(QLatin1String("slots")));
    boxes_.clear();
    // boxes_ is built with one entry per slot and in the same order; the index checks in box() and
    // setBox() rely on this.
    for (int i = 0; i < slots_.size(); ++i) boxes_ << leadStartBoxes(lead_, i);
    left_ = leadNumber(lead_.value(QLatin1String("responsesNeeded")));
    const QJsonValue read = lead_.value(QLatin1String("readAt"));
    if ((read.isUndefined() || read.isNull()) && store_) {
        // Not waited for; a failure leaves the lead unread on the service.
        askService(store_, QStringLiteral("POST"), idPath(QStringLiteral("/read")), QString());
    }
    emit changed();
}

QString LeadSheetState::idPath(const QString &rest) const {
    return QStringLiteral("/api/leads/") + seg(textForm(lead_.value(QLatin1String("id")))) + rest;
}

QString LeadSheetState::box(int slot, int which) const {
    if (slot < 0 || slot >= boxes_.size() || which < 0 || which > 2) return {};
    return boxes_.at(slot)[which];
}

void LeadSheetState::setBox(int slot, int which, const QString &text) {
    if (slot < 0 || slot >= boxes_.size() || which < 0 || which > 2) return;
    // Writing the same text back neither marks the sheet as changed nor emits a signal.
    if (boxes_[slot][which] == text) return;
    boxes_[slot][which] = text;
    changed_ = true;
    emit changed();
}

bool LeadSheetState::slotFilled(int slot) const {
    return slot >= 0 && slot < boxes_.size() && leadAnswerFilled(leadAnswer(boxes_.at(slot)));
}

void LeadSheetState::save() {
    if (!canSave()) return;
    runSave();
}

QCoro::Task<void> LeadSheetState::runSave() {
    QPointer<LeadSheetState> self(this);
    busy_ = true;
    emit changed();
    // Takes the boxes as they are at this moment; the body does not follow later typing.
    const QJsonObject body{{QStringLiteral("responses"), answers()}};
    auto asking = askService(store_, QStringLiteral("PUT"), idPath(QStringLiteral("/responses")), kLeadNotSaved, body);
    const Asked asked = co_await std::move(asking);
    if (!self) co_return;
    if (const std::optional<QJsonValue> &answer = asked.answer) {
        // The service's new count replaces left_; an answer that is not an object still counts as
        // saved but leaves the old number.
        if (answer->isObject()) left_ = leadNumber(answer->toObject().value(QLatin1String("responsesNeeded")));
        changed_ = false;
        note_ = QStringLiteral("Saved.");
        noteIsError_ = false;
    } else {
        // changed_ keeps its value here, so edits that were not saved remain marked as such.
        note_ = asked.failure;
        noteIsError_ = true;
    }
    busy_ = false;
    emit changed();
}

void LeadSheetState::finish(QQuickItem *context) {
    if (!canFinish()) return;
    runFinish(QPointer<QQuickItem>(context));
}

QCoro::Task<void> LeadSheetState::runFinish(QPointer<QQuickItem> context) {
    QPointer<LeadSheetState> self(this);
    const bool yes = co_await confirmIt(context, QStringLiteral("Finish this lead?"),
                                        QStringLiteral("Your responses are sent and this lead leaves your list. They "
                                                       "cannot be changed after this."),
                                        QStringLiteral("Finish"), QStringLiteral("Not yet"), kLeadReady);
    // Tested again because the dialog was a wait: the sheet may be gone, or a save may have
    // started in the meantime.
    if (!yes || !self || busy_) co_return;
    busy_ = true;
    emit changed();
    // Read after the confirmation, so the request carries the boxes as they stand when the user
    // agrees.
    const QJsonObject body{{QStringLiteral("responses"), answers()}};
    auto asking = askService(store_, QStringLiteral("POST"), idPath(QStringLiteral("/complete")), kLeadNotFinished, body);
    const Asked asked = co_await std::move(asking);
    if (!self) co_return;
    const bool done = asked.answer.has_value();
    busy_ = false;
    if (!done) {
        note_ = asked.failure;
        noteIsError_ = true;
    }
    emit changed();
    // Emitted last, after busy_ is lowered, so that a handler may close the sheet without this
    // coroutine touching the state afterwards.
    if (done) emit finished();
}

void LeadSheetState::zoom(QQuickItem *context, const QString &path) {
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data()));
    props.insert(QStringLiteral("path"), path);
    // The sheet does not wait for it.
    [](QPointer<QQuickItem> c, QVariantMap p) -> QCoro::Task<void> {
        // Context and properties come in as parameters, which are copied into the coroutine's own
        // frame. Captures would belong to the temporary lambda, which is gone once the popup is
        // being waited for.
        co_await showPopup(c, QUrl(QStringLiteral("qrc:/quel/qml/LeadZoom.qml")), p, 900);
    }(QPointer<QQuickItem>(context), props);
}

// ---- page pictures

LeadPicture::LeadPicture(QQuickItem *parent) : QQuickPaintedItem(parent) {}

QObject *LeadPicture::storeObject() const { return store_.data(); }

void LeadPicture::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    start();
}

void LeadPicture::setPath(const QString &path) {
    // An unchanged path does not start a second download; setStore() by contrast always starts
    // over.
    if (path == path_) return;
    path_ = path;
    start();
}

void LeadPicture::start() {
    // The old image is dropped at once, so a page is never shown under another page's path while
    // the new one loads.
    image_ = QImage();
    status_ = QStringLiteral("loading");
    emit changed();
    update();
    // Store and path may be set in either order; the first of them stops here with the status
    // "loading", the second starts the fetch.
    if (!store_ || path_.isEmpty()) return;
    fetch(path_, ++turn_);
}

QCoro::Task<void> LeadPicture::fetch(QString path, int turn) {
    QPointer<LeadPicture> self(this);
    QPointer<QuelStore> store = store_;
    QImage image;
    const std::optional<QUrl> url = store ? leadPageAddress(store->api->base(), path) : std::nullopt;
    if (url) {
        QNetworkRequest request(*url);
        // Redirects are not followed, so the sign-in headers go to the checked address alone. A
        // redirect answer is not a 200 and ends as "failed".
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Stored cookies are neither sent nor updated by this request; what signs it in is the set
        // of headers added below.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setSslConfiguration(store->api->ssl());
        // In milliseconds: a transfer that makes no progress for 30 seconds is aborted and counts
        // as failed.
        request.setTransferTimeout(30000);
        const QMap<QString, QString> headers = store->api->signInHeaders(*url);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        QPointer<QNetworkReply> reply = store->api->http()->get(request);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64) {
            // The size is watched while data arrives, since a declared length may be missing.
            // Aborting finishes the reply with an error, so the wait below ends and the bytes are
            // not used.
            if (got > kPageBytesMax) reply->abort();
        });
        co_await qCoro(reply.data()).waitForFinished();
        QByteArray bytes;
        bool ok = false;
        // The reply is held by a QPointer because it may be destroyed during the wait; if it still
        // exists, this coroutine has to release it.
        if (reply) {
            ok = reply->error() == QNetworkReply::NoError &&
                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            if (ok) bytes = reply->readAll();
            reply->deleteLater();
        }
        if (ok && !bytes.isEmpty()) {
            // Decoding runs on a worker thread with its own copy of the bytes, so a large page
            // does not hold up the interface.
            QFuture<QImage> decoding = QtConcurrent::run([bytes] { return decodeDocPicture(bytes, 2400); });
            image = co_await decoding;
        }
    }
    // A newer start() has raised turn_, and this result then belongs to an earlier path or store
    // and is dropped.
    if (!self || turn != self->turn_) co_return;
    self->image_ = image;
    // A null image covers every failure alike: no store, a refused address, a network error, an
    // empty body or undecodable bytes.
    self->status_ = image.isNull() ? QStringLiteral("failed") : QStringLiteral("ready");
    emit self->changed();
    self->update();
}

void LeadPicture::paint(QPainter *painter) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // Centres the fitted image: a 1200 x 1600 page in a 300 x 300 item is drawn 225 x 300,
    // starting at x = 37.5.
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
}

} // namespace quel
