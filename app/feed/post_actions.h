#pragma once
// What a post offers wherever it is shown: its menu (delete one's own post,
// report someone else's, block its author, the community rules), sharing (to
// other apps through the desktop, or into one of the user's chats), the author
// sheet with "Message", the comments sheet and the community rules gate. Each
// flow runs on the UI thread, keeps nothing between calls, and shows a notice or
// a further sheet only while the screen that started it is still shown.
#include "core/feed.h"
#include "ui/blocks.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;
struct Chat;

namespace feed {

struct ReportReason {
    QString key;
    QString label;
};
// The reasons of a report, in the order shown.
const QList<ReportReason> &reportReasons();
// The post menu's entries: "delete" for one's own post; "report" and "block" for
// someone else's; "rules" always.
QList<GlassItem> postMenuItems(const FeedPost &post);
// The words that stand for a post outside the feed: its text (when there is one),
// a blank line, then "— " and the author's name on Quelmo.
QString wordsOf(const FeedPost &post);
// A chat of the send-to sheet: its title with the first letter upper-cased, or "Chat".
QString chatTitle(const Chat &chat);
// The chats a post may be sent to: those a message can go to, in list order.
QList<Chat> shareTargets(const QuelStore &store);
// Whether a comment row may be deleted (long press): one's own comment, or any
// comment under one's own post.
bool canDeleteComment(bool commentMine, bool postMine);
// The secure-store entry of a user's agreement to the community rules.
QString rulesKey(const QString &userId);

// Blocking a person is the chat interface's; the app installs it at start.
using BlockPerson = std::function<QCoro::Task<void>(QPointer<QQuickItem> context, QPointer<QuelStore> store,
                                                    QString personId, QString name, bool block)>;
BlockPerson &blockPersonHook();

QCoro::Task<void> postMenu(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                           FeedPost post);
QCoro::Task<void> reportPost(QPointer<QQuickItem> context, QPointer<QuelStore> store, FeedPost post);
QCoro::Task<void> sharePost(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                            FeedPost post);
QCoro::Task<void> shareInChat(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                              FeedPost post);
QCoro::Task<void> shareOut(QPointer<QQuickItem> context, QPointer<QuelStore> store, FeedPost post);
QCoro::Task<void> showAuthor(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                             QString authorId, bool mine, QString name, QString photo);
QCoro::Task<void> showComments(QPointer<QQuickItem> context, QPointer<QuelStore> store, FeedPost post);
// True when the user has agreed now or before (`again` false), false when they
// declined or the screen is gone; with `again` the rules are shown without
// buttons and the answer is true.
QCoro::Task<bool> agreeToRules(QPointer<QQuickItem> context, QPointer<QuelStore> store, bool again = false);

} // namespace feed

// One comment row of the comments sheet.
struct CommentRow {
    QString id;
    QString authorId;
    QString authorName;
    QString authorPhoto;
    QString text;
    QString age;
    bool canDelete = false;
};

class CommentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, AuthorIdRole, AuthorNameRole, AuthorPhotoRole, TextRole, AgeRole, CanDeleteRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(const QList<CommentRow> &rows);
    const QList<CommentRow> &rows() const { return rows_; }

private:
    QList<CommentRow> rows_;
};

// The comments sheet's state: the comments shown (none while the first load
// runs), the send under way, and deleting.
class CommentsSheetState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QString postId MEMBER postId_ NOTIFY changed)
    Q_PROPERTY(bool postMine MEMBER postMine_ NOTIFY changed)
    Q_PROPERTY(CommentListModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY shownChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY shownChanged)
public:
    explicit CommentsSheetState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    CommentListModel *model() { return &model_; }
    bool loading() const { return !comments_.has_value(); }
    bool sending() const { return sending_; }

    // Starts the first load (once the store and post are set).
    Q_INVOKABLE void start();
    // The input's text; the input is emptied (signal `sent`) once the comment is in.
    Q_INVOKABLE void send(const QString &text, QQuickItem *context);
    // A long press on a row: asks, then deletes.
    Q_INVOKABLE void askDelete(int row, QQuickItem *context);

signals:
    void changed();
    void shownChanged();
    void sent();

private:
    void show();
    QCoro::Task<void> load();
    QCoro::Task<void> runSend(QString text, QPointer<QQuickItem> context);
    QCoro::Task<void> runDelete(FeedComment comment, QPointer<QQuickItem> context);

    QPointer<QuelStore> store_;
    QString postId_;
    bool postMine_ = false;
    std::optional<QList<FeedComment>> comments_;
    QList<FeedComment> sentEarly_; // sent before the first load landed
    bool sending_ = false;
    bool started_ = false;
    CommentListModel model_;
};

// The author sheet's "Message": opens (or finds) the one-to-one chat.
class AuthorSheetState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QString authorId MEMBER authorId_ NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
public:
    explicit AuthorSheetState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool opening() const { return opening_; }
    // Gives the chat id through `answer` (a DialogAnswer) once the chat is there.
    Q_INVOKABLE void message(QQuickItem *sheet, QObject *answer);

signals:
    void changed();

private:
    QCoro::Task<void> run(QPointer<QQuickItem> sheet, QPointer<QObject> answer);
    QPointer<QuelStore> store_;
    QString authorId_;
    bool opening_ = false;
};

} // namespace quel
