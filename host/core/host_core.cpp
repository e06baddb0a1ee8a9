/*
 * Computes registry entries, text conversions and window geometry as plain data, and runs the
 * facility registrations that the caller supplies. linkSchemeValues builds its entries from
 * linkCommandText and the local value helper, and leaves writing them to the caller.
 * FirstFrameShow alone keeps state between calls.
 */
#include "host/core/host_core.h"

#include <exception>

namespace quel::host {

std::u16string linkCommandText(std::u16string_view programPath) {
    std::u16string out;
    // Seven units surround the path, the opening quote and the six of the closing piece, so the
    // reserve of 8 covers them.
    out.reserve(programPath.size() + 8);
    out += u'"';
    out += programPath;
    out += u"\" \"%1\"";
    return out;
}

namespace {
RegistryValue value(std::u16string subKey, std::u16string name, std::u16string data) {
    // Measured before data is moved from. "URL:Quelmo" has 10 units, so (10 + 1) * 2 = 22 bytes;
    // empty data still counts 2.
    const auto size = static_cast<std::uint32_t>((data.size() + 1) * sizeof(char16_t));
    return RegistryValue{std::move(subKey), std::move(name), std::move(data), size};
}
} // namespace

std::vector<RegistryValue> linkSchemeValues(std::u16string_view programPath) {
    if (programPath.empty() || programPath.size() >= kPathLimit) return {};
    const std::u16string key = u"Software\\Classes\\corvante";
    return {
        value(key, u"", u"URL:Quelmo"),
        value(key, u"URL Protocol", u""),
        value(key + u"\\shell\\open\\command", u"", linkCommandText(programPath)),
    };
}

std::string wideToUtf8(const char16_t *text) {
    if (!text) return {};
    std::size_t n = 0;
    while (n < kArgumentUnitLimit && text[n] != 0) ++n;
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high half in the last counted unit also ends here, even when the limit and not a
            // zero cut the text.
            if (i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return {};
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            // Valid pairs consume their low half above, so one met here has no partner.
            return {};
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// At 144 dpi the scale is 1.5, so 60, 40, 1100, 760 becomes 90, 60, 1650, 1140.
Geometry scaleForDpi(const Geometry &logical, unsigned dpi) {
    const double scale = dpi / 96.0;
    // Conversion to int truncates toward zero.
    return Geometry{static_cast<int>(logical.x * scale), static_cast<int>(logical.y * scale),
                    static_cast<int>(logical.width * scale), static_cast<int>(logical.height * scale)};
}

void FirstFrameShow::windowCreated() {
    state_ = State::Hidden;
}

bool FirstFrameShow::frameDrawn() {
    // A frame before windowCreated leaves the state alone, so it does not use up the one show.
    if (state_ != State::Hidden) return false;
    state_ = State::Shown;
    return true;
}

void FirstFrameShow::windowDestroyed() {
    state_ = State::NoWindow;
}

std::vector<std::string> registerFacilities(const std::function<RegisterFacility(std::string_view)> &lookup,
                                            const LogLine &log) {
    // Holds successes only: names without a function are skipped silently, failed ones are logged.
    std::vector<std::string> done;
    for (const std::string_view name : kFacilityOrder) {
        const RegisterFacility fn = lookup ? lookup(name) : RegisterFacility{};
        if (!fn) continue;
        std::optional<std::string> failed;
        try {
            failed = fn();
        } catch (const std::exception &e) {
            // A throw becomes a reason like a returned one, so both take the same path below.
            failed = e.what();
        } catch (...) {
            failed = std::string("it could not be made");
        }
        if (failed) {
            if (log) log("quelmo: facility \"" + std::string(name) + "\" was not registered: " + *failed);
            continue;
        }
        done.emplace_back(name);
    }
    return done;
}

} // namespace quel::host
