// The menu engine: a one-line menu shown with its highlighted item and help
// row, chosen with the keys or answered from the start-up script.
#pragma once

#include <cstdint>

#include "console/menu_line.h"

namespace fich {

struct Session;

// Shows `line` at (row, col) with item `index` highlighted and its help text
// on row + 1, and returns the chosen item's letter or 27 for Esc. While the
// start-up script is active it returns the script's next byte unchanged.
int SelectMenu(Session& s, const MenuLine& line, int index, int row, int col,
               const char* const* helpTexts);
// Draws the label of item `index` (at most 15 characters) with `attr`.
void HighlightItem(Session& s, const MenuLine& line, int index, uint8_t attr, int row, int col);
// Writes a menu line or help text (from its 11th byte) at the cursor, a
// byte above 127 as its code page 437 glyph.
void PrintMenuText(Session& s, const char* text);

}  // namespace fich
