#pragma once
// The app's start: the long-lived core objects, the application root and the
// subsystems that hang off the store.
#include <QObject>
#include <QString>
#include <memory>

namespace quel {

class Api;
class Engine;
class KeyRing;
class Navigator;
class Notifier;
class QuelStore;
class SecureStore;

// Everything the start made; lives for the whole run (parented to the engine).
class AppRun : public QObject {
    Q_OBJECT
public:
    explicit AppRun(QObject *parent = nullptr);
    ~AppRun() override;

    std::unique_ptr<SecureStore> ownSecure; // only when the host registered none
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    QuelStore *store = nullptr;
    Navigator *navigator = nullptr;
    Notifier *notifier = nullptr;
};

// Registers the app's QML types and resources; safe to call more than once.
void registerQmlTypes();
// Loads the bundled fonts from `fontDir` and sets the fallback families.
void loadFonts(const QString &fontDir);

// Runs the start in `engine`: settings from `dataDir`, then Api, KeyRing, QuelStore,
// the shown application root, QuelStore.start (not awaited), the notifier and the
// call manager. Returns null when the application root could not be loaded.
AppRun *appMain(Engine *engine, const QString &dataDir);

} // namespace quel
