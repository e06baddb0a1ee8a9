#pragma once
// The root navigator: the one C++ handle on the root StackView, handed to the call
// manager, the notifications and the update check so they can show pages.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>

namespace quel {

class Navigator : public QObject {
    Q_OBJECT
    // The application root; it offers pushPage(url, properties) and popToFirst().
    Q_PROPERTY(QQuickItem *root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    using QObject::QObject;

    QQuickItem *root() const { return root_; }
    void setRoot(QQuickItem *root);
    // False until the application root is shown.
    bool hasState() const { return root_ != nullptr; }
    int depth() const;

    // Pushes a page on the root stack; null when there is no root or the page failed.
    QQuickItem *push(const QUrl &page, const QVariantMap &properties = {});
    // Closes every page above the first, and every dialog or menu shown over the
    // pages (their callers get the answer of a dismissed dialog).
    void popToFirst();
    // The one way to open a chat's page: pushes the chat page with "chatId" and the
    // other fields it is built from ("title", "peer", "isGroup", "photo").
    QQuickItem *showChat(const QString &chatId, const QVariantMap &fields = {});
    // Closes that page: at once when it is on top, else as soon as the pages above
    // it are gone (a page that closes itself never takes another page with it).
    void closePage(QQuickItem *page);
    // Back navigation: pops the top page unless it refuses (its "canGoBack" is
    // false). False when nothing was popped.
    bool back();

signals:
    void rootChanged();
    void depthChanged();

private:
    QPointer<QQuickItem> root_;
};

} // namespace quel
