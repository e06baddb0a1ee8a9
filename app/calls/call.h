#pragma once
// The call manager. For now it only receives the live line's call events and tells
// its listeners about them; placing, ringing and the call page come with calls.
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace quel {

class QuelStore;
class Navigator;

class Calls : public QObject {
    Q_OBJECT
public:
    // Makes the one call manager and installs its handler as the store's call hook.
    // Returns at once; never fails. A second call keeps the first manager.
    static void start(QuelStore *store, Navigator *navigator);
    // The one call manager, or null before start.
    static Calls *instance();

    // The store's call hook: "call", "callice" or "callsdp" with the event's data.
    // Never throws into the store.
    void fromServer(const QString &event, const QJsonObject &data) noexcept;

    // The id of the current call; none until calls can be placed and answered.
    std::optional<QString> currentId() const { return current_; }

signals:
    // Another call's state moved (not to "ringing").
    void callChanged(const QString &id);
    // A call rings for this user; the ring page answers it once it exists.
    void ringing(const QString &id, const QJsonObject &data);

private:
    Calls(QuelStore *store, Navigator *navigator);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    std::optional<QString> current_;
    // The call that rang last; its call notice goes once its state moves on.
    QString rang_;
};

// A JSON value as text: texts as they are, whole numbers as their digits, nothing
// for a missing value.
QString idText(const QJsonValue &v);

} // namespace quel
