// The Win32 host under wine, with the stand-in engine: each case starts Quelmo.exe
// as its own process and checks what a user, the registry and the engine see.
// Prints one line per check and ends with 1 when any failed.
#include "host/core/host_core.h"
#include "host_start.h"
#include "win32_window.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Counts failed checks across all cases and decides the exit code at the end.
int g_failed = 0;
std::wstring g_dir; // the folder of this program, Quelmo.exe and quel_engine.dll

// A failed check does not stop its case, so a case has to guard the code that depends on it. The
// detail, often a whole log, is printed for failures alone.
void check(bool ok, const std::string &what, const std::string &detail = {}) {
    std::printf("%s - %s%s%s\n", ok ? "ok" : "not ok", what.c_str(), ok || detail.empty() ? "" : ": ",
                ok ? "" : detail.c_str());
    // Flushed at once, so the lines so far are visible even if a later case hangs.
    std::fflush(stdout);
    if (!ok) ++g_failed;
}

std::string narrow(const std::wstring &w) {
    return quel::WideToUtf8(w.c_str());
}

std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const auto &l : lines) out += "\n    " + l;
    return out;
}

// A log that does not exist gives an empty list, which the cases use as the sign that no engine
// was started.
std::vector<std::string> readLog(const std::wstring &path) {
    std::vector<std::string> lines;
    std::ifstream in(narrow(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines; use inOrder where the sequence matters.
bool contains(const std::vector<std::string> &lines, const std::string &line) {
    for (const auto &l : lines)
        if (l == line) return true;
    return false;
}

// True when `wanted` appear in this order (other lines between them allowed).
bool inOrder(const std::vector<std::string> &lines, const std::vector<std::string> &wanted) {
    // Index of the next line still wanted. It moves by at most one per log line, so a line listed
    // twice in wanted must also occur twice in the log.
    size_t at = 0;
    for (const auto &l : lines)
        if (at < wanted.size() && l == wanted[at]) ++at;
    return at == wanted.size();
}

// Keeps blanks together and lets an empty argument reach the program as one. Nothing is escaped,
// so the text must not contain a quotation mark or end in a backslash.
std::wstring quote(const std::wstring &arg) {
    return L"\"" + arg + L"\"";
}

// A null process means that it did not start or that finish has already closed it. Whoever calls
// start has to end the run and close the handle.
struct Run {
    HANDLE process = nullptr;
    std::wstring log;
};

// Hands the log path, the script and the failure to the engine through environment variables. The
// child inherits the environment as it is when it starts, so they are set before CreateProcessW,
// and each run overwrites those of the run before.
Run start(const std::wstring &exe, const std::vector<std::wstring> &args, const std::string &script,
          const std::string &fail = {}, DWORD flags = 0) {
    static int counter = 0;
    Run run;
    run.log = g_dir + L"\\run" + std::to_wstring(++counter) + L".log";
    // The engine appends to its log, so lines left from an earlier run of the tests would mix with
    // the new ones.
    DeleteFileW(run.log.c_str());
    SetEnvironmentVariableA("QUEL_STUB_LOG", narrow(run.log).c_str());
    SetEnvironmentVariableA("QUEL_STUB_SCRIPT", script.c_str());
    // A null value removes the variable, which clears the failure set for an earlier run.
    SetEnvironmentVariableA("QUEL_STUB_FAIL", fail.empty() ? nullptr : fail.c_str());
    // The program's own path comes first on the command line, as the program expects its arguments
    // after it.
    std::wstring line = quote(exe);
    for (const auto &a : args) line += L" " + quote(a);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. The working directory is the program's folder.
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, folder.c_str(), &si, &pi))
        return run;
    CloseHandle(pi.hThread);
    run.process = pi.hProcess;
    return run;
}

// The exit code, or -1 when it did not start or did not end within the time.
int finish(Run &run, DWORD timeoutMs = 30000) {
    if (!run.process) return -1;
    // A program that hangs is ended here, so it cannot hold up the remaining cases or leave its
    // window and mutex behind for them.
    if (WaitForSingleObject(run.process, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(run.process, 99);
        WaitForSingleObject(run.process, 5000);
        CloseHandle(run.process);
        run.process = nullptr;
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(run.process, &code);
    CloseHandle(run.process);
    // Cleared so that a second call returns -1 and does not use a closed handle.
    run.process = nullptr;
    return int(code);
}

std::wstring quelmo() {
    return g_dir + L"\\Quelmo.exe";
}

// Lies under the current user's part of the registry, so neither the program nor the tests need
// administrator rights for it.
const wchar_t kSchemeKey[] = L"Software\\Classes\\corvante";
const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Removes the key with its subkeys, so that what a case finds afterwards was written after this
// call.
void forgetScheme() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSchemeKey);
}

bool schemeKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSchemeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void setLightTheme(int light) { // -1 removes the setting
    if (light < 0) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
        return;
    }
    const DWORD v = DWORD(light);
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &v, sizeof(v));
}

