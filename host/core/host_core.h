#pragma once
// Rules of the host program that do not depend on the platform: the link scheme's
// entries, argument text conversion, the main window's geometry, when the window is
// shown, the order in which facilities are registered, and the exit codes. Plain
// C++ without Qt, so that the Linux host and the Win32 host share it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quel::host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;

inline constexpr char16_t kTitle[] = u"Quelmo";
inline constexpr char16_t kInstanceMutex[] = u"Brovenhal.Corvante.One";
inline constexpr char kScheme[] = "corvante";

// A program path this long or longer may have been cut by the system: the link
// scheme is then left alone.
inline constexpr std::size_t kPathLimit = 260;
// At most this many 16-bit units of one argument are converted.
inline constexpr std::size_t kArgumentUnitLimit = 32767;

// The command that starts the program for a link: the quoted path, a blank and the
// quoted placeholder: "<path>" "%1".
std::u16string linkCommandText(std::u16string_view programPath);

// One string value under the current user's registry hive. `valueName` empty is
// the key's default value; `byteSize` counts the terminating zero.
struct RegistryValue {
    std::u16string subKey;
    std::u16string valueName;
    std::u16string data;
    std::uint32_t byteSize = 0;
};

// The three values that register the link scheme for `programPath`, in the order
// they are written; none when the path is empty or kPathLimit units or longer.
std::vector<RegistryValue> linkSchemeValues(std::u16string_view programPath);

// 16-bit text (UTF-16) to UTF-8. Null gives "", the text ends at its first zero
// unit or after kArgumentUnitLimit units, and a text with an unpaired surrogate
// gives "" as a whole.
std::string wideToUtf8(const char16_t *text);

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry &) const = default;
};

// The main window's origin and size in logical pixels.
inline constexpr Geometry kMainWindowLogical{60, 40, 1100, 760};

// `logical` on a monitor of `dpi` dots per inch: every value times dpi / 96,
// truncated toward zero.
Geometry scaleForDpi(const Geometry &logical, unsigned dpi);

// The main window is created hidden and shown by the engine's first frame, once.
class FirstFrameShow {
public:
    enum class State { NoWindow, Hidden, Shown };

    void windowCreated();
    // True exactly once: on the first frame after the window was created.
    bool frameDrawn();
    void windowDestroyed();
    // A second start raises the window only once it is shown.
    bool mayRaise() const { return state_ == State::Shown; }
    State state() const { return state_; }

private:
    State state_ = State::NoWindow;
};

// The facilities in the order in which the main window registers them.
inline constexpr std::array<std::string_view, 10> kFacilityOrder = {
    "audio_playback", "file_dialogs", "firebase_core", "secure_store", "webrtc",
    "geolocation",    "audio_recording", "share",      "speech",       "browser",
};

// Registers one facility; returns the reason when it failed. May throw.
using RegisterFacility = std::function<std::optional<std::string>()>;
// Writes one line of the log.
using LogLine = std::function<void(const std::string &)>;

// Calls the registration of every facility of kFacilityOrder that `lookup` offers,
// in that order. A failure is logged with the facility's name and the rest go on.
// Returns the names that were registered.
std::vector<std::string> registerFacilities(const std::function<RegisterFacility(std::string_view)> &lookup,
                                            const LogLine &log);

} // namespace quel::host
