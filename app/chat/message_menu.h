#pragma once
// The message menu: the bottom sheet that a long press on a message opens, with
// a row of reactions and the actions the message allows.
#include "core/msg.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

// Which rows the menu of a message shows.
struct MenuRows {
    bool reactions = false;
    bool reply = false;
    bool copy = false;
    bool edit = false;
    bool forward = false;
    bool star = false;
    bool starred = false; // the star row reads "Unstar"
    bool report = false;
    bool hide = false;
    bool takeBack = false;
    QString myReaction;
};
// None when the message has no menu (a system or call line, one being sent or failed).
std::optional<MenuRows> menuRows(QuelStore &store, const ChatView &view, const Msg &msg);
// The sheet's rows for menuRows; each action row's value names the action.
QVariantList menuItems(const MenuRows &rows, const QStringList &reactions);

inline const QString kStarDropped =
    QStringLiteral("Not starred: it is older than all of your 300 starred messages.");

// The menu for QML: the chat page opens it with itself as `page`.
class MessageMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY sourceChanged)
public:
    using QObject::QObject;
    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);

    // Opens the menu of the open chat's message with that id; false when it has none.
    Q_INVOKABLE bool open(QQuickItem *page, const QString &msgId);
    // The forwarding page for a message; also used by tests.
    static inline const QUrl kForwardPage{QStringLiteral("qrc:/quel/qml/ForwardScreen.qml")};

signals:
    void sourceChanged();
    // "Reply" chose a target: the composer takes the focus.
    void replyStarted();
    // "Edit" chose a target: the composer shows its text.
    void editStarted(const QString &text);

private:
    QCoro::Task<void> run(QPointer<QQuickItem> page, Msg msg, MenuRows rows);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
};

} // namespace quel
