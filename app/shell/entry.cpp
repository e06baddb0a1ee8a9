// The app module's one entry point, which the host resolves by name.
#include "shell/main.h"
#include "engine/engine.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace {

// The folder of this module (data/ beside the program).
QString moduleDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&moduleDir), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

} // namespace

extern "C" Q_DECL_EXPORT int quel_app_main(quel::Engine *engine) {
    if (!engine) return 1;
    return quel::appMain(engine, moduleDir()) ? 0 : 1;
}
