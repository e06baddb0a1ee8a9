/*
 * Ties the engine's lifetime to a native window. Creating the window builds a view controller from
 * the stored project, registers the plug-ins, embeds the view and asks for a callback that shows
 * the window. From then on messages go to the controller first and to the base window only if it
 * does not answer them. The controller is released when the window or this object goes, whichever
 * comes first.
 */
#include "host_window.h"

#include "facility_plugins.h"
#include "host/core/host_core.h"

namespace quel {

QuelEngineProject EngineProject::view(std::vector<const char *> &argumentPointers) const {
    argumentPointers.clear();
    // These point into this object's strings, so the caller must keep both the vector and this
    // object alive while the view is in use.
    for (const std::string &a : arguments) argumentPointers.push_back(a.c_str());
    QuelEngineProject p{};
    p.struct_size = sizeof(p);
    p.assets_folder = assetsFolder.c_str();
    p.icu_data_file = icuDataFile.c_str();
    p.app_code_file = appCodeFile.c_str();
    p.entry_point = entryPoint.empty() ? nullptr : entryPoint.c_str();
    p.argument_count = static_cast<int>(argumentPointers.size());
    p.arguments = argumentPointers.empty() ? nullptr : argumentPointers.data();
    return p;
}

// Leaves the entry point empty, which view() passes on as null.
EngineProject MakeEngineProject(const std::string &dataFolder, std::vector<std::string> arguments) {
    EngineProject p;
    p.assetsFolder = dataFolder + "\\assets";
    p.icuDataFile = dataFolder + "\\icudtl.dat";
    p.appCodeFile = dataFolder + "\\app.so";
    p.arguments = std::move(arguments);
    return p;
}

HostWindow::HostWindow(const EngineProject &project) : project_(project) {}

HostWindow::~HostWindow() {
    // Released here because the base destructor can no longer reach this class's
    // OnWindowDestroyed.
    releaseController();
}

void HostWindow::releaseController() {
    if (!controller_) return;
    QuelViewController *c = controller_;
    // Cleared first, so a message arriving during the release finds no controller and a repeated
    // call does nothing.
    controller_ = nullptr;
    quel_view_controller_release(c);
}

bool HostWindow::OnWindowCreated() {
    if (!Win32Window::OnWindowCreated()) return false;
    const RECT frame = ClientBounds();
    releaseController();
    std::vector<const char *> arguments;
    const QuelEngineProject project = project_.view(arguments);
    controller_ = quel_view_controller_create(frame.right - frame.left, frame.bottom - frame.top, &project);
    if (!controller_) return false;
    QuelEngine *engine = quel_view_controller_engine(controller_);
    QuelView *view = quel_view_controller_view(controller_);
    if (!engine || !view) return false;
    // Comes before the first redraw is forced, so the plug-ins are registered by then.
    RegisterAllPlugins(engine);
    EmbedChild(static_cast<HWND>(quel_view_native_window(view)));
    quel_engine_on_next_frame(
        engine, [](void *self) { static_cast<HostWindow *>(self)->ShowMainWindow(); }, this);
    quel_view_controller_force_redraw(controller_);
    return true;
}

LRESULT HostWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (controller_) {
        intptr_t result = 0;
        if (quel_view_controller_offer_message(controller_, hwnd, message, wparam, lparam, &result))
            return static_cast<LRESULT>(result);
    }
    // Checked again because handling the offered message may have closed the window and released
    // the controller.
    if (message == WM_FONTCHANGE && controller_) quel_engine_reload_system_fonts(quel_view_controller_engine(controller_));
    return Win32Window::HandleMessage(hwnd, message, wparam, lparam);
}

void HostWindow::OnWindowDestroyed() {
    releaseController();
}

void RegisterAllPlugins(QuelEngine *engine) {
    // The temporary string supplies the terminator a string_view does not promise; it lives until
    // the call returns.
    for (const FacilityPlugin &plugin : kFacilityPlugins)
        plugin.registerWith(quel_engine_registrar(engine, std::string(plugin.name).c_str()));
}

} // namespace quel
