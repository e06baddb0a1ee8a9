// A stand-in for the UI engine under wine, where no Qt for Windows exists: it makes
// a child window that draws plain frames, reports the first frame after drawing it,
// can be told to fail, and writes what the host asked of it to a log
// (QUEL_STUB_LOG). After the first frame it can drive the main window with
// messages (QUEL_STUB_SCRIPT) and log what came of them.
#define QUEL_ENGINE_BUILDING
#include "engine/engine_c.h"

#include <windows.h>
#include <objbase.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Owned by the engine through a unique_ptr, so the address given to the host stays valid when the
// vector of registrars grows.
struct QuelRegistrar {
    std::string name;
};

struct QuelEngine {
    // Used for one frame: drawFrame clears it before the call, and the host has to set it again to
    // hear of another.
    QuelFrameCallback callback = nullptr;
    void *userData = nullptr;
    // Set when the script is posted, so a later frame with a new callback does not run the script
    // again.
    bool scriptRun = false;
    std::vector<std::unique_ptr<QuelRegistrar>> registrars;
};

struct QuelView {
    HWND window = nullptr;
};

// The engine or the view stays null when QUEL_STUB_FAIL names it, which lets the tests see how the
// host copes with a partly built controller.
struct QuelViewController {
    std::unique_ptr<QuelEngine> engine;
    std::unique_ptr<QuelView> view;
    // Hidden popup that is the view's parent at creation, until the host gives the view another
    // one.
    HWND holder = nullptr;
};

