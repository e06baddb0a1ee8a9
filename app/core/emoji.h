#pragma once
// What counts as one emoji: a reaction from a peer is shown only when it is one.
#include <QStringView>

namespace quel {

// Whether `text` is exactly one emoji: one grapheme cluster that starts with a
// pictographic or emoji-presentation character (or is a flag of two regional
// indicators, or a keycap) and holds nothing but emoji characters, variation
// selectors, skin-tone modifiers, joiners and tag characters. Marks piled on an
// emoji, letters and longer texts are not one.
bool isOneEmoji(QStringView text);

} // namespace quel
