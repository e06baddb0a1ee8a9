/*
 * Feeds a list view with the messages of one chat, newest at row 0, while the store keeps them
 * oldest first. rows_ holds a small record per message in the store's order, so position k in it
 * is model row size - 1 - k, and the index sums below rest on that. refresh compares rows_ with
 * the store's list, reports insertions and removals, then uses the stamps from stampOf to report
 * rows that look different. data reads the message itself from the store by way of indexOf,
 * because rows_ can lag behind until the next refresh.
 */
#include "chat/message_model.h"

#include "media/files.h"
#include "chat/previews.h"
#include "core/json_read.h"
#include "core/store.h"
#include "ui/ui_helpers.h"

#include <QDateTime>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>

namespace quel {

namespace {

bool readable(const Msg &m) { return !sealedUnopened(m); }

bool isMedia(const QString &kind) {
    return kind == QLatin1String("photo") || kind == QLatin1String("file") || kind == QLatin1String("video")
           || kind == QLatin1String("voice");
}

// A JSON value as text: texts as they are, whole numbers as their digits.
QString asText(const QJsonValue &v) {
    // So 42 and "42" both give "42", while 1.5, true and a missing value give an empty text. Ids
    // in quotes and system lines can then be compared as text whichever way they were written.
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Range first: converting a double beyond 64 bits to an integer is undefined.
        if (std::fabs(d) < 9.2e18 && d == std::trunc(d)) return QString::number(qint64(d));
    }
    return {};
}

// The "name" of a person in the people map, found by walking the keys.
QString nameIn(const QJsonObject &people, const QString &id) {
    for (auto it = people.constBegin(); it != people.constEnd(); ++it) {
        if (it.key() != id || !it.value().isObject()) continue;
        const QJsonValue name = it.value().toObject().value(QLatin1String("name"));
        return name.isString() ? capital(name.toString()) : QString();
    }
    return {};
}

// An id that is not a whole number, or is too large for 64 bits, counts as 0.
qint64 numberOf(const QString &id) {
    bool ok = false;
    const qint64 n = id.toLongLong(&ok);
    return ok ? n : 0;
}

bool isSys(const Msg &m) { return m.kind == QLatin1String("sys"); }
bool isLine(const Msg &m) { return m.kind == QLatin1String("sys") || m.kind == QLatin1String("call"); }

} // namespace

// The day in the device's time zone as a running number, so messages at 23:59 and 00:01 differ by
// one. A time of 0 means no time and gives day 0 rather than a day in 1970.
qint32 localDay(qint64 ms) {
    if (ms == 0) return 0;
    return qint32(QDateTime::fromMSecsSinceEpoch(ms).date().toJulianDay());
}

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) {}

void MessageListModel::setSource(QuelStore *store, const QString &chatId, bool pageGroup) {
    if (store_ == store && chatId_ == chatId && pageGroup_ == pageGroup) return;
    // A new store or chat rebuilds the whole model; a change of pageGroup alone keeps the rows.
    const bool other = store_ != store || chatId_ != chatId;
    store_ = store;
    chatId_ = chatId;
    pageGroup_ = pageGroup;
    if (other) reset(msgs());
    else refresh();
}

// Null unless the store's open view is this very chat. Callers treat null as no messages, so rows
// of one chat are not filled from another.
const QList<Msg> *MessageListModel::msgs() const {
    if (!store_ || !store_->view || store_->view->chat != chatId_ || chatId_.isEmpty()) return nullptr;
    return &store_->view->msgs;
}

bool MessageListModel::group() const {
    // The page's own word counts even while the store has no view of this chat; otherwise the view
    // decides.
    return pageGroup_ || (store_ && store_->view && store_->view->chat == chatId_ && store_->view->isGroup());
}