namespace {

// Messages from WM_APP upwards are left to programs, so these cannot clash with system messages.
constexpr UINT kDrawFrame = WM_APP + 1;
constexpr UINT kRunScript = WM_APP + 2;
constexpr wchar_t kViewClass[] = L"QuelStubEngineView";
constexpr wchar_t kHolderClass[] = L"QuelStubEngineHolder";

// An unset variable and an empty one both give an empty string, so callers cannot tell them apart.
std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// The file is opened and closed for each line, so what was logged survives a process that is
// killed. Binary mode keeps line ends as a plain newline, which the tests need to compare whole
// lines.
void log(const std::string &line) {
    const std::string path = env("QUEL_STUB_LOG");
    if (path.empty()) return;
    if (FILE *f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Keeps arguments with blanks or non-ASCII bytes on one plain log line: "a b" becomes 612062, and
// an empty string becomes a dash so that it stays visible. The unsigned loop variable matters,
// since a negative char would index outside the digits.
std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string rectLine(const char *what, HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    std::ostringstream s;
    s << what << ' ' << r.left << ' ' << r.top << ' ' << (r.right - r.left) << ' ' << (r.bottom - r.top);
    return s.str();
}

// Null when the view was made without an engine, and again once the controller is being released.
QuelEngine *engineOf(HWND view) {
    return reinterpret_cast<QuelEngine *>(GetWindowLongPtrW(view, GWLP_USERDATA));
}

// Runs the comma-separated steps against the top-level window that holds the view. A step that
// matches no branch does nothing, so a script such as "stay" leaves the window open. Where a step
// logs a mark ending in "-sent" before SendMessageW, whatever the host does in answer is logged
// after that mark, and the tests rely on this order.
void runScript(HWND view) {
    HWND root = GetAncestor(view, GA_ROOT);
    std::stringstream script(env("QUEL_STUB_SCRIPT"));
    std::string step;
    while (std::getline(script, step, ',')) {
        if (step == "rect") {
            log(rectLine("rect", root));
        } else if (step == "size") {
            // The view is made far too small first, so that a matching size afterwards shows that
            // the host's WM_SIZE handling resized it.
            MoveWindow(view, 0, 0, 10, 10, TRUE);
            RECT c{};
            GetClientRect(root, &c);
            SendMessageW(root, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
            RECT v{};
            GetWindowRect(view, &v);
            // Converts both corners from screen coordinates to the root's client area, so a view
            // that fills it starts at 0,0.
            MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT *>(&v), 2);
            std::ostringstream s;
            s << "size view=" << v.left << ',' << v.top << ' ' << (v.right - v.left) << 'x' << (v.bottom - v.top)
              << " client=" << c.right << 'x' << c.bottom;
            log(s.str());
        } else if (step == "activate") {
            // Takes the focus away from the view first. Otherwise the view might hold it already
            // and get no new WM_SETFOCUS to log.
            SetFocus(root);
            log("activate-sent");
            SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, 0);
        } else if (step == "fontchange") {
            log("fontchange-sent");
            SendMessageW(root, WM_FONTCHANGE, 0, 0);
        } else if (step == "dpichanged") {
            // Left, top, right and bottom: a window of 800 x 600 at (100, 120), which the logged
            // rectangle should then show.
            RECT suggested{100, 120, 900, 720};
            log("dpichanged-sent");
            SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
            log(rectLine("rect", root));
        } else if (step.rfind("theme=", 0) == 0) {
            // Any theme other than light counts as dark. The value goes to the user's registry and
            // stays there after the run.
            const DWORD light = step == "theme=light" ? 1 : 0;
            RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                            L"AppsUseLightTheme", REG_DWORD, &light, sizeof(light));
            log("theme-sent");
            SendMessageW(root, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        } else if (step == "close") {
            // Posted and not sent, so runScript and the view's procedure have returned before the
            // host begins to destroy the windows.
            PostMessageW(root, WM_CLOSE, 0, 0);
        }
    }
}

// Paints the view, then reports the frame if a callback is waiting. It is reached from WM_PAINT
// and from kDrawFrame, and without an engine or a callback it just paints. The callback must leave
// the engine alive, because it is read again afterwards.
void drawFrame(HWND view, HDC dc) {
    RECT r{};
    GetClientRect(view, &r);
    HBRUSH brush = CreateSolidBrush(RGB(0x1c, 0x8c, 0x96));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // GDI may batch its calls; the frame has to be drawn before it is reported.
    GdiFlush();
    QuelEngine *engine = engineOf(view);
    if (!engine || !engine->callback) return;
    const QuelFrameCallback callback = engine->callback;
    void *user = engine->userData;
    // Cleared before the call, so a callback that registers for the next frame does not have its
    // request wiped out.
    engine->callback = nullptr;
    HWND root = GetAncestor(view, GA_ROOT);
    // Together with the line after the callback, this shows whether the host showed its window
    // from within the callback.
    log(std::string("first-frame visible=") + (IsWindowVisible(root) ? "1" : "0"));
    callback(user);
    log(std::string("after-callback visible=") + (IsWindowVisible(root) ? "1" : "0"));
    if (!engine->scriptRun) {
        engine->scriptRun = true;
        // Posted, so the script starts from the message loop once painting and the host's callback
        // are finished.
        PostMessageW(view, kRunScript, 0, 0);
    }
}

LRESULT CALLBACK viewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
        HDC dc = BeginPaint(hwnd, &ps);
        drawFrame(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case kDrawFrame: {
        // Drawn whether or not the window is shown, as an engine renders to its surface.
        HDC dc = GetDC(hwnd);
        drawFrame(hwnd, dc);
        ReleaseDC(hwnd, dc);
        return 0;
    }
    case kRunScript:
        runScript(hwnd);
        return 0;
    case WM_SETFOCUS:
        log("focus");
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// Registering a class name twice fails, so this runs once per process however many controllers are
// made.
void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSW wc{};
    wc.lpfnWndProc = viewProcedure;
    // The program's module handle, not this library's. CreateWindowExW is given the same one, and
    // the two have to agree for the class to be found.
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewClass;
    RegisterClassW(&wc);
    WNDCLASSW holder{};
    holder.lpfnWndProc = DefWindowProcW;
    holder.hInstance = GetModuleHandleW(nullptr);
    holder.lpszClassName = kHolderClass;
    RegisterClassW(&holder);
}

// The title bar theme that the host sets goes through the system; the log sees it
// on its way by taking the program's import of DwmSetWindowAttribute.
using DwmSetFn = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
DwmSetFn g_realDwmSet = nullptr;

HRESULT WINAPI loggingDwmSet(HWND hwnd, DWORD attribute, LPCVOID data, DWORD size) {
    std::ostringstream s;
    // The value is read only when four bytes were passed; 9999 stands in the log for anything
    // else.
    s << "dwm attr=" << attribute << " value=" << (data && size == 4 ? *static_cast<const DWORD *>(data) : 9999)
      << " size=" << size;
    log(s.str());
    return g_realDwmSet ? g_realDwmSet(hwnd, attribute, data, size) : S_OK;
}

// Walks the import table of the loaded program and replaces the address it uses for
// DwmSetWindowAttribute. In a loaded image the table's offsets count from the module base, so
// adding base gives a pointer. Calls from other modules are not seen.
void watchDwmCalls() {
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return;
    // The list of imported libraries ends with an entry whose Name is zero.
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (_stricmp(reinterpret_cast<const char *>(base + imp->Name), "dwmapi.dll") != 0) continue;
        // Two parallel lists: this one still holds the names, while the loader has overwritten the
        // other with addresses. The same position in both belongs to the same function.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // A function imported by number has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), "DwmSetWindowAttribute") != 0) continue;
            DWORD old = 0;
            // The import table may lie in read-only memory, so one slot is made writable and gets
            // its old protection back.
            VirtualProtect(&slots->u1.Function, sizeof(void *), PAGE_READWRITE, &old);
            // Saved before the slot changes, so the logging function can pass its first call on.
            g_realDwmSet = reinterpret_cast<DwmSetFn>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&loggingDwmSet);
            VirtualProtect(&slots->u1.Function, sizeof(void *), old, &old);
        }
    }
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH && !env("QUEL_STUB_LOG").empty()) watchDwmCalls();
    return TRUE;
}

extern "C" {

// Falls back to 96, the unscaled value, when the monitor cannot be asked.
QUEL_ENGINE_API unsigned quel_monitor_dpi(void *monitor) {
    UINT x = 96, y = 96;
    if (FAILED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y))) return 96;
    return x;
}