// The setting has to be in place before start, because it is meant for the program started next.
void setDpi(DWORD dpi) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
}

// A string value with its type and size in bytes as stored.
bool readString(const std::wstring &subKey, const wchar_t *name, std::wstring &data, DWORD &size) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    wchar_t buffer[1024] = {};
    // On the way in this is the buffer's capacity in bytes, on the way out the stored size
    // including the terminator.
    size = sizeof(buffer);
    const LSTATUS s = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    if (s != ERROR_SUCCESS || type != REG_SZ) return false;
    // Stops at the first terminator, so a wrong stored length shows in size and not in data.
    data.assign(buffer);
    return true;
}

HWND findMainWindow() {
    return FindWindowW(quel::kWindowClassName, L"Quelmo");
}

// Polls every 20 ms. The condition is tried once more after the time is up, so a change during the
// last sleep still counts.
bool waitFor(const std::function<bool()> &condition, DWORD timeoutMs = 30000) {
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < until) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

// ---- the cases ----

void versionInformation() {
    const std::wstring exe = quelmo();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    std::vector<BYTE> data(size);
    check(size && GetFileVersionInfoW(exe.c_str(), 0, size, data.data()), "version information present");
    // Without the block there is nothing to query. The pointers filled in below point into data,
    // which therefore has to outlive them.
    if (!size) return;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT len = 0;
    const bool haveFixed = VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &len) && fixed;
    // Each number packs two 16-bit parts: 0x00010000 is 1.0, and 53 is 0.53, which together read
    // 1.0.0.53.
    check(haveFixed && fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 53 &&
              fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 53,
          "fixed file and product version 1.0.0.53");
    WORD *translation = nullptr;
    const bool haveTranslation =
        VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &len);
    // The language and the code page, one word each. The same pair, written as 040904E4, is part
    // of the path of each string below.
    check(haveTranslation && len == 4 && translation[0] == 0x0409 && translation[1] == 0x04E4,
          "translation 0409 04E4");
    const std::pair<const wchar_t *, const wchar_t *> strings[] = {
        {L"CompanyName", L"Brovenhal"},  {L"FileDescription", L"Quelmo"},    {L"FileVersion", L"1.0.0+53"},
        {L"InternalName", L"Quelmo"},    {L"OriginalFilename", L"Quelmo.exe"}, {L"ProductName", L"Quelmo"},
        {L"ProductVersion", L"1.0.0+53"},
    };
    for (const auto &[name, want] : strings) {
        wchar_t *value = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
        const bool ok = VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void **>(&value), &len) && value;
        check(ok && std::wstring(value) == want, "version string " + narrow(name),
              ok ? narrow(value) : std::string("missing"));
    }
    wchar_t *legal = nullptr;
    check(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904E4\\LegalCopyright", reinterpret_cast<void **>(&legal),
                         &len) && legal && *legal,
          "legal notice present");
}