// Rows start with stamp 0 and marked fresh, and the closing refresh gives them their real stamps.
// That refresh finds the same ids in the same order, so it cannot come back here in a loop.
void MessageListModel::reset(const QList<Msg> *list) {
    beginResetModel();
    rows_.clear();
    if (list) {
        rows_.reserve(list->size());
        for (const Msg &m : *list) rows_.append(Row{m.id, m.body, 0, m.at, localDay(m.at), true});
    }
    endResetModel();
    emit countChanged();
    refresh();
}

// `at` is a position in rows_, not a model row. With 5 rows, adding 2 at position 5 announces
// model rows 0 to 1, and adding 3 at position 0 announces rows 5 to 7. The caller emits
// countChanged, once for all its steps.
void MessageListModel::insertInternal(qsizetype at, const QList<Msg> &list, qsizetype from, qsizetype count) {
    if (count <= 0) return;
    const int n = int(rows_.size());
    beginInsertRows({}, n - int(at), n - int(at) + int(count) - 1);
    QVector<Row> added;
    added.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const Msg &m = list.at(from + i);
        added.append(Row{m.id, m.body, 0, m.at, localDay(m.at), true});
    }
    rows_.insert(at, count, Row{});
    for (qsizetype i = 0; i < count; ++i) rows_[at + i] = std::move(added[i]);
    endInsertRows();
}

void MessageListModel::removeInternal(qsizetype at, qsizetype count) {
    if (count <= 0) return;
    const int n = int(rows_.size());
    // With 5 rows, removing 2 from position 0 takes away model rows 3 to 4, the oldest ones.
    beginRemoveRows({}, n - int(at) - int(count), n - int(at) - 1);
    rows_.remove(at, count);
    endRemoveRows();
}

// A hash of what a row shows apart from its body and people's names, which refresh compares on its
// own. Anything new that data derives from a message must be added here, or the view will not
// redraw when it changes. rows_ must already match the list, with its days up to date, since both
// are read by the same index.
quint32 MessageListModel::stampOf(const QList<Msg> &list, qsizetype i, const Chat *chat, const QJsonObject &) const {
    const Msg &m = list.at(i);
    const Msg *prev = i > 0 ? &list.at(i - 1) : nullptr;
    const qint32 day = rows_.at(i).day;
    // The neighbour counts as well: when an older page arrives in front, the row that was first
    // may lose its day chip and has to be redrawn.
    const bool dayChip = !prev || rows_.at(i - 1).day != day;
    const bool mine = store_->mine(m);
    quint32 h = qHashMulti(0, m.kind, m.sending, m.failed, m.edited, m.deleted, m.fwd, m.at, dayChip);
    if (m.error) h = qHashMulti(h, *m.error);
    // data uses just these two facts about the message before, for the sender's name and the gap.
    if (prev) h = qHashMulti(h, prev->from == m.from, isSys(*prev));
    if (mine && !m.sending && !m.failed) h = qHashMulti(h, int(tickOf(numberOf(m.id), chat)));
    const auto reacts = store_->view->reacts.constFind(m.id);
    if (reacts != store_->view->reacts.constEnd())
        for (const Reaction &r : *reacts) h = qHashMulti(h, r.user, r.emoji);
    if (m.stored() && store_->starred(m.id)) h ^= 0x9e3779b9u;
    // 0 is kept for a row that has no stamp yet.
    return h ? h : 1;
}