// Logs what the host passed in before it looks at QUEL_STUB_FAIL, so even a refused start leaves a
// log that shows the engine was reached.
QUEL_ENGINE_API QuelViewController *quel_view_controller_create(int width, int height, const QuelEngineProject *project) {
    {
        std::ostringstream s;
        s << "create " << width << 'x' << height;
        log(s.str());
    }
    // The size field guards the reads below: a project struct smaller than this one is not read
    // any further.
    if (project && project->struct_size >= sizeof(QuelEngineProject)) {
        std::ostringstream s;
        s << "project assets=" << (project->assets_folder ? project->assets_folder : "-")
          << " icu=" << (project->icu_data_file ? project->icu_data_file : "-")
          << " app=" << (project->app_code_file ? project->app_code_file : "-")
          << " entry=" << (project->entry_point && *project->entry_point ? project->entry_point : "-");
        log(s.str());
        for (int i = 0; i < project->argument_count; ++i) log("arg " + hex(project->arguments[i]));
    }
    // The thread's apartment as the host left it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    log(com == S_FALSE ? "com=sta" : com == RPC_E_CHANGED_MODE ? "com=mta" : "com=none");
    // S_FALSE is a success too and has to be balanced, or the thread would keep an extra count.
    if (SUCCEEDED(com)) CoUninitialize();

    const std::string fail = env("QUEL_STUB_FAIL");
    if (fail == "controller") return nullptr;
    auto controller = std::make_unique<QuelViewController>();
    if (fail != "engine") controller->engine = std::make_unique<QuelEngine>();
    if (fail != "view") {
        registerClasses();
        controller->holder = CreateWindowExW(0, kHolderClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                             GetModuleHandleW(nullptr), nullptr);
        // A child window needs a parent when it is created, hence the holder.
        HWND view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                                    controller->holder, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (view) {
            controller->view = std::make_unique<QuelView>();
            controller->view->window = view;
            // A plain pointer without ownership; quel_view_controller_release clears it before the
            // engine goes.
            SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller->engine.get()));
        }
    }
    // The caller owns the controller from here until it passes it to quel_view_controller_release.
    return controller.release();
}

QUEL_ENGINE_API void quel_view_controller_release(QuelViewController *controller) {
    if (!controller) return;
    log("release");
    // Destroying a window destroys its children, so the view may already be gone together with the
    // host's window.
    if (controller->view && IsWindow(controller->view->window)) {
        // Messages sent while the window is being destroyed then find no engine.
        SetWindowLongPtrW(controller->view->window, GWLP_USERDATA, 0);
        DestroyWindow(controller->view->window);
    }
    if (controller->holder) DestroyWindow(controller->holder);
    delete controller;
}

QUEL_ENGINE_API QuelEngine *quel_view_controller_engine(QuelViewController *controller) {
    return controller ? controller->engine.get() : nullptr;
}

QUEL_ENGINE_API QuelView *quel_view_controller_view(QuelViewController *controller) {
    return controller ? controller->view.get() : nullptr;
}

QUEL_ENGINE_API void quel_view_controller_force_redraw(QuelViewController *controller) {
    // Uses its own message because a hidden window gets no WM_PAINT, and the host's window is
    // still hidden when it waits for the first frame.
    if (controller && controller->view) PostMessageW(controller->view->window, kDrawFrame, 0, 0);
}

QUEL_ENGINE_API int quel_view_controller_offer_message(QuelViewController *, void *, unsigned, uintptr_t, intptr_t,
                                                       intptr_t *) {
    return 0;
}

QUEL_ENGINE_API void *quel_view_native_window(QuelView *view) {
    return view ? view->window : nullptr;
}

QUEL_ENGINE_API void quel_engine_reload_system_fonts(QuelEngine *) {
    log("reload-fonts");
}

// The call is logged before the engine is checked, so an attempt without an engine shows up as
// well. The registrar belongs to the engine and lives as long as it does.
QUEL_ENGINE_API QuelRegistrar *quel_engine_registrar(QuelEngine *engine, const char *name) {
    log(std::string("register ") + (name ? name : "-"));
    if (!engine) return nullptr;
    engine->registrars.push_back(std::make_unique<QuelRegistrar>(QuelRegistrar{name ? name : ""}));
    return engine->registrars.back().get();
}

// There is one slot, so a second call before the next frame replaces the first.
QUEL_ENGINE_API void quel_engine_on_next_frame(QuelEngine *engine, QuelFrameCallback callback, void *userData) {
    if (!engine) return;
    engine->callback = callback;
    engine->userData = userData;
}

QUEL_ENGINE_API void quel_engine_resync_output_streams(void) {
    log("resync");
    // Whether the reopened standard output takes text.
    const bool written = std::printf("quelmo: console attached\n") > 0 && std::fflush(stdout) == 0;
    log(written ? "stdout=written" : "stdout=failed");
}

} // extern "C"
