#pragma once
// The emoji and symbols the interface draws, laid out and drawn once after the
// first frame: the first use of one makes the font system look for a fallback font
// and load it (the colour emoji font's bitmaps are scaled per size), which the
// frame that first shows one would otherwise pay.
#include <QString>

class QQuickWindow;

namespace quel {

// The emoji and symbols of the chat pages, menus and call lines.
QString interfaceSymbols();

// One step of the warm-up: lays out and draws `grapheme` in the application font
// at `pixelSize`, as a Text item would.
void warmSymbol(const QString &grapheme, int pixelSize);

// Every step at once, in the order warmFallbackFonts takes them.
void warmSymbolsNow();

// After `window`'s first frame, takes the warm-up's steps one per turn of the
// event loop.
void warmFallbackFonts(QQuickWindow *window);

} // namespace quel