// Brings rows_ in line with the store in three stages: the structure, the look of each row, then
// the news of arrivals. The order matters, because stamps are taken by index and need both lists
// to be equally long and in the same order.
void MessageListModel::refresh() {
    const QList<Msg> *list = msgs();
    if (!list) {
        if (!rows_.isEmpty()) {
            beginResetModel();
            rows_.clear();
            endResetModel();
            emit countChanged();
        }
        return;
    }
    const QList<Msg> &now = *list;
    const qsizetype n = now.size();
    const qsizetype oldN = rows_.size();
    // Taken before any row moves; the arrivals at the end are counted back to it.
    const QString newestBefore = rows_.isEmpty() ? QString() : rows_.constLast().id;

    // Structure first: most changes are older pages in front and new messages at the end.
    bool aligned = false;
    if (oldN == 0) {
        insertInternal(0, now, 0, n);
        aligned = true;
    } else if (n >= oldN) {
        qsizetype p = -1;
        // Looks for the first old row in the new list, and only as far as the old rows would still
        // fit behind it, so now.at(p + i) stays in range.
        for (qsizetype k = 0; k + oldN <= n; ++k)
            if (now.at(k).id == rows_.constFirst().id) {
                p = k;
                break;
            }
        if (p >= 0) {
            bool same = true;
            for (qsizetype i = 0; i < oldN && same; ++i) same = now.at(p + i).id == rows_.at(i).id;
            if (same) {
                // The end goes first, because adding in front would shift position oldN. With rows
                // 5 6 7 and a new list 3 4 5 6 7 8, p is 2: one row goes in at position 3, then
                // two at position 0.
                insertInternal(oldN, now, p + oldN, n - p - oldN);
                insertInternal(0, now, 0, p);
                aligned = true;
            }
        }
    }
    if (!aligned) {
        // A removal, a local message that became a stored one, or anything else:
        // walk both lists once.
        QSet<QString> newIds, oldIds;
        newIds.reserve(n);
        oldIds.reserve(oldN);
        for (const Msg &m : now) newIds.insert(m.id);
        for (const Row &r : std::as_const(rows_)) oldIds.insert(r.id);
        qsizetype cur = 0, j = 0;
        // Each turn steps forward or removes rows, so the walk ends. With rows 1 2 x and a new
        // list 1 2 3, the first two match, x is taken out and 3 is put in its place.
        while (cur < rows_.size() || j < n) {
            if (cur < rows_.size() && j < n && rows_.at(cur).id == now.at(j).id) {
                ++cur;
                ++j;
                continue;
            }
            if (cur < rows_.size() && !newIds.contains(rows_.at(cur).id)) {
                qsizetype c = 1;
                while (cur + c < rows_.size() && !newIds.contains(rows_.at(cur + c).id)) ++c;
                // cur stays put, as the next row slides into its position.
                removeInternal(cur, c);
                continue;
            }
            if (j < n && !oldIds.contains(now.at(j).id)) {
                qsizetype c = 1;
                while (j + c < n && !oldIds.contains(now.at(j + c).id)) ++c;
                insertInternal(cur, now, j, c);
                cur += c;
                j += c;
                continue;
            }
            // The order changed: start over.
            reset(list);
            return;
        }
    }
    if (rows_.size() != oldN) emit countChanged();

    // Then what each row shows.
    const Chat *chat = store_->chatOf(chatId_);
    const QJsonObject people = store_->view->people();
    // One hash over ids and names tells whether anybody was added, removed or renamed.
    quint32 peopleNow = 1;
    for (auto it = people.constBegin(); it != people.constEnd(); ++it)
        peopleNow = quint32(qHashMulti(peopleNow, it.key(), it.value().toObject().value(QLatin1String("name")).toString()));
    const bool everyName = peopleNow != peopleStamp_;
    peopleStamp_ = peopleNow;
    // A message's time can change (a local echo takes the service's): its day with it.
    for (qsizetype i = 0; i < n; ++i) {
        Row &r = rows_[i];
        if (r.at != now.at(i).at) {
            r.at = now.at(i).at;
            r.day = localDay(r.at);
        }
    }
    qsizetype first = -1;
    // Sends a run of changed neighbours as one signal. Positions are turned round: with 10 rows, a
    // run from 2 up to but not including 5 becomes model rows 5 to 7.
    auto flush = [&](qsizetype endExclusive) {
        if (first < 0) return;
        const int total = int(rows_.size());
        emit dataChanged(index(total - int(endExclusive)), index(total - 1 - int(first)));
        first = -1;
    };
    for (qsizetype i = 0; i < n; ++i) {
        Row &r = rows_[i];
        const quint32 s = stampOf(now, i, chat, people);
        // A fresh row was already announced by its insertion or the reset, so it is not reported
        // again.
        const bool changed = !r.fresh && (s != r.stamp || r.body != now.at(i).body);
        r.stamp = s;
        r.fresh = false;
        r.body = now.at(i).body;
        if (changed) {
            if (first < 0) first = i;
        } else {
            flush(i);
        }
    }
    flush(n);
    // A name can appear in the sender, in a quote and in a system line, so these roles are
    // reported for every row even where the stamp stayed the same.
    if (everyName && !rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {NameRole, QuoteNameRole, TextRole});

    // Not on the first fill, when there was no newest message to count from.
    if (!newestBefore.isEmpty() && n > 0 && now.constLast().id != newestBefore) {
        int count = 0, others = 0;
        for (qsizetype i = n - 1; i >= 0 && now.at(i).id != newestBefore; --i) {
            ++count;
            if (!store_->mine(now.at(i))) ++others;
        }
        // If the old newest message is gone, for example a local one that took its stored id, the
        // loop runs through the whole list and nothing is announced. When it is found with two
        // messages after it, one of them the user's, the signal is arrived(2, 1).
        if (count < n) emit arrived(count, others);
    }
}

