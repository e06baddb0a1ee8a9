/*
 * Does the start work around the main window: writes the link scheme's registry values from the
 * program's own path, opens a console for the standard streams and turns the command line into
 * UTF-8 strings. The functions share no state, so none needs another to have run first.
 */
#include "host_start.h"

#include "engine/engine_c.h"
#include "host/core/host_core.h"

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace quel {

void RegisterLinkScheme() {
    wchar_t path[host::kPathLimit];
    const DWORD length = GetModuleFileNameW(nullptr, path, host::kPathLimit);
    // A result equal to the limit means the path was cut, and a cut path would name the wrong
    // file.
    if (length == 0 || length >= host::kPathLimit) return;
    const std::u16string program(reinterpret_cast<const char16_t *>(path), length);
    for (const host::RegistryValue &v : host::linkSchemeValues(program)) {
        // A null value name addresses the subkey's default value.
        RegSetKeyValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(v.subKey.c_str()),
                        v.valueName.empty() ? nullptr : reinterpret_cast<const wchar_t *>(v.valueName.c_str()), REG_SZ,
                        v.data.c_str(), v.byteSize);
    }
}

void AttachDebugConsole() {
    if (!AllocConsole()) return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio(true);
    quel_engine_resync_output_streams();
}

std::vector<std::string> EntryPointArguments() {
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return {};
    std::vector<std::string> out;
    // An argument that cannot be converted still adds an empty string, so later ones keep their
    // positions.
    for (int i = 1; i < count; ++i) out.push_back(WideToUtf8(argv[i]));
    LocalFree(argv);
    return out;
}

std::string WideToUtf8(const wchar_t *text) {
    if (!text) return {};
    const int length = static_cast<int>(wcsnlen(text, host::kArgumentUnitLimit));
    // This call only measures; the explicit length keeps the terminator out of the count.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), size, nullptr, nullptr) == 0)
        return {};
    return out;
}

} // namespace quel
