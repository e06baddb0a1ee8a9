/*
 * Decides whether a text is exactly one emoji. Cheap length limits come first, then the text is
 * split into code points and the first one picks the route: keycap, flag pair or general sequence.
 * The general route checks each further code point against the range table and a few joining
 * characters, then lets Qt's grapheme rules confirm that everything forms a single cluster. There
 * is no shared mutable state.
 */
#include "core/emoji.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace quel {

namespace {

// Both ends are inclusive, so a single code point has first == last.
struct Range {
    char32_t first, last;
};

// Extended_Pictographic or Emoji_Presentation (Unicode 15.0, from ICU 72).
constexpr Range kEmoji[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x231A, 0x231B},   {0x2328, 0x2328},
    {0x2388, 0x2388},   {0x23CF, 0x23CF},   {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},
    {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},   {0x2714, 0x2714},
    {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},   {0x2728, 0x2728},   {0x2733, 0x2734},
    {0x2744, 0x2744},   {0x2747, 0x2747},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},
    {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1FF}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F53D}, {0x1F546, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F}, {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F},
    {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

// Binary search, so kEmoji must stay sorted and its ranges must not overlap. The candidate is the
// last range starting at or before c: for 0x2195 the search stops at 0x21A9, and the range before
// it, 0x2194 to 0x2199, contains c.
bool pictographic(char32_t c) {
    const auto it = std::upper_bound(std::begin(kEmoji), std::end(kEmoji), c,
                                     [](char32_t v, const Range &r) { return v < r.first; });
    // When c lies below the first range there is no previous entry to step back to.
    return it != std::begin(kEmoji) && c <= std::prev(it)->last;
}

bool regionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool keycapBase(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'#' || c == U'*'; }
bool variationSelector(char32_t c) { return c == 0xFE0E || c == 0xFE0F; }

// Longer than any emoji sequence there is (a tagged flag takes 14 units).
constexpr qsizetype kMaxUnits = 32;

} // namespace

bool isOneEmoji(QStringView text) {
    // The limit counts UTF-16 units, not code points. Rejecting empty text here also makes
    // points.first() valid below.
    if (text.isEmpty() || text.size() > kMaxUnits) return false;
    const QList<uint> points = text.toUcs4();
    // Lone surrogates come out as themselves and are no emoji.
    const char32_t first = points.first();
    // Must precede the pictographic test: digits, # and * are not in kEmoji and would be refused
    // there. A bare "5" has one point and fails.
    if (keycapBase(first)) {
        // 1️⃣: the base, an optional emoji selector, the keycap.
        const qsizetype n = points.size();
        return (n == 2 && points[1] == 0x20E3) || (n == 3 && points[1] == 0xFE0F && points[2] == 0x20E3);
    }
    if (!pictographic(first)) return false;
    // Regional indicators lie inside the table's 0x1F1AD to 0x1F1FF range, so they pass the test
    // above and need their own rule: exactly two of them.
    if (regionalIndicator(first))
        return points.size() == 2 && regionalIndicator(points[1]);
    for (qsizetype i = 1; i < points.size(); ++i) {
        const char32_t c = points[i];
        const bool part = pictographic(c) || variationSelector(c) || c == 0x200D || c == 0x20E3 ||
                          (c >= 0xE0020 && c <= 0xE007F);
        // The indicator check is needed because pictographic(c) accepts them too.
        if (!part || regionalIndicator(c)) return false;
    }
    // And all of it one cluster: "👍👍" is two.
    const QString copy = text.toString();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, copy);
    // The finder starts at 0, so the first boundary equals the size only for one cluster: a thumb
    // with a skin tone gives 4 of 4 units, two thumbs give 2 of 4.
    return clusters.toNextBoundary() == copy.size();
}

} // namespace quel