// A flat list: a valid parent has no children.
int MessageListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// Turns a position in rows_ into one in the store's list, or -1 when the message is no longer
// there. Usually the two are equal and the first test answers.
qsizetype MessageListModel::indexOf(qsizetype k) const {
    const QList<Msg> *list = msgs();
    if (!list || k < 0 || k >= rows_.size()) return -1;
    const QString &id = rows_.at(k).id;
    if (k < list->size() && list->at(k).id == id) return k;
    // The store moved on and the rows have not caught up yet.
    for (qsizetype i = 0; i < list->size(); ++i)
        if (list->at(i).id == id) return i;
    return -1;
}

// Searches from the newest end and gives a model row, or -1 when the id is not loaded.
int MessageListModel::rowOf(const QString &id) const {
    for (qsizetype k = rows_.size() - 1; k >= 0; --k)
        if (rows_.at(k).id == id) return int(rows_.size() - 1 - k);
    return -1;
}

QString MessageListModel::idAt(int row) const {
    const qsizetype k = rows_.size() - 1 - row;
    return row >= 0 && k >= 0 ? rows_.at(k).id : QString();
}

std::optional<Msg> MessageListModel::msgAt(int row) const {
    // A row outside the model becomes a position outside rows_, which indexOf answers with -1.
    const qsizetype i = indexOf(rows_.size() - 1 - row);
    if (i < 0) return std::nullopt;
    return msgs()->at(i);
}

