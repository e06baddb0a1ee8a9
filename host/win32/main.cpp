// Quelmo.exe: one instance per Windows logon; registers the corvante link scheme,
// opens the main window, which starts the engine with the app from data\, and runs
// the message loop until the window closes.
#include "host/core/host_core.h"
#include "host_start.h"
#include "host_window.h"

#include <objbase.h>

#include <memory>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    using namespace quel;
    // Never closed: the system releases it when the process ends.
    CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t *>(host::kInstanceMutex));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND running = FindWindowW(kWindowClassName, reinterpret_cast<const wchar_t *>(host::kTitle));
        if (running) {
            if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
            SetForegroundWindow(running);
        }
        return host::kExitOk;
    }

    RegisterLinkScheme();
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) AttachDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    auto project = std::make_unique<EngineProject>(MakeEngineProject("data", EntryPointArguments()));
    auto window = std::make_unique<HostWindow>(*project);
    const host::Geometry g = host::kMainWindowLogical;
    if (!window->OpenWindow(reinterpret_cast<const wchar_t *>(host::kTitle), g.x, g.y, g.width, g.height)) {
        window.reset();
        return host::kExitFailed;
    }
    window->SetQuitWhenClosed(true);

    MSG message;
    // -1 is an error, not a message: the loop ends there too.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    project.reset();
    return host::kExitOk;
}
