/*
 * Converts between code page 437 bytes and Unicode through one 256-entry glyph table, indexed by
 * byte value. The code point is decoded from the glyph's UTF-8, and the reverse table is filled
 * from those code points on first need, so a changed glyph carries through to both directions.
 */
#include "console/code_page.h"

#include <array>

namespace fich {
namespace {

// One UTF-8 glyph per byte value, in byte order.
const char* const kGlyphs[256] = {
    " ", "☺", "☻",  "♥",      "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼", "►",  "◄",
    "↕", "‼", "¶",  "§",      "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",
    "$", "%", "&",  "'",      "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4",  "5",
    "6", "7", "8",  "9",      ":", ";", "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F",  "G",
    "H", "I", "J",  "K",      "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",  "Y",
    "Z", "[", "\\", "]",      "^", "_", "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j",  "k",
    "l", "m", "n",  "o",      "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}",
    "~", "⌂", "Ç",  "ü",      "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä",  "Å",
    "É", "æ", "Æ",  "ô",      "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á",  "í",
    "ó", "ú", "ñ",  "Ñ",      "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒", "▓",  "│",
    "┤", "╡", "╢",  "╖",      "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬", "├", "─",  "┼",
    "╞", "╟", "╚",  "╔",      "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓",  "╫",
    "╪", "┘", "┌",  "█",      "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ",
    "Ω", "δ", "∞",  "φ",      "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·",  "√",
    "ⁿ", "²", "■",  "\u00a0",
};

}  // namespace

const char* Cp437Utf8(uint8_t byte) { return kGlyphs[byte]; }

char32_t Cp437CodePoint(uint8_t byte) {
  // Decodes by the lead byte, for one to three bytes; no glyph needs four. Byte 0x82, é, is C3 A9:
  // 3 << 6 | 0x29 gives U+00E9.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(kGlyphs[byte]);
  if (p[0] < 0x80) return p[0];
  if ((p[0] & 0xE0) == 0xC0) return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
}

int Cp437ByteOf(char32_t cp) {
  // Control codes and 127 return unchanged here, so bytes 1-31 are reached both by their own
  // number and by their glyph's code point.
  if (cp < 0x80) return static_cast<int>(cp);
  // Every glyph beyond ASCII lies below U+2667: one table, built once.
  static const std::array<int16_t, 0x2670> kBytes = [] {
    // Indexed by code point without a bounds check while filling: the highest glyph, ♫ at U+266B,
    // must stay below the size.
    std::array<int16_t, 0x2670> bytes;
    bytes.fill(-1);
    // Byte 0 is left out, since its blank is U+0020, which the ASCII test answers with 32.
    for (int b : {127, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                  16,  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}) {
      bytes[Cp437CodePoint(static_cast<uint8_t>(b))] = static_cast<int16_t>(b);
    }
    // Runs second and downwards because the last write wins: 128-255 would override a graphic
    // glyph, and the lower byte a higher one.
    for (int b = 0xFF; b >= 0x80; --b)
      bytes[Cp437CodePoint(static_cast<uint8_t>(b))] = static_cast<int16_t>(b);
    return bytes;
  }();
  return cp < kBytes.size() ? kBytes[cp] : -1;
}

}  // namespace fich
