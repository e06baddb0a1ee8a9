/*
 * Loads the responses to one service as a table and presents them as tabs and as cards for the
 * chosen tab. The store and service id must be set before `begin`, which starts the first load;
 * changing either later only emits `changed` and fetches nothing until `reload`. The tabs and
 * cards are worked out from the held table on each read, so every change of state ends in
 * `changed`.
 */
#include "sites/responses_page.h"

#include "core/api.h"
#include "core/store.h"
#include "sites/note_text.h"

namespace quel {

ResponsesPageState::ResponsesPageState(QObject *parent) : QObject(parent) {}

QObject *ResponsesPageState::storeObject() const { return store_; }

void ResponsesPageState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void ResponsesPageState::setServiceId(const QString &id) {
    if (serviceId_ == id) return;
    serviceId_ = id;
    emit changed();
}

void ResponsesPageState::setTab(const QString &key) {
    if (tab_ == key) return;
    tab_ = key;
    emit changed();
}

// Only the first call with a page has an effect. `page_` is set before loading because `load`
// drops its answer when there is no page.
void ResponsesPageState::begin(QQuickItem *page) {
    if (begun_ || !page) return;
    begun_ = true;
    page_ = page;
    load();
}

void ResponsesPageState::reload() { runReload(); }

// `load` turns a failed request into error text instead of throwing it, so the refreshing flag is
// cleared after a failure as well. `self` is checked first because the object may be gone after
// the wait.
QCoro::Task<void> ResponsesPageState::runReload() {
    QPointer<ResponsesPageState> self(this);
    refreshing_ = true;
    emit changed();
    co_await load();
    if (!self) co_return;
    self->refreshing_ = false;
    emit self->changed();
}

QCoro::Task<void> ResponsesPageState::load() {
    QPointer<ResponsesPageState> self(this);
    QPointer<Api> api = store_ ? store_->api : nullptr;
    // Each load takes a rising number. If loads 1 and 2 overlap and 2 answers first, `applied_`
    // becomes 2 and the late answer 1 is dropped, be it a table or a failure; if 1 comes first, 2
    // still replaces it.
    const quint64 mine = ++asked_;
    QJsonValue answer;
    std::optional<QString> failure;
    try {
        // Without a client this lands in the catch-all below and gives the same general message as
        // other unexpected failures.
        if (!api) throw std::runtime_error("no client");
        answer = co_await api->req(QStringLiteral("GET"), QStringLiteral("/api/web-services/") + seg(serviceId_) +
                                                              QStringLiteral("/responses"));
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (...) {
        failure = QStringLiteral("Could not load the responses. Pull down to try again.");
    }
    if (!self || !self->page_) co_return;
    // A slower, older answer never replaces a newer one.
    if (mine < self->applied_) co_return;
    self->applied_ = mine;
    self->loading_ = false;
    // A failure leaves the last table and tab in place beside the error. A success clears the
    // error and picks the tab afresh from the new counts.
    if (failure) {
        self->error_ = failure;
    } else {
        self->table_ = parseResponses(answer);
        self->error_.reset();
        self->tab_ = firstTab(responseCounts(self->table_));
    }
    emit self->changed();
}

QVariantList ResponsesPageState::tabs() const {
    const QHash<QString, int> counts = responseCounts(table_);
    QVariantList out;
    for (const QString &key : responseTabs(counts)) {
        const TabLook look = responseTab(key);
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), look.label},
                               {QStringLiteral("count"), counts.value(key)},
                               {QStringLiteral("colour"), look.colour}});
    }
    return out;
}

QString ResponsesPageState::nothingText() const {
    // The label is lower-cased to sit inside the sentence: "Done" would give "Nothing done here."
    return QStringLiteral("Nothing ") + responseTab(tab_).label.toLower() + QStringLiteral(" here.");
}

QVariantList ResponsesPageState::cards() const {
    QVariantList out;
    const QString site = store_ && store_->api ? store_->api->settings().siteUrl : QString();
    // Counts the rows of the whole table, not of the tab, as the numbering of unnamed responses
    // rests on it.
    const qsizetype n = table_.rows.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString key = responseKey(table_, i);
        if (key != tab_) continue;
        const QStringList &row = table_.rows.at(i);
        const TabLook look = responseTab(key);
        const QString name = cap(jsTrim(responseCol(table_, row, QStringLiteral("Submitted by"))));
        const QString rowId = responseRowId(table_, i);
        const bool open = openRows_.contains(rowId);
        // Cells are worked out for open rows only; a closed card carries an empty list.
        QVariantList lines;
        if (open) {
            // A row may be shorter or longer than the header line; the smaller size keeps both
            // lookups in range.
            const qsizetype cols = std::min(table_.headers.size(), row.size());
            for (qsizetype c = 0; c < cols; ++c) {
                const QString &title = table_.headers.at(c);
                // These two columns already stand in the card's head as its time and title.
                if (title == QLatin1String("Timestamp") || title == QLatin1String("Submitted by")) continue;
                const QString cell = jsTrim(row.at(c));
                if (cell.isEmpty()) continue;
                QString path;
                const QString kind = cellKind(row.at(c), site, &path);
                lines.append(QVariantMap{{QStringLiteral("label"), cap(title)},
                                         {QStringLiteral("kind"), kind},
                                         {QStringLiteral("path"), path},
                                         {QStringLiteral("value"), kind == QLatin1String("file") ? QStringLiteral("📎 File attached") : cell}});
            }
        }
        // Unnamed responses are numbered from the bottom of the table: with 5 rows the first is
        // "Response 5" and the last "Response 1", and a row's number is the same under whichever
        // tab it sits.
        out.append(QVariantMap{
            {QStringLiteral("rowId"), rowId},
            {QStringLiteral("title"), name.isEmpty() ? QStringLiteral("Response ") + QString::number(n - i) : name},
            {QStringLiteral("time"), responseCol(table_, row, QStringLiteral("Timestamp"))},
            {QStringLiteral("initial"), name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper()},
            {QStringLiteral("colour"), look.colour},
            {QStringLiteral("label"), key == QLatin1String("none") ? QString() : look.label},
            {QStringLiteral("open"), open},
            {QStringLiteral("lines"), lines},
        });
    }
    return out;
}

void ResponsesPageState::toggleRow(const QString &rowId) {
    // `remove` tells whether the id was in the set, so one call closes an open row and a miss
    // means it has to be opened.
    if (!openRows_.remove(rowId)) openRows_.insert(rowId);
    emit changed();
}

} // namespace quel
