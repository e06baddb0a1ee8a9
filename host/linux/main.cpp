// quelmo: the program. It makes the engine and its hidden main window, registers the
// platform facilities, loads the app module from data/ beside itself and runs it.
// The window is transparent until the app's first frame is drawn.
#include "engine/engine.h"
#include "host/core/host_core.h"
#include "host/linux/host_start.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using AppEntry = int (*)(quel::Engine *);

constexpr char kUsage[] =
    "Usage: quelmo [corvante:LINK]\n"
    "\n"
    "Starts Quelmo, or restores and raises its window when it runs already. A\n"
    "corvante: link (as the browser opens one) is handed to the running instance.\n"
    "\n"
    "  -h, --help       print this text and exit\n"
    "\n"
    "Environment (each overrides data/settings.json beside the program):\n"
    "  QUELMO_BASE_URL  the service's base address\n"
    "  QUELMO_SITE_URL  the maker's website address\n"
    "  QUELMO_CA_FILE   an extra trusted CA certificate (PEM file)\n";

bool asksForHelp(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

QString programDir(const char *argv0) {
    // /proc/self/exe names the real program even when started through a link.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty()) return QFileInfo(self).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

} // namespace

int main(int argc, char **argv) {
    // Before the instance is claimed: asking for help neither starts nor raises anything.
    if (asksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return quel::host::kExitOk;
    }
    quel::HostStart start;
    if (!start.claimInstance(argc, argv)) return quel::host::kExitOk;

    const QString module = programDir(argv[0]) + QStringLiteral("/data/libapp.so");
    QLibrary lib(module);
    if (!lib.load()) {
        std::fprintf(stderr, "quelmo: the app module %s could not be loaded: %s\n", qPrintable(module),
                     qPrintable(lib.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<AppEntry>(lib.resolve("quel_app_main"));
    if (!entry) {
        std::fprintf(stderr, "quelmo: the app module %s has no entry point quel_app_main\n", qPrintable(module));
        return 1;
    }

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brovenhal"));
    QCoreApplication::setApplicationName(QStringLiteral("Quelmo"));

    quel::Engine engine;
    QQuickView *window = engine.view();
    window->setTitle(QStringLiteral("Quelmo"));
    window->setGeometry(60, 40, 1100, 760);
    quel::registerPlatformFacilities(engine);
    start.windowMade(window);

    const int started = entry(&engine);
    if (started != 0) {
        engine.release();
        return started;
    }
    // Seen only from its first frame on, after the app's own first-frame callbacks.
    engine.showAtFirstFrame();
    const int code = QGuiApplication::exec();
    engine.release();
    return code;
}
