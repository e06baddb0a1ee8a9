#pragma once
// The root navigator: the one C++ handle on the root StackView, handed to the call
// manager, the notifications and the update check so they can show pages. It is
// also the one way to open a chat from anywhere (`showChat`): a page of its own in
// the narrow layout, the desk pane's chat (`deskChat`) in the desk layout.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <functional>

namespace quel {

class QuelStore;

class Navigator : public QObject {
    Q_OBJECT
    // The application root; it offers pushPage(url, properties), replacePage(url,
    // properties) and popToFirst().
    Q_PROPERTY(QQuickItem *root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    // True while the window is at least 760 logical pixels wide; the home page writes it.
    Q_PROPERTY(bool deskMode READ deskMode WRITE setDeskMode NOTIFY deskModeChanged)
    // The chat page the desk pane holds: its properties plus "key", a number that
    // is new for every page; empty for none.
    Q_PROPERTY(QVariantMap deskChat READ deskChat WRITE setDeskChat NOTIFY deskChatChanged)
public:
    using QObject::QObject;

    // The chat page, known by its address only: the chat screens live elsewhere.
    static inline const QUrl kChatPage{QStringLiteral("qrc:/quel/qml/ChatScreen.qml")};
    // The page of one linked site, known the same way.
    static inline const QUrl kSitePage{QStringLiteral("qrc:/quel/qml/SiteScreen.qml")};

    QQuickItem *root() const { return root_; }
    void setRoot(QQuickItem *root);
    // False until the application root is shown.
    bool hasState() const { return root_ != nullptr; }
    int depth() const;
    void setStore(QuelStore *store);

    // Pushes a page on the root stack; null when there is no root or the page failed.
    Q_INVOKABLE QQuickItem *push(const QUrl &page, const QVariantMap &properties = {});
    // Closes every page above the first, and every dialog or menu shown over the
    // pages (their callers get the answer of a dismissed dialog).
    Q_INVOKABLE void popToFirst();

    bool deskMode() const { return deskMode_; }
    void setDeskMode(bool on);
    QVariantMap deskChat() const { return deskChat_; }
    void setDeskChat(const QVariantMap &screen);
    // Empties the desk pane.
    Q_INVOKABLE void closeDeskChat() { setDeskChat({}); }
    // Makes the "Chats" tab current; set while the home page exists.
    std::function<void()> openChatsTab;

    // The chat page's properties for a chat of the store's list (title, peer,
    // group flag, photo), or for an id the list does not hold yet.
    QVariantMap chatScreenFor(const QString &chatId) const;
    // Opens a chat of the list by its id, from anywhere.
    Q_INVOKABLE void showChat(const QString &chatId);
    // Opens the chat page with these properties (chatId, title, peer, isGroup,
    // photo, jumpTarget, onOpen) on the navigator nearest to `context` (the desk
    // pane's own inside it, else the root); `replace` puts it in the place of that
    // navigator's top page in the narrow layout.
    Q_INVOKABLE void showChatPage(const QVariantMap &screen, QQuickItem *context = nullptr, bool replace = false);
    // The stack nearest to `context` that pages may be pushed on: the desk pane's
    // (an item named "deskPaneStack" around it) or the root.
    Q_INVOKABLE QQuickItem *nearestStack(QQuickItem *context) const;
    // Pushes a page on the stack nearest to `context`.
    Q_INVOKABLE QQuickItem *pushNear(QQuickItem *context, const QUrl &page, const QVariantMap &properties = {});
    // Pushes the page of the store's site `siteId` on the stack nearest to `context`.
    Q_INVOKABLE QQuickItem *showSite(const QString &siteId, QQuickItem *context = nullptr);
    // Closes that page: at once when it is on top, else as soon as the pages above
    // it are gone (a page that closes itself never takes another page with it).
    void closePage(QQuickItem *page);
    // Restores the root's window when minimised, raises it and asks for the focus;
    // `activationToken` is the desktop's leave to take it (a Wayland compositor
    // grants the focus only with one), "" when there is none.
    void bringToFront(const QString &activationToken = {});
    // Back navigation: pops the top page unless it refuses (its "canGoBack" is
    // false). False when nothing was popped.
    bool back();

signals:
    void rootChanged();
    void depthChanged();
    void deskModeChanged();
    void deskChatChanged();

private:
    // After the current frame: a chat page left on the root stack by the narrow
    // layout goes back into the desk pane once the window is wide again.
    void queueTakeBack();
    void takeBackChatPage();

    QPointer<QQuickItem> root_;
    QPointer<QuelStore> store_;
    bool takeBackQueued_ = false;
    bool watchingDepth_ = false;
    bool deskMode_ = false;
    QVariantMap deskChat_;
    qint64 keys_ = 0;
};

} // namespace quel