void manifestAndIcon() {
    // Loaded as data, so resources can be read without running any of the program's code.
    HMODULE exe = LoadLibraryExW(quelmo().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check(exe != nullptr, "program loads as resources");
    if (!exe) return;
    // Resource type 24 is the manifest, and number 1 is the one that belongs to a program.
    HRSRC manifest = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string text;
    if (manifest)
        text.assign(static_cast<const char *>(LockResource(LoadResource(exe, manifest))), SizeofResource(exe, manifest));
    check(text.find("level=\"asInvoker\"") != std::string::npos && text.find("uiAccess=\"false\"") != std::string::npos,
          "manifest: asInvoker without UI access");
    check(text.find(">PerMonitorV2<") != std::string::npos, "manifest: PerMonitorV2");
    check(text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos, "manifest: Windows 10 and later");

    HRSRC group = FindResourceW(exe, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    bool sizesOk = false;
    std::string sizes;
    if (group) {
        const auto *g = static_cast<const BYTE *>(LockResource(LoadResource(exe, group)));
        // The group starts with three words: reserved, type and the number of images, which is
        // therefore at byte 4.
        const WORD count = *reinterpret_cast<const WORD *>(g + 4);
        const int want[] = {16, 24, 32, 48, 64, 128, 256};
        sizesOk = count == 7;
        for (int i = 0; i < count && i < 7; ++i) {
            // Entries of 14 bytes follow the 6-byte header, so the third one starts at 6 + 14 * 2
            // = 34.
            const BYTE *e = g + 6 + 14 * i; // width, height, colours, reserved, planes, bit count, bytes, id
            // One byte cannot hold 256, so a width of 0 stands for it.
            const int w = e[0] ? e[0] : 256;
            const WORD bits = *reinterpret_cast<const WORD *>(e + 6);
            sizes += std::to_string(w) + "/" + std::to_string(bits) + " ";
            sizesOk = sizesOk && w == want[i] && bits == 32;
        }
    }
    check(sizesOk, "icon group 101: seven 32-bit images 16 to 256", sizes);
    FreeLibrary(exe);
}

void wideToUtf8MatchesTheSharedRule() {
    // Besides ordinary text there are surrogates without a partner, in the middle and at the end.
    // The long strings place a pair around the 32767th unit: in one it takes units 32767 and
    // 32768, in the other 32766 and 32767, so a conversion that cuts there would split the first.
    const std::vector<std::wstring> cases = {
        L"", L"corvante://chat/42", L"\u00fc\u20ac", L"\U0001F600", std::wstring(L"a\xD83D" L"b"), L"\xDE00",
        std::wstring(L"\xD83D"), std::wstring(40000, L'x'), std::wstring(32766, L'x') + L"\U0001F600",
        std::wstring(32765, L'x') + L"\U0001F600",
    };
    bool same = true;
    std::string where;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string system = quel::WideToUtf8(cases[i].c_str());
        // wchar_t has 16 bits on Windows, so both functions read the same units up to the
        // terminator.
        const std::string shared = quel::host::wideToUtf8(reinterpret_cast<const char16_t *>(cases[i].c_str()));
        if (system != shared) {
            same = false;
            where += std::to_string(i) + " ";
        }
    }
    check(same && quel::WideToUtf8(nullptr).empty(), "WideToUtf8 through the system matches the shared rule", where);
}

// One run covers many checks: the script makes the engine send one message after another, and each
// check looks for its own stretch of the log. The registry and the DPI are set beforehand, since
// the expected lines depend on them.
void startsHiddenRegistersAndAnswersMessages() {
    forgetScheme();
    setDpi(96);
    setLightTheme(0);
    // A link, an empty argument, characters of two, three and four UTF-8 bytes, and an argument
    // with a blank.
    const std::vector<std::wstring> args = {L"corvante://chat/42", L"", L"\u00fc\u20ac\U0001F600", L"a b"};
    // The step rect comes before dpichanged, which moves the window away from its first position.
    Run run = start(quelmo(), args, "rect,size,activate,fontchange,dpichanged,theme=light,close");
    const int code = finish(run);
    const auto log = readLog(run.log);
    check(code == 0, "closing the window ends the program with 0", std::to_string(code) + joined(log));

    // The title bar follows the dark setting before the engine is made.
    check(inOrder(log, {"dwm attr=20 value=1 size=4", "project assets=data\\assets icu=data\\icudtl.dat "
                                                      "app=data\\app.so entry=-"}),
          "dark title bar from AppsUseLightTheme=0, then the engine project", joined(log));
    // The engine logs arguments in hexadecimal: the dash is the empty one, c3bc e282ac f09f9880
    // are the three characters of the third, and 612062 is "a b".
    check(inOrder(log, {"arg 636f7276616e74653a2f2f636861742f3432", "arg -", "arg c3bce282acf09f9880", "arg 612062"}),
          "arguments after the program name, as UTF-8", joined(log));
    check(!contains(log, "resync"), "without a debugger: no console of its own", joined(log));
    check(contains(log, "com=sta"), "COM is a single-threaded apartment before the engine starts", joined(log));
    std::vector<std::string> registrations;
    for (const auto &l : log)
        if (l.rfind("register ", 0) == 0) registrations.push_back(l.substr(9));
    std::vector<std::string> order(quel::host::kFacilityOrder.begin(), quel::host::kFacilityOrder.end());
    // Compares the complete lists, so an extra, missing or repeated registration fails as well as
    // a wrong order.
    check(registrations == order, "ten facilities registered in their order", joined(registrations));
    check(inOrder(log, {"register browser", "first-frame visible=0", "after-callback visible=1"}),
          "hidden until the engine's first frame, shown by it", joined(log));
    check(inOrder(log, {"after-callback visible=1", "rect 60 40 1100 760"}), "96 DPI: 1100 x 760 at (60, 40)",
          joined(log));
    bool sizeOk = false;
    for (const auto &l : log)
        if (l.rfind("size view=0,0 ", 0) == 0) {
            // The prefix has 14 characters, so this cuts out the view's size, such as 800x600. The
            // line passes if the client size repeats the same text.
            const auto view = l.substr(14, l.find(' ', 14) - 14);
            sizeOk = l == "size view=0,0 " + view + " client=" + view;
        }
    check(sizeOk, "WM_SIZE: the view fills the client area again", joined(log));
    check(inOrder(log, {"activate-sent", "focus"}), "WM_ACTIVATE: the view gets the focus", joined(log));
    check(inOrder(log, {"fontchange-sent", "reload-fonts"}), "WM_FONTCHANGE: the engine reloads the fonts",
          joined(log));
    check(inOrder(log, {"dpichanged-sent", "rect 100 120 800 600"}), "WM_DPICHANGED: the suggested rectangle",
          joined(log));
    // The theme step wrote the light value just before its message, so value=0 after the mark
    // shows that the host read the setting again.
    check(inOrder(log, {"theme-sent", "dwm attr=20 value=0 size=4"}),
          "colourisation change: the title bar follows the light setting at once", joined(log));
    check(inOrder(log, {"theme-sent", "release"}), "the engine is released when the window closes", joined(log));

    // The link scheme, read back with the sizes stored.
    std::wstring data;
    DWORD size = 0;
    // Ten characters and the terminator make 11 * 2 = 22 bytes.
    check(readString(kSchemeKey, nullptr, data, size) && data == L"URL:Quelmo" && size == 22,
          "scheme key default \"URL:Quelmo\" (22 bytes)", narrow(data) + " " + std::to_string(size));
    // The empty string still stores its terminator, which is 2 bytes.
    check(readString(kSchemeKey, L"URL Protocol", data, size) && data.empty() && size == 2,
          "\"URL Protocol\" empty (2 bytes)", narrow(data) + " " + std::to_string(size));
    // The quotation marks keep a path with blanks, and the link put in place of %1, as one
    // argument each.
    const std::wstring command = L"\"" + quelmo() + L"\" \"%1\"";
    check(readString(std::wstring(kSchemeKey) + L"\\shell\\open\\command", nullptr, data, size) && data == command &&
              size == (command.size() + 1) * 2,
          "open command \"<path>\" \"%1\" with its size", narrow(data) + " " + std::to_string(size));
}

// Position and size both scale with DPI / 96: at 120 the factor is 1.25, so 1100 x 760 at (60, 40)
// becomes 1375 x 950 at (75, 50); at 144 it is 1.5.
void geometryFollowsDpi() {
    struct Case {
        DWORD dpi;
        const char *rect;
        int light;
        // Null means that no call for the title bar may appear in the log.
        const char *dwm;
    };
    const Case cases[] = {
        {120, "rect 75 50 1375 950", 1, "dwm attr=20 value=0 size=4"},
        {144, "rect 90 60 1650 1140", -1, nullptr},
    };
    for (const Case &c : cases) {
        setDpi(c.dpi);
        setLightTheme(c.light);
        Run run = start(quelmo(), {}, "rect,close");
        const int code = finish(run);
        const auto log = readLog(run.log);
        check(code == 0 && contains(log, c.rect), std::to_string(c.dpi) + " DPI: " + c.rect, joined(log));
        bool dwm = false;
        for (const auto &l : log) dwm = dwm || l.rfind("dwm ", 0) == 0;
        if (c.dwm)
            check(contains(log, c.dwm), "light setting: light title bar", joined(log));
        else
            check(!dwm, "no theme setting: the title bar is left alone", joined(log));
    }
    // Leaves the DPI and the theme as the cases after this one expect to find them.
    setDpi(96);
    setLightTheme(0);
}

void secondStartRestoresTheFirst() {
    forgetScheme();
    // The engine knows no step called stay, so the window remains open until this case closes it.
    Run first = start(quelmo(), {}, "stay");
    HWND window = nullptr;
    check(waitFor([&] { return (window = findMainWindow()) && IsWindowVisible(window); }),
          "first instance shows its window");
    if (!window) {
        // Without a window there is nothing to close, so the program is given one second and then
        // ended.
        finish(first, 1000);
        return;
    }
    ShowWindow(window, SW_MINIMIZE);
    check(waitFor([&] { return IsIconic(window) != FALSE; }), "first window minimised");
    // The first instance wrote the scheme at its start. It is removed here, so that a key found
    // later could only come from the second start.
    forgetScheme();
    Run second = start(quelmo(), {L"corvante://chat/7"}, "close");
    const int code = finish(second);
    check(code == 0, "second start ends with 0", std::to_string(code));
    check(waitFor([&] { return !IsIconic(window); }, 10000), "second start restores the first window");
    check(!schemeKeyExists(), "second start writes nothing to the registry");
    // The first instance writes to a log of its own, so an empty one here belongs to the second
    // start alone.
    check(readLog(second.log).empty(), "second start never starts an engine", joined(readLog(second.log)));
    PostMessageW(window, WM_CLOSE, 0, 0);
    check(finish(first) == 0, "first instance ends with 0 when its window closes");
}

void secondStartBeforeAnyWindow() {
    forgetScheme();
    // As a first instance that has not made its window yet.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t *>(quel::host::kInstanceMutex));
    Run run = start(quelmo(), {}, "close");
    // The mutex is still held here, so the program finds it taken for its whole run.
    const int code = finish(run);
    check(code == 0 && readLog(run.log).empty() && !schemeKeyExists(),
          "with the mutex taken and no window: exit 0, nothing raised, nothing written", std::to_string(code));
    // Closed before the next case, whose program would otherwise take itself for a second
    // instance.
    CloseHandle(mutex);
}

void engineRefuses() {
    for (const char *how : {"controller", "engine", "view"}) {
        Run run = start(quelmo(), {}, "close", how);
        const int code = finish(run);
        const auto log = readLog(run.log);
        bool shown = false;
        for (const auto &l : log) shown = shown || l.rfind("first-frame", 0) == 0;
        // The log must not be empty, because exit code 1 alone could also come from a failure
        // before the engine was reached.
        check(code == 1 && !shown && !log.empty(), std::string("engine without ") + how + ": exit 1, nothing shown",
              std::to_string(code) + joined(log));
    }
}

bool copyProgram(const std::wstring &to) {
    return CopyFileW(quelmo().c_str(), (to + L"\\Quelmo.exe").c_str(), FALSE) &&
           CopyFileW((g_dir + L"\\quel_engine.dll").c_str(), (to + L"\\quel_engine.dll").c_str(), FALSE) &&
           (CreateDirectoryW((to + L"\\data").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

// Wine 8 starts no program whose path is 260 characters or longer (the start fails,
// and at 300 wine itself breaks), so the rule for such paths is checked natively on
// the shared code; here the longest path that still starts registers in full.
void longestPathStillRegisters() {
    // The longest length below the limit, which the check further down names as 259.
    const size_t kLength = quel::host::kPathLimit - 1;
    std::wstring folder = g_dir;
    while (folder.size() + 11 < kLength) { // "\\Quelmo.exe" is 11 characters
        // What is left for the next folder name after the backslash before it and the program's
        // name.
        const size_t room = kLength - 11 - folder.size() - 1;
        // With 100 characters of room a name of 40 is added, which leaves 100 - 40 - 1 = 59, and
        // those are filled by one last name. Taking 40 only while there is room for more than 60
        // leaves at least 20 for the last name.
        folder += L"\\" + std::wstring(room > 60 ? 40 : room, L'p');
        // CreateDirectoryW makes just the last folder of a path, so this happens at each level.
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    const std::wstring exe = folder + L"\\Quelmo.exe";
    check(exe.size() == kLength && copyProgram(folder), "program copied to a path of 259 characters");
    forgetScheme();
    Run run = start(exe, {}, "close");
    const int code = finish(run);
    const auto log = readLog(run.log);
    check(code == 0 && contains(log, "after-callback visible=1"), "a path of 259 characters starts",
          std::to_string(code) + joined(log));
    std::wstring data;
    DWORD size = 0;
    // A path that was cut short or dropped on the way to the registry would fail this comparison.
    check(readString(std::wstring(kSchemeKey) + L"\\shell\\open\\command", nullptr, data, size) &&
              data == L"\"" + exe + L"\" \"%1\"",
          "a path of 259 characters is registered whole", narrow(data));
}

// Under a debugger and without a console to attach to, the program opens a console
// of its own and writes its standard streams there.
void debuggerGetsAConsole() {
    // The flags make this program the debugger and start the other without a console. A debugged
    // process stops at each event until it is continued, so finish cannot be used here and the
    // loop below takes its place.
    Run run = start(quelmo(), {}, "close", {}, DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS);
    int code = -1;
    const ULONGLONG until = GetTickCount64() + 30000;
    while (run.process && GetTickCount64() < until) {
        DEBUG_EVENT ev{};
        // Waits at most a second at a time, so the overall limit is checked even when no events
        // come.
        if (!WaitForDebugEvent(&ev, 1000)) continue;
        DWORD how = DBG_CONTINUE;
        // The debugger receives an open file handle with this event and has to close it, as with
        // each loaded library below.
        if (ev.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && ev.u.CreateProcessInfo.hFile)
            CloseHandle(ev.u.CreateProcessInfo.hFile);
        if (ev.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
        // The breakpoint raised while a debugged program loads is taken as handled; any other
        // exception goes on to the program's own handlers.
        if (ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
            ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
            how = DBG_EXCEPTION_NOT_HANDLED;
        if (ev.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            code = int(ev.u.ExitProcess.dwExitCode);
            // The process cannot finish ending until its last event is continued too.
            ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, how);
            break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, how);
    }
    // Still negative when the time ran out, so the program may be running and is ended.
    if (code < 0 && run.process) TerminateProcess(run.process, 99);
    if (run.process) CloseHandle(run.process);
    const auto log = readLog(run.log);
    // The console has to be there before the engine is asked to renew its streams, and the text
    // has to get through while the engine still lives.
    check(code == 0 && inOrder(log, {"resync", "stdout=written", "release"}),
          "under a debugger without a console: a console of its own takes the output",
          std::to_string(code) + joined(log));
}

} // namespace

int wmain() {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    g_dir.assign(self, n);
    // Cuts off the program's name and the backslash before it, so paths are built by adding a
    // backslash and a name.
    g_dir.erase(g_dir.find_last_of(L'\\'));
    // Fails without harm when the folder exists already.
    CreateDirectoryW((g_dir + L"\\data").c_str(), nullptr);

    versionInformation();
    manifestAndIcon();
    wideToUtf8MatchesTheSharedRule();
    startsHiddenRegistersAndAnswersMessages();
    geometryFollowsDpi();
    secondStartRestoresTheFirst();
    secondStartBeforeAnyWindow();
    engineRefuses();
    debuggerGetsAConsole();
    longestPathStillRegisters();

    std::printf("%s: %d failed\n", g_failed ? "FAIL" : "PASS", g_failed);
    // The exit code reports failure as a plain 1, whatever the count.
    return g_failed ? 1 : 0;
}
