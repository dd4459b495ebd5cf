// UTF-8 text on the screen, one whole character (a base with its marks)
// at a time: what each character shows as and how many cells it takes.
// Code page 437 text keeps going through the byte calls of the console.
#pragma once

#include <cstdint>
#include <string_view>

namespace fich {

struct Session;

// The cells `character` takes as ShowCharacter shows it: one character of
// UTF-8 text as NextCharacterBoundary cuts it (or one byte that is no
// UTF-8). A wide character takes 2, every other one 1 (a mark without a
// base too).
int ShownCells(std::string_view character);

// Shows `character` at the cursor in `attr`; the cursor does not move.
// Printable characters are written as they are; the control characters
// 1-31 and 127 as their code page 437 glyphs; the C1 controls, a byte that
// is no UTF-8 and a sequence cut short as U+FFFD. Returns the cells
// taken: ShownCells, or 0 when a wide character does not fit the row
// (nothing is written then).
int ShowCharacter(Session& s, std::string_view character, uint8_t attr);

// Writes the UTF-8 text `utf8` from the cursor on in the attribute of the
// cell under the cursor, whole characters while they fit `maxCells` and
// the row; the cursor ends behind them. Returns the cells written.
int ShowText(Session& s, std::string_view utf8, int maxCells);

// The length of the start of `utf8` that ShowText shows in `maxCells`.
size_t FittingBytes(std::string_view utf8, int maxCells);

// Whether `ch`, typed as a character key, is a control character (C0, DEL
// or C1) or a line or paragraph separator, which no field takes.
bool IsControlCharacter(char32_t ch);

}  // namespace fich
