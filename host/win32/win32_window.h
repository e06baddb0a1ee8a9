#pragma once
// A top-level window: registers its class, is created at the monitor's DPI, routes
// messages to a virtual handler, keeps one child filling its client area, follows
// the light or dark app setting in its title bar and ends the message loop when it
// is destroyed (when asked to).
#include <windows.h>

#include <string>

namespace quel {

// The window class of the main window; a second start looks the window up by it.
inline constexpr wchar_t kWindowClassName[] = L"Quelmo.MainWindow";

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden at origin and size given in logical pixels. True when
    // it was created and OnWindowCreated agreed.
    bool OpenWindow(const std::wstring &title, int x, int y, int width, int height);
    void CloseWindow();
    RECT ClientBounds() const;
    void EmbedChild(HWND child);
    void SetQuitWhenClosed(bool quit) { quitOnClose_ = quit; }
    void ShowMainWindow();
    HWND Handle() const { return window_; }

protected:
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    bool quitOnClose_ = false;
    HWND window_ = nullptr;
    HWND child_ = nullptr;
};

// Dark title bar exactly when Windows apps are set to dark; no setting, no change.
void ApplySystemTheme(HWND window);

} // namespace quel
