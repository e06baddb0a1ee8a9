#pragma once
// The actions on a chat as a whole and the shared dialogs that several pages use:
// muting, leaving a group, blocking, reporting, the info page and the menu of a
// call line. Every dialog reports on the page that asked (its `context`) and does
// nothing after a question when that page has gone meanwhile.
#include "core/chat.h"
#include "core/msg.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

// Unmutes a muted chat at once; otherwise asks how long with a sheet.
QCoro::Task<void> muteChat(QPointer<QQuickItem> context, QPointer<QuelStore> store, Chat chat);
// Blocking asks first; unblocking does not.
// The blocked people as list rows {id, label}, in the store's order: the title of
// the chat with that person, or "ID " and the id when no chat has them.
QVariantList blockedContactRows(const QuelStore *store);

QCoro::Task<void> blockPerson(QPointer<QQuickItem> context, QPointer<QuelStore> store, QString personId,
                              QString name, bool block);
// The report dialog: a reason, an optional note, then the store's report.
QCoro::Task<void> reportChat(QPointer<QQuickItem> context, QPointer<QuelStore> store, QString chatId,
                             std::optional<QString> anchor = std::nullopt);
// The menu of a call line: delete it for me, after a question.
QCoro::Task<void> callMenu(QPointer<QQuickItem> context, QPointer<QuelStore> store, Msg msg);

// Whom a call from a chat page reaches: the chat list's other person when the
// list knows the chat, else the page's own fields. Empty `user` means nobody.
struct CallTarget {
    QString user;
    QString name;
    std::optional<QString> photo;
};
CallTarget callTarget(const QuelStore *store, const QString &chatId, const QString &title, const QString &peer,
                      const QString &photo);

// The report reasons, in the order the dialog lists them: {reason, label}.
QVariantList reportReasons();

// The chat actions for QML pages: the chat page's header and menu, the chat
// list and the info page call these with themselves as `page`.
class ChatActions : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY navigatorChanged)
public:
    using QObject::QObject;
    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);

    // Opens the info page over `page` with the chat page's fields (chatId, title,
    // peer, isGroup, photo), inside the desk pane when the page is there.
    Q_INVOKABLE void info(QQuickItem *page, const QVariantMap &fields);
    Q_INVOKABLE void mute(QQuickItem *page, const QString &chatId);
    Q_INVOKABLE void exitGroup(QQuickItem *page, const QString &chatId, const QString &name);
    Q_INVOKABLE void block(QQuickItem *page, const QString &personId, const QString &name, bool on);
    Q_INVOKABLE void report(QQuickItem *page, const QString &chatId, const QString &anchor = {});
    // The open chat's call line with that id.
    Q_INVOKABLE void callMenu(QQuickItem *page, const QString &msgId);

signals:
    void storeChanged();
    void navigatorChanged();

private:
    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
};

} // namespace quel
