#pragma once
// The chat info page's state: the page keeps none of its own, so everything it
// shows is worked out from the store's open chat and chat list on each change.
#include "core/chat.h"
#include "core/msg.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimeZone>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

// "Off", "Always" or "Until dd/MM/yyyy h:mm am" for a chat of the list (null: "Off").
QString muteText(const Chat *chat, qint64 nowMs, const QTimeZone &zone);
// The members still in a group, ordered: me first, then admins, then by name
// (plain character order). Each {id, role, name, handle, photo}.
QVariantList orderedMembers(const QJsonObject &info, const QString &me);
// "@user" when the person has a user name, else the phone, else "".
QString handleIn(const QJsonObject &people, const QString &id);
// dd/MM/yyyy in that zone.
QString dateText(qint64 ms, const QTimeZone &zone);

class ChatInfoState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString chatId MEMBER chatId_ NOTIFY shownChanged)
    Q_PROPERTY(QString title MEMBER title_ NOTIFY shownChanged)
    Q_PROPERTY(QString peer MEMBER peer_ NOTIFY shownChanged)
    Q_PROPERTY(bool isGroup MEMBER isGroup_ NOTIFY shownChanged)
    Q_PROPERTY(QString photo MEMBER photo_ NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY storeChanged)
public:
    using QObject::QObject;
    QObject *storeObject() const;
    void setStore(QObject *store);
    // Everything the page draws: group, name, subLine, avatarPhoto, colourId,
    // description, descriptionMuted, madeBy, photos (message ids), members,
    // other, savedRow, savedTitle, savedLine, inList, muteText, canExit,
    // canBlock, blocked.
    QVariantMap shown() const;

    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    // A photo of the grid as QVariant::fromValue(Msg), for its tile; null when gone.
    Q_INVOKABLE QVariant photoMessage(const QString &id) const;
    // Opens the photo page for a tile, over the info page.
    Q_INVOKABLE void openPhoto(QQuickItem *page, const QString &id);
    Q_INVOKABLE void editSavedName(QQuickItem *page);
    Q_INVOKABLE void mute(QQuickItem *page);
    Q_INVOKABLE void exitGroup(QQuickItem *page);
    Q_INVOKABLE void block(QQuickItem *page);
    Q_INVOKABLE void report(QQuickItem *page);

signals:
    void storeChanged();
    void shownChanged();

private:
    const ChatView *view() const;
    QString shownName() const;
    std::optional<QString> other() const;
    QCoro::Task<void> runSavedName(QPointer<QQuickItem> page);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QString chatId_, title_, peer_, photo_;
    bool isGroup_ = false;
    QMetaObject::Connection link_;
};

} // namespace quel
