#pragma once
// The main window: when created, it starts the engine with the app, registers the
// facilities, embeds the engine's view and is shown by the engine's first frame.
#include "engine/engine_c.h"
#include "win32_window.h"

#include <string>
#include <vector>

namespace quel {

// The engine project with storage for its texts.
struct EngineProject {
    std::string assetsFolder;
    std::string icuDataFile;
    std::string appCodeFile;
    std::string entryPoint;
    std::vector<std::string> arguments;

    // The project as the engine reads it; valid while this object is unchanged.
    QuelEngineProject view(std::vector<const char *> &argumentPointers) const;
};

// The project of the app under `dataFolder` beside the program.
EngineProject MakeEngineProject(const std::string &dataFolder, std::vector<std::string> arguments);

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject &project);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    void releaseController();

    EngineProject project_;
    QuelViewController *controller_ = nullptr;
};

// Registers the facilities with `engine` in their fixed order.
void RegisterAllPlugins(QuelEngine *engine);

} // namespace quel
