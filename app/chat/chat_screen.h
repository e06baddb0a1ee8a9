#pragma once
// The chat page's state: opening the chat in the store when the page is first
// drawn and again when it comes back on top, the header's name and status line,
// the chat menu, paging back, jumping to a message with its highlight, search in
// the chat and the store's short notices. The message rows are a list model over
// the store's open chat.
#include "chat/message_model.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;
struct Chat;

class ChatScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY sourceChanged)
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY sourceChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY sourceChanged)
    Q_PROPERTY(QString peer MEMBER peer_ NOTIFY sourceChanged)
    Q_PROPERTY(bool isGroup READ isGroup WRITE setIsGroup NOTIFY sourceChanged)
    Q_PROPERTY(QString photo MEMBER photo_ NOTIFY sourceChanged)
    Q_PROPERTY(QString jumpTarget MEMBER jumpTarget_ NOTIFY sourceChanged)
    Q_PROPERTY(QJSValue onOpen READ onOpen WRITE setOnOpen NOTIFY sourceChanged)
    // The page is the top page of its navigator (nothing lies over it).
    Q_PROPERTY(bool current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(MessageListModel *model READ model CONSTANT)

    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY shownChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY shownChanged)
    Q_PROPERTY(bool typing READ typing NOTIFY shownChanged)
    Q_PROPERTY(QString avatarId READ avatarId NOTIFY shownChanged)
    Q_PROPERTY(QString avatarPhoto READ avatarPhoto NOTIFY shownChanged)
    Q_PROPERTY(bool groupChat READ groupChat NOTIFY shownChanged)
    Q_PROPERTY(bool hasView READ hasView NOTIFY shownChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY shownChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY shownChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY shownChanged)
    // The chat's state for the composer's place: "", "left", "blocked", "gone".
    Q_PROPERTY(QString closedAs READ closedAs NOTIFY shownChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY shownChanged)
    // A blocked one-to-one chat whose other person is known offers "Unblock".
    Q_PROPERTY(bool canUnblock READ canUnblock NOTIFY shownChanged)

    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY searchChanged)
    Q_PROPERTY(bool searchBusy READ searchBusy NOTIFY searchChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(int hitCount READ hitCount NOTIFY searchChanged)
    Q_PROPERTY(int hit READ hit NOTIFY searchChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY searchChanged)
    Q_PROPERTY(bool canOlder READ canOlder NOTIFY searchChanged)
    Q_PROPERTY(bool canNewer READ canNewer NOTIFY searchChanged)
public:
    explicit ChatScreenState(QObject *parent = nullptr);
    ~ChatScreenState() override;

    // Who places calls; the call manager installs itself here.
    using CallPlacer = std::function<void(const QString &chatId, const QString &name, const QString &userId,
                                          const std::optional<QString> &photo, bool video)>;
    static CallPlacer &callPlacer();
    // The address of the chat info page.
    static inline const QUrl kInfoPage{QStringLiteral("qrc:/quel/qml/ChatInfoScreen.qml")};

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    QString chatId() const { return chatId_; }
    void setChatId(const QString &id);
    QString title() const { return title_; }
    void setTitle(const QString &t);
    bool isGroup() const { return isGroup_; }
    void setIsGroup(bool on);
    QJSValue onOpen() const { return onOpen_; }
    void setOnOpen(const QJSValue &v) {
        onOpen_ = v;
        emit sourceChanged();
    }
    bool current() const { return current_; }
    void setCurrent(bool on);
    MessageListModel *model() { return &model_; }

    QString shownTitle() const;
    QString statusLine() const;
    bool typing() const;
    QString avatarId() const { return peer_.isEmpty() ? chatId_ : peer_; }
    QString avatarPhoto() const;
    bool groupChat() const;
    bool hasView() const { return view() != nullptr; }
    bool loading() const;
    bool loadingOlder() const;
    QString errorText() const;
    QString closedAs() const;
    bool canUnblock() const;
    // Unblocks the other person at once, without a question.
    Q_INVOKABLE void unblock();
    QString notice() const;

    bool searching() const { return searching_; }
    void setSearching(bool on);
    bool searchBusy() const { return searchBusy_; }
    QString searchText() const { return searchText_; }
    void setSearchText(const QString &t);
    int hitCount() const { return int(hits_.size()); }
    int hit() const { return hit_; }
    QString counter() const;
    bool canOlder() const { return !hits_.isEmpty() && hit_ >= 1; }
    bool canNewer() const { return !hits_.isEmpty() && hit_ < hits_.size() - 1; }

    // The page's first frame is drawn: opens the chat (once per page).
    Q_INVOKABLE void begin(QQuickItem *page);
    // The list moved: asks for older messages near its oldest end.
    Q_INVOKABLE void scrolled(qreal fromNewest, qreal maxFromNewest);
    Q_INVOKABLE void jump(const QString &msgId);
    Q_INVOKABLE void light(const QString &msgId);
    Q_INVOKABLE void search();
    Q_INVOKABLE void step(int delta);
    Q_INVOKABLE void leaveSearch();
    Q_INVOKABLE void openMenu(QQuickItem *anchor);
    Q_INVOKABLE void call(bool video);
    Q_INVOKABLE void info();
    Q_INVOKABLE void retry(int row);
    Q_INVOKABLE void removeFailed(int row);
    Q_INVOKABLE void react(int row, const QString &emoji);
    Q_INVOKABLE void callBack(int row);
    // The menu of a call line ("Delete for me").
    Q_INVOKABLE void callLineMenu(int row);
    Q_INVOKABLE void closeDesk();

    // The store's open chat when it is this page's chat, else null.
    const ChatView *view() const;

signals:
    void sourceChanged();
    void currentChanged();
    void shownChanged();
    void searchChanged();
    // The list should bring a row into view; `animate` over 250 ms.
    void revealRow(int row, bool animate);

private:
    void storeChanged();
    void checkReopen();
    void noticeChanged();
    QCoro::Task<void> openFirst();
    QCoro::Task<void> reopen();
    QCoro::Task<void> runJump(QString msgId);
    QCoro::Task<void> runSearch();
    QCoro::Task<void> runMenu(QPointer<QQuickItem> anchor);
    void clearHits();
    bool shown() const { return page_ != nullptr; }

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QPointer<QQuickItem> page_;
    QString chatId_;
    QString title_;
    QString peer_;
    bool isGroup_ = false;
    QString photo_;
    QString jumpTarget_;
    QJSValue onOpen_;
    bool current_ = true;
    bool begun_ = false;
    bool opening_ = false;
    MessageListModel model_;
    QMetaObject::Connection storeLink_;
    QMetaObject::Connection noticeLink_;
    QTimer litTimer_;
    QTimer typingTimer_;

    bool searching_ = false;
    bool searchBusy_ = false;
    QString searchText_;
    QList<Msg> hits_;
    int hit_ = 0;
    quint64 searchTurn_ = 0;
};

// The search field's counter: the newest hit is 1.
QString hitCounter(int hits, int hit);
// A number with at least two digits.
QString twoDigits(qint64 n);
// "last seen today at 9:05 pm".
QString seenLine(qint64 ms);

} // namespace quel
