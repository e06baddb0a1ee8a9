#pragma once
// The rows of the chat page's message list, over the store's open chat. Row 0 is
// the newest message (the list is drawn from the bottom up). The model keeps no
// copy of a message: each row remembers only the message id, the body it last
// showed and a stamp of what it showed, so that a change of the store turns into
// row inserts, removals and data changes of the rows that really changed, and the
// list keeps its delegates and its scroll position.
#include "core/msg.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <optional>

namespace quel {

class QuelStore;
struct Chat;

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,    // the message's kind
        LineRole,    // a system or call line shown as a centred chip
        MineRole,
        TextRole,    // the text line; "" for none
        WaitingRole, // not yet readable: grey italics, no media
        DayRole,     // the day chip above the row, "" for none
        NameRole,    // the sender's name in a group, "" for none
        NameColorRole,
        GapRole,     // space above the bubble: 2 within a run of one sender, else 8
        FwdRole,
        QuoteTextRole, // a reply's quote: its line ("" for none), whose, its colour, the id it quotes
        QuoteNameRole,
        QuoteColorRole,
        QuoteIdRole,
        TimeRole,    // "Edited  " and the time of day
        StarredRole,
        MarkRole,    // mine only: "failed", "sending", "single", "delivered", "seen"; else ""
        FailedRole,
        ErrorRole,   // the failed message's line under the bubble
        ReactsRole,  // the reactions' emoji, first come first (a string list)
        LitRole,
        CallRole,    // a tap on this line calls back: 0 no, 1 voice, 2 video
        ReplyableRole,
        MediaRole,   // "photo", "file", "video", "voice" when readable, else ""
        FileNameRole,
        FileSizeRole,
        RatioRole,
        VoiceSecsRole,
        CallMenuRole, // a call line that the user may delete for himself
        // Beside ReactsRole, as typed values a reused row reads without building
        // objects: how many, each one's chip text ("👍 2"), and the emoji that is mine.
        ReactCountRole,
        ReactLabelsRole,
        ReactMineRole,
    };

    explicit MessageListModel(QObject *parent = nullptr);

    // The store and the chat the rows are for; `pageGroup` is the page's own group flag.
    void setSource(QuelStore *store, const QString &chatId, bool pageGroup);
    // Brings the rows in line with the store's open chat (none when it is another chat).
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }

    // The row of a message id, or -1.
    Q_INVOKABLE int rowOf(const QString &id) const;
    // The message id of a row, or "".
    Q_INVOKABLE QString idAt(int row) const;
    // The highlighted message; "" for none.
    QString lit() const { return lit_; }
    void setLit(const QString &id);

    // The message shown in a row (a copy), or none.
    std::optional<Msg> msgAt(int row) const;

signals:
    void countChanged();
    // Messages came in at the newest end; `others` of them from other people.
    void arrived(int count, int others);

private:
    struct Row {
        QString id;
        Body body; // as the store holds it
        quint32 stamp = 0;
        qint64 at = 0;
        qint32 day = 0;
        bool fresh = true;
    };
    const QList<Msg> *msgs() const;
    // The index in the store's list of the message of rows_[k], or -1.
    qsizetype indexOf(qsizetype k) const;
    quint32 stampOf(const QList<Msg> &msgs, qsizetype i, const Chat *chat, const QJsonObject &people) const;
    void insertInternal(qsizetype at, const QList<Msg> &msgs, qsizetype from, qsizetype count);
    void removeInternal(qsizetype at, qsizetype count);
    void reset(const QList<Msg> *msgs);
    bool group() const;

    QPointer<QuelStore> store_;
    QString chatId_;
    bool pageGroup_ = false;
    QVector<Row> rows_; // oldest first, like the store's list
    QString lit_;
    quint32 peopleStamp_ = 0;
};

// The local calendar day of a time, as a day number.
qint32 localDay(qint64 ms);

} // namespace quel
