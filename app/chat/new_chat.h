#pragma once
// The new-chat page's state: a people search that waits 300 ms after the last
// keystroke and shows only the newest turn's answer, and starting the direct
// chat with the person tapped.
#include "core/chat.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

class NewChatState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY storeChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // {id, name, sub, photo} per person found, each id once.
    Q_PROPERTY(QVariantList people READ people NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
public:
    using QObject::QObject;

    // The quiet spell before a search is sent.
    static inline std::chrono::milliseconds debounce{300};

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    QString text() const { return text_; }
    void setText(const QString &text);
    QVariantList people() const;
    bool searching() const { return searching_; }
    bool starting() const { return starting_; }
    QString emptyText() const;

    // The page calls it once it is shown: the first search turn.
    Q_INVOKABLE void begin(QQuickItem *page);
    Q_INVOKABLE void start(int index, QQuickItem *page);

signals:
    void storeChanged();
    void textChanged();
    void changed();

private:
    QCoro::Task<void> look();
    QCoro::Task<void> runStart(Person person, QPointer<QQuickItem> page);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QPointer<QQuickItem> page_;
    QString text_;
    QList<Person> found_;
    bool searching_ = true;
    bool starting_ = false;
    quint64 turn_ = 0;
};

} // namespace quel
