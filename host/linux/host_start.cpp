#include "host/linux/host_start.h"

#include "engine/engine.h"
#include "facilities/dbus_notifications.h"
#include "facilities/webrtc/gst_call_media.h"
#include "facilities/file_secure_store.h"
#include "facilities/gst_speech.h"
#include "facilities/qt_geolocation.h"
#include "host/core/host_core.h"
#include "host/linux/desktop_theme.h"
#include "host/linux/link_scheme.h"
#include "host/linux/single_instance.h"

#include <QFileInfo>
#include <QWindow>

#include <cstdio>

namespace quel {

HostStart::HostStart() = default;
HostStart::~HostStart() = default;

QString programPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool HostStart::claimInstance(int argc, char **argv) {
    instance_ = SingleInstance::claim();
    if (!instance_) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        SingleInstance::handOver(arguments);
        return false;
    }
    registerLinkScheme(programPath());
    return true;
}

void HostStart::windowMade(QWindow *window) {
    if (instance_) {
        instance_->listen();
        instance_->raiseOnActivation(window);
    }
    theme_ = std::make_unique<DesktopTheme>();
    theme_->follow(window);
    theme_->start();
}

void registerPlatformFacilities(Engine &engine) {
    Registrar &r = engine.facilities();
    host::registerFacilities(
        [&r](std::string_view name) -> host::RegisterFacility {
            // The slot is kept in the order; the desktop build sends it nothing.
            if (name == "firebase_core") return [] { return std::nullopt; };
            if (name == "secure_store")
                return [&r]() -> std::optional<std::string> {
                    auto store = std::make_shared<FileSecureStore>();
                    if (!r.add<SecureStore>(QStringLiteral("secure_store"), [store] { return store; }))
                        return std::string("the name is taken");
                    return std::nullopt;
                };
            if (name == "geolocation")
                return [&r]() -> std::optional<std::string> {
                    // The desktop's location service through Qt Positioning.
                    if (!r.add<Geolocation>(QStringLiteral("geolocation"), [] { return std::make_shared<QtGeolocation>(); }))
                        return std::string("the name is taken");
                    return std::nullopt;
                };
            if (name == "speech")
                return [&r]() -> std::optional<std::string> {
                    // Offline recognition with the installed model; without one the app's
                    // dictation says the microphone could not start.
                    if (!r.add<SpeechRecognizer>(QStringLiteral("speech"), [] { return std::make_shared<GstSpeech>(); }))
                        return std::string("the name is taken");
                    return std::nullopt;
                };
            if (name == "webrtc")
                return [&r]() -> std::optional<std::string> {
                    if (!r.add<CallMedia>(QStringLiteral("webrtc"), [] { return std::make_shared<GstCallMedia>(); }))
                        return std::string("the name is taken");
                    return std::nullopt;
                };
            return {}; // not built for this platform yet
        },
        [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // Beside the fixed ten: the desktop's notification service on the session bus.
    // Without one the app says so once and shows none.
    r.add<Notifications>(QStringLiteral("notifications"), [] { return std::make_shared<DBusNotifications>(); });
}

} // namespace quel