void MessageListModel::setLit(const QString &id) {
    if (lit_ == id) return;
    // The id is kept even when its row is not loaded, so a row that comes in later with that id is
    // lit as well. Only the old and the new row are reported.
    const int before = lit_.isEmpty() ? -1 : rowOf(lit_);
    lit_ = id;
    const int after = id.isEmpty() ? -1 : rowOf(id);
    if (before >= 0) emit dataChanged(index(before), index(before), {LitRole});
    if (after >= 0) emit dataChanged(index(after), index(after), {LitRole});
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const qsizetype k = rows_.size() - 1 - index.row();
    const qsizetype i = indexOf(k);
    // The message may have left the store before refresh took its row away; the row then reads as
    // empty.
    if (i < 0) return {};
    const QList<Msg> &list = *msgs();
    const Msg &m = list.at(i);
    const Msg *prev = i > 0 ? &list.at(i - 1) : nullptr;
    const ChatView &view = *store_->view;
    const bool mine = store_->mine(m);
    const bool open = readable(m);

    switch (role) {
    case IdRole:
        return m.id;
    case KindRole:
        return m.kind;
    case LineRole:
        return isLine(m);
    case MineRole:
        return mine;
    case TextRole: {
        // A photo, video or file gives its own text and a voice message none. One that cannot be
        // read yet falls through to lineOf like ordinary messages.
        if (!isLine(m) && open && isMedia(m.kind)) return m.kind == QLatin1String("voice") ? QString() : m.text();
        return lineOf(m, store_->userId, view.people());
    }
    case WaitingRole:
        return !open;
    case DayRole: {
        const qint32 day = rows_.at(k).day;
        // The label stands only on the first message of a day, by the same comparison as dayChip
        // in stampOf.
        if (prev && k > 0 && rows_.at(k - 1).day == day) return QString();
        return dayLabel(m.at).toUpper();
    }
    case NameRole: {
        if (!group() || mine || isLine(m)) return QString();
        // Only the first message of a run by one sender carries the name. A system line breaks the
        // run, so the name shows again after it.
        if (prev && prev->from == m.from && !isSys(*prev)) return QString();
        return nameIn(view.people(), m.from);
    }
    case NameColorRole:
        return colorOf(m.from);
    case GapRole:
        return prev && prev->from == m.from && !isSys(*prev) ? 2 : 8;
    case FwdRole:
        return m.fwd;
    case QuoteTextRole:
    case QuoteNameRole:
    case QuoteColorRole:
    case QuoteIdRole: {
        // Each part a value of its own: a map is turned into a new script object on
        // every read of a reused row.
        const std::optional<QJsonObject> q = m.quote();
        // Without a quote the colour role still gives a colour and the others a text, so a binding
        // gets the type it expects.
        if (!q) return role == QuoteColorRole ? QVariant(QColor(Qt::transparent)) : QVariant(QString());
        const QString from = asText(q->value(QLatin1String("from")));
        if (role == QuoteColorRole) return colorOf(from);
        if (role == QuoteIdRole) return asText(q->value(QLatin1String("id")));
        if (role == QuoteNameRole) {
            // Tested for being empty first, so a quote without a sender is not taken for the
            // user's own.
            if (!from.isEmpty() && from == store_->userId) return QStringLiteral("You");
            return nameIn(view.people(), from);
        }
        QString text = json::textOf(q->value(QLatin1String("s"))).value_or(QString());
        if (text.isEmpty()) {
            // A quote without text is described by its kind; a missing or unlisted kind reads
            // "Message".
            const QString kind = json::textOf(q->value(QLatin1String("k"))).value_or(QStringLiteral("text"));
            if (kind == QLatin1String("photo")) text = QStringLiteral("📷 Photo");
            else if (kind == QLatin1String("voice")) text = QStringLiteral("🎤 Voice message");
            else if (kind == QLatin1String("video")) text = QStringLiteral("🎬 Video");
            else if (kind == QLatin1String("file")) text = QStringLiteral("📄 File");
            else text = QStringLiteral("Message");
        }
        return text;
    }
    case TimeRole:
        return (m.edited ? QStringLiteral("Edited  ") : QString()) + clockText(m.at);
    case StarredRole:
        return m.stored() && store_->starred(m.id);
    case MarkRole: {
        if (!mine || isLine(m)) return QString();
        // Failed and sending come before the tick, which is worked out from the number in a stored
        // message's id.
        if (m.failed) return QStringLiteral("failed");
        if (m.sending) return QStringLiteral("sending");
        switch (tickOf(numberOf(m.id), store_->chatOf(chatId_))) {
        case Tick::seen:
            return QStringLiteral("seen");
        case Tick::delivered:
            return QStringLiteral("delivered");
        case Tick::single:
            break;
        }
        return QStringLiteral("single");
    }
    case FailedRole:
        return m.failed;
    case ErrorRole:
        if (!m.failed) return QString();
        return m.error && !m.error->isEmpty() ? *m.error : QStringLiteral("Not sent. Tap to send it again.");
    case ReactsRole:
    case ReactCountRole:
    case ReactLabelsRole:
    case ReactMineRole: {
        // Groups the reactions by emoji in the order they first appear. For 👍 ❤ 👍 the order is 👍 ❤
        // and the labels are "👍 2" and "❤": a count shows from two upwards. A failed message shows
        // none.
        QStringList order;
        QStringList labels;
        QString minePick;
        const auto it = view.reacts.constFind(m.id);
        if (!m.failed && it != view.reacts.constEnd()) {
            QHash<QString, int> counts;
            for (const Reaction &r : *it) {
                if (r.emoji.isEmpty()) continue;
                if (!counts.contains(r.emoji)) order << r.emoji;
                counts[r.emoji] += 1;
                if (r.user == store_->userId) minePick = r.emoji;
            }
            if (role == ReactLabelsRole)
                for (const QString &e : order) {
                    const int c = counts.value(e);
                    labels << (c > 1 ? e + QLatin1Char(' ') + QString::number(c) : e);
                }
        }
        if (role == ReactCountRole) return int(order.size());
        if (role == ReactLabelsRole) return labels;
        if (role == ReactMineRole) return minePick;
        return order;
    }
    case LitRole:
        return !lit_.isEmpty() && lit_ == m.id;
    case CallRole: {
        // 0 for anything but a call line in a chat of two; groups always get 0.
        if (!isSys(m) || !m.sys || group()) return 0;
        if (asText(m.sys->value(QLatin1String("t"))) != QLatin1String("call")) return 0;
        // Read through asText, so the number 1 and the text "1" both give 2.
        return asText(m.sys->value(QLatin1String("v"))) == QLatin1String("1") ? 2 : 1;
    }
    case CallMenuRole: {
        // A call can come as a kind of its own or as a system message; both forms count here, in
        // groups too.
        const bool callLine = m.kind == QLatin1String("call") ||
                              (isSys(m) && m.sys && asText(m.sys->value(QLatin1String("t"))) == QLatin1String("call"));
        return callLine && store_->canHide(m);
    }
    case ReplyableRole:
        // The same three tests of the chat as mayAct in menuRows; keep the two in step, or a
        // message could be replied to one way and not the other.
        return !m.failed && !m.sending && !view.left() && !view.iBlocked() && !view.gone();
    case MediaRole:
        return !isLine(m) && open && isMedia(m.kind) ? m.kind : QString();
    case FileNameRole:
        return m.kind == QLatin1String("file") ? fileNameOf(m) : QString();
    case FileSizeRole:
        return m.kind == QLatin1String("file") ? sizeText(fileSizeOf(m)) : QString();
    case RatioRole:
        return m.ratio();
    case VoiceSecsRole:
        return m.voiceSecs();
    default:
        return {};
    }
}

