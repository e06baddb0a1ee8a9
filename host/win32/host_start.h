#pragma once
// The start of the Windows program, apart from its window.
#include <windows.h>

#include <string>
#include <vector>

namespace quel {

// Writes the corvante link scheme for the current user (skipped when the program's
// path may be cut). Failed writes are ignored.
void RegisterLinkScheme();

// Gives the program a console of its own and points the standard streams at it.
void AttachDebugConsole();

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> EntryPointArguments();

// UTF-16 to UTF-8 through the system; "" for none, for an unpaired surrogate or for
// a failed conversion. At most 32767 units are converted.
std::string WideToUtf8(const wchar_t *text);

} // namespace quel
