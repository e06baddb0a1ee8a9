/*
 * Wraps one top-level native window and lets derived classes hook into its creation and
 * destruction. OpenWindow registers the shared window class when needed and creates a hidden
 * window; the object's pointer travels with the creation call and is stored on the window, so the
 * static procedure can route later messages to HandleMessage. An embedded child fills the client
 * area and takes the focus. Closing can begin in CloseWindow or with the system's WM_DESTROY, and
 * both paths meet in CloseWindow. A count of living objects decides when the class is
 * unregistered.
 */
#include "win32_window.h"

#include "engine/engine_c.h"
#include "host/core/host_core.h"

#include <dwmapi.h>

namespace quel {
namespace {

// Not in every SDK's headers.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr int kIconResource = 101;

int g_alive = 0;

struct ClassRegistration {
    bool registered = false;
};

ClassRegistration &classRegistration() {
    static ClassRegistration record;
    return record;
}

void enableNonClientDpiScaling(HWND hwnd) {
    // Only where the system has it (Windows 10 1607 and later).
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using Fn = BOOL(WINAPI *)(HWND);
    if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        fn(hwnd);
    // Balances the LoadLibraryA above; the function must be called before this.
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window() {
    ++g_alive;
}

Win32Window::~Win32Window() {
    // Counted down first, so that CloseWindow sees zero for the last object and unregisters the
    // class.
    --g_alive;
    CloseWindow();
}

bool Win32Window::OpenWindow(const std::wstring &title, int x, int y, int width, int height) {
    // An object holds one window at a time, so opening again closes the former one.
    CloseWindow();
    if (!classRegistration().registered) {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = WindowProcedure;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconResource));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = nullptr;
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = kWindowClassName;
        RegisterClassW(&wc);
        classRegistration().registered = true;
    }
    const POINT origin{x, y};
    // The monitor is chosen by the unscaled origin, since its DPI is needed before the geometry
    // can be scaled.
    const unsigned dpi = quel_monitor_dpi(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST));
    const host::Geometry g = host::scaleForDpi(host::Geometry{x, y, width, height}, dpi);
    // No WS_VISIBLE: the window stays hidden until its first frame.
    HWND hwnd = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, g.x, g.y, g.width, g.height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd) return false;
    ApplySystemTheme(hwnd);
    // window_ is already set here, because WM_NCCREATE arrived inside CreateWindowExW; the hook
    // relies on it. If the hook returns false, the window remains until CloseWindow or the
    // destructor.
    return OnWindowCreated();
}

// Works without a window too. The hook can run twice in one close, here and again through
// WM_DESTROY, so an override must tolerate repetition.
void Win32Window::CloseWindow() {
    OnWindowDestroyed();
    if (window_) {
        HWND w = window_;
        // Cleared before DestroyWindow, which sends WM_DESTROY and so re-enters this method; the
        // inner call then has no window left to destroy.
        window_ = nullptr;
        DestroyWindow(w);
    }
    if (g_alive == 0) {
        UnregisterClassW(kWindowClassName, nullptr);
        classRegistration().registered = false;
    }
}

RECT Win32Window::ClientBounds() const {
    RECT r{};
    GetClientRect(window_, &r);
    return r;
}

void Win32Window::EmbedChild(HWND child) {
    child_ = child;
    const RECT r = ClientBounds();
    // The child must belong to this window before the move, because its coordinates are relative
    // to the parent's client area.
    SetParent(child, window_);
    MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    SetFocus(child);
}

void Win32Window::ShowMainWindow() {
    ShowWindow(window_, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        // Messages that arrive before this one find no stored pointer and get the default handling
        // below.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        enableNonClientDpiScaling(hwnd);
        if (auto *self = static_cast<Win32Window *>(create->lpCreateParams)) self->window_ = hwnd;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
        return self->HandleMessage(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // The system is already destroying the window, so CloseWindow must not do it again and
        // only runs the hook and the class cleanup.
        window_ = nullptr;
        CloseWindow();
        if (quitOnClose_) PostQuitMessage(0);
        return 0;
    // Takes the rectangle the system proposes for the new DPI; the size change then brings a
    // WM_SIZE, which fits the child.
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Sizes also arrive during creation, before a child is embedded.
        if (child_) {
            const RECT r = ClientBounds();
            MoveWindow(child_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Keyboard input belongs to the child, so activating the frame passes the focus on.
        if (child_) SetFocus(child_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

bool Win32Window::OnWindowCreated() {
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void ApplySystemTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // Without a readable setting the frame keeps its present look.
    if (read != ERROR_SUCCESS) return;
    // The setting is stored the other way round: 0 means dark, any other value light.
    const BOOL dark = light == 0;
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

} // namespace quel