// The names a delegate reads the roles by. Some differ from the enum, such as "sender" for
// NameRole and "callBack" for CallRole, and a role left out here cannot be reached by name.
QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{IdRole, "msgId"},       {KindRole, "kind"},         {LineRole, "line"},
            {MineRole, "mine"},      {TextRole, "text"},         {WaitingRole, "waiting"},
            {DayRole, "day"},        {NameRole, "sender"},       {NameColorRole, "senderColor"},
            {GapRole, "gap"},        {FwdRole, "fwd"},           {QuoteTextRole, "quoteText"},
            {TimeRole, "time"},      {StarredRole, "starred"},   {MarkRole, "mark"},
            {FailedRole, "failed"},  {ErrorRole, "errorText"},   {ReactsRole, "reacts"},
            {LitRole, "lit"},        {CallRole, "callBack"},     {ReplyableRole, "replyable"},
            {MediaRole, "media"},    {FileNameRole, "fileName"}, {FileSizeRole, "fileSize"},
            {RatioRole, "ratio"},    {VoiceSecsRole, "voiceSecs"}, {CallMenuRole, "callMenu"},
            {ReactCountRole, "reactCount"}, {ReactLabelsRole, "reactLabels"}, {ReactMineRole, "reactMine"},
            {QuoteNameRole, "quoteName"}, {QuoteColorRole, "quoteColor"}, {QuoteIdRole, "quoteId"}};
}

} // namespace quel
