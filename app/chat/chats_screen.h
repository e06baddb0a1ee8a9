#pragma once
// The chat list page's state: the search text and the chosen tab, and everything
// the page shows worked out from the store on each change: the rows (a list
// model), the tab chips, the folder line, the banners and the empty-list text.
// It also runs the page's actions: opening a chat, the row menu, the main menu,
// the blocked contacts and the folder editor.
#include "chat/chat_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

class ChatsScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString tabKey READ tabKey NOTIFY shownChanged)
    Q_PROPERTY(ChatListModel *model READ model CONSTANT)
    // {key, label, count, selected, icon}; the add tab has the key "__add".
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY shownChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY shownChanged)
    Q_PROPERTY(bool showSites READ showSites NOTIFY shownChanged)
    Q_PROPERTY(QString folderLine READ folderLine NOTIFY shownChanged)
    Q_PROPERTY(bool pinBanner READ pinBanner NOTIFY shownChanged)
    Q_PROPERTY(QString connectBanner READ connectBanner NOTIFY shownChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY shownChanged)
    Q_PROPERTY(bool deskMode READ deskMode NOTIFY shownChanged)
    Q_PROPERTY(QVariantMap deskChat READ deskChat NOTIFY shownChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // {id, label} per blocked person, for the blocked-contacts dialog.
    Q_PROPERTY(QVariantList blockedRows READ blockedRows NOTIFY shownChanged)
public:
    explicit ChatsScreenState(QObject *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    bool active() const { return active_; }
    void setActive(bool on);
    QString query() const { return query_; }
    void setQuery(const QString &q);
    QString tabKey() const { return key_; }
    ChatListModel *model() { return &model_; }
    QVariantList tabs() const { return tabs_; }
    bool loaded() const;
    bool showSites() const;
    QString folderLine() const { return folderLine_; }
    bool pinBanner() const;
    QString connectBanner() const { return connect_; }
    QString emptyText() const;
    bool deskMode() const;
    QVariantMap deskChat() const;
    bool refreshing() const { return refreshing_; }
    QVariantList blockedRows() const;
    bool pending() const { return pending_; }

    // The selected folder's id ("" for none) and the chats shown, as the page has them.
    QString folderId() const { return folder_; }

    Q_INVOKABLE void selectTab(const QString &key, QQuickItem *context);
    Q_INVOKABLE void open(int row, QQuickItem *context);
    Q_INVOKABLE void rowMenu(int row, QQuickItem *context);
    Q_INVOKABLE void mainMenu(QQuickItem *context);
    // Pulling the list down: a reload with the spinner until it is done.
    Q_INVOKABLE void refresh();
    // The header's button: a reload, no spinner.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void newChat(QQuickItem *context);
    Q_INVOKABLE void editFolder(const QString &folderId, QQuickItem *context, const QStringList &preset = {});
    Q_INVOKABLE void askPin(QQuickItem *context);
    Q_INVOKABLE void unblock(const QString &userId, QQuickItem *context);
    // In the narrow layout: a chat left in the desk pane becomes a page of its own.
    Q_INVOKABLE void takeOverDeskChat(QQuickItem *context);

signals:
    void storeChanged();
    void navigatorChanged();
    void activeChanged();
    void queryChanged();
    void shownChanged();
    void refreshingChanged();
    // The main menu chose "blocked": the page shows its dialog.
    void blockedWanted();

private:
    void changed();
    void rebuild();
    QCoro::Task<void> runRowMenu(QPointer<QQuickItem> context, Chat chat);
    QCoro::Task<void> runMainMenu(QPointer<QQuickItem> context);
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> signOut(QPointer<QQuickItem> context);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    bool active_ = true;
    bool pending_ = false;
    bool refreshing_ = false;
    QString query_;
    QString key_;
    QString folder_;
    QString folderLine_;
    QString connect_;
    QVariantList tabs_;
    ChatListModel model_;
    QMetaObject::Connection storeLink_;
    QMetaObject::Connection deskLink_;
};

// Leaving a group, asked first (shared by every page that offers it).
QCoro::Task<void> exitGroup(QPointer<QQuickItem> context, QPointer<QuelStore> store, QString chatId, QString name);

// The one question before signing out, for the chat list and the profile.
inline constexpr const char *kSignOutTitle = "Sign out?";
inline constexpr const char *kSignOutBody = "You can sign in again with your email or mobile number.";

} // namespace quel
