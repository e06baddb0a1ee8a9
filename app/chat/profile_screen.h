#pragma once
// The profile tab's state: everything it shows is read from the store on each
// change (the page keeps only the photo-busy flag), and it runs the tab's
// editors, the photo sheet, sign-out and the delete-account dialog.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

class ProfileScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY shownChanged)
    Q_PROPERTY(QString photo READ photo NOTIFY shownChanged)
    Q_PROPERTY(QString category READ category NOTIFY shownChanged)
    Q_PROPERTY(QString usernameLine READ usernameLine NOTIFY shownChanged)
    Q_PROPERTY(QString email READ email NOTIFY shownChanged)
    Q_PROPERTY(QString phoneLine READ phoneLine NOTIFY shownChanged)
    Q_PROPERTY(bool needsPin READ needsPin NOTIFY shownChanged)
    Q_PROPERTY(bool photoBusy READ photoBusy NOTIFY photoBusyChanged)
public:
    explicit ProfileScreenState(QObject *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);

    // The profile name; else the shown name with a capital; else "Add your name".
    QString title() const;
    QString userId() const;
    QString photo() const;
    // The category, or "" when there is none (the page then offers to add one).
    QString category() const;
    QString usernameLine() const;
    QString email() const;
    QString phoneLine() const;
    bool needsPin() const;
    bool photoBusy() const { return photoBusy_; }

    Q_INVOKABLE void editName(QQuickItem *page);
    Q_INVOKABLE void editUsername(QQuickItem *page);
    Q_INVOKABLE void editCategory(QQuickItem *page);
    // The photo sheet; does nothing while a photo is on its way.
    Q_INVOKABLE void photoMenu(QQuickItem *page);
    Q_INVOKABLE void openPhone(QQuickItem *page);
    Q_INVOKABLE void openStarred(QQuickItem *page);
    Q_INVOKABLE void openSettings(QQuickItem *page);
    Q_INVOKABLE void fontSize(QQuickItem *page);
    Q_INVOKABLE void backupPin(QQuickItem *page);
    Q_INVOKABLE void signOut(QQuickItem *page);
    Q_INVOKABLE void deleteAccount(QQuickItem *page);

signals:
    void storeChanged();
    void navigatorChanged();
    void shownChanged();
    void photoBusyChanged();

private:
    QCoro::Task<void> runEdit(QPointer<QQuickItem> page, int which);
    QCoro::Task<void> runPhoto(QPointer<QQuickItem> page);
    QCoro::Task<void> runSignOut(QPointer<QQuickItem> page);
    void setBusy(bool on);
    void go(QQuickItem *page, const QString &qml, QVariantMap props = {});

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    bool photoBusy_ = false;
    QMetaObject::Connection link_;
    QMetaObject::Connection ringLink_;
};

// The delete-account dialog and, after a yes, the deletion (which signs out).
QCoro::Task<void> deleteMyAccount(QPointer<QQuickItem> context, QPointer<QuelStore> store,
                                  QPointer<Navigator> navigator);

} // namespace quel
