#pragma once
// The home page's state: the current tab, the tabs built so far (the chat list at
// once, the others 1.5 s later or when first opened), the floating bar's
// visibility, the layout (desk from 760 logical pixels) and the rail's "Chats"
// count. And the desk pane's Escape key.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <chrono>

namespace quel {

class Navigator;
class QuelStore;

// Whether a window of that width uses the desk layout.
bool deskWidth(double width);
// Chats with at least one unread message or marked unread.
int unreadChats(const QuelStore &store);

class HomeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY storeChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool deskMode READ deskMode NOTIFY layoutChanged)
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    // Bit i set: tab i is built.
    Q_PROPERTY(int built READ built NOTIFY builtChanged)
    Q_PROPERTY(bool barShown READ barShown NOTIFY barChanged)
    Q_PROPERTY(bool keyboard READ keyboard WRITE setKeyboard NOTIFY barChanged)
    Q_PROPERTY(int chatsBadge READ chatsBadge NOTIFY badgeChanged)
public:
    explicit HomeState(QObject *parent = nullptr);
    ~HomeState() override;

    static inline std::chrono::milliseconds buildLater{1500};

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    double width() const { return width_; }
    void setWidth(double w);
    bool deskMode() const { return deskWidth(width_); }
    int tab() const { return tab_; }
    int built() const { return built_; }
    bool barShown() const { return barShown_ && !keyboard_; }
    bool keyboard() const { return keyboard_; }
    void setKeyboard(bool shown);
    int chatsBadge() const;

    Q_INVOKABLE void go(int index);
    // A user scroll of a vertical list: towards its start (> 0) shows the bar,
    // towards its end (< 0) hides it, 0 (it stopped) keeps it.
    Q_INVOKABLE void scrolled(int direction);

signals:
    void storeChanged();
    void layoutChanged();
    void tabChanged();
    void builtChanged();
    void barChanged();
    void badgeChanged();

private:
    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QTimer later_;
    double width_ = 0;
    int tab_ = 0;
    int built_ = 1;
    bool barShown_ = true;
    bool keyboard_ = false;
    int badge_ = 0;
};

// Steps back in the desk pane on Escape: closes the pane's top page, or the chat
// when only the chat is left. Listens to the whole app's keys while it lives.
class DeskPaneState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY changed)
    // The pane's own page stack.
    Q_PROPERTY(QQuickItem *stack READ stack WRITE setStack NOTIFY changed)
public:
    explicit DeskPaneState(QObject *parent = nullptr);
    ~DeskPaneState() override;

    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    QQuickItem *stack() const { return stack_; }
    void setStack(QQuickItem *stack);

    // What one Escape press does; true when the pane took it.
    bool escape();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void changed();

private:
    QPointer<Navigator> navigator_;
    QPointer<QQuickItem> stack_;
};

} // namespace quel
