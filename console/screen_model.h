// The 25x80 text screen as the PC BIOS keeps it: a code page 437 byte and
// an attribute byte per cell, and one cursor whose row may be 25 (below the
// screen, invisible). A cell may hold a Unicode character instead of its
// byte's glyph, and a wide character takes two cells. The model holds the
// semantics; a Display renders it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fich {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
// The cursor row that lies below the screen.
constexpr int kHiddenRow = 25;

// A rectangle of cells, all bounds inclusive, in the PC's byte order.
struct ScreenRect {
  uint8_t left = 0;
  uint8_t top = 0;
  uint8_t right = 0;
  uint8_t bottom = 0;
};

// What a cell shows.
enum class CellForm : uint8_t {
  kGlyph = 0,  // the code page 437 glyph of its byte
  kCharacter,  // the Unicode character in `text`, one cell wide
  kWideLeft,   // the Unicode character in `text`, two cells wide: this and
               // the kWideRight cell to its right
  kWideRight,  // the right half of the wide character to its left
};

// The scalars a cell keeps of one character: its base and the combining
// marks (or joined scalars) that stay with it; any beyond are not shown.
constexpr int kCellScalars = 8;

struct Cell {
  // Its byte: the BIOS character, the code page 437 byte of a Unicode
  // character that has one, '?' for one without, ' ' for a right half.
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  CellForm form = CellForm::kGlyph;
  char32_t text[kCellScalars] = {};  // kCharacter, kWideLeft: 0-ended unless full
};

// A cell's character as UTF-8: its byte's glyph, its Unicode character, or
// nothing for a wide character's right half.
std::string CellText(const Cell& cell);

class ScreenModel {
 public:
  ScreenModel();

  // Moves the cursor. Rows above 25 and columns above 79 are kept inside
  // the model (row 25, column 79), so no later write leaves the screen.
  void SetCursor(int row, int col);
  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }

  // Moves the rectangle's content up (or down) by `lines` rows and fills
  // the vacated rows with blanks in `attr`; 0 lines blanks it whole.
  void ScrollUp(ScreenRect rect, int lines, uint8_t attr);
  void ScrollDown(ScreenRect rect, int lines, uint8_t attr);

  // The cell under the cursor: attribute high, character low.
  uint16_t ReadCell() const;

  // Writes `count` copies rightward from the cursor, continuing on the next
  // row past column 79; the cursor stays. WriteChars keeps the attributes.
  void WriteCells(int count, uint8_t ch, uint8_t attr);
  void WriteChars(int count, uint8_t ch);

  // Writes one character (UTF-8: a base and its combining marks, as
  // NextCharacterBoundary delimits it) at the cursor in `attr`, taking its
  // display width in cells (a width 0 character takes one); the cursor
  // stays. Returns the cells taken: 0, writing nothing, when the character
  // is not valid UTF-8, the cursor lies below the screen, or a wide
  // character would not fit in the cursor's row.
  int WriteCharacter(std::string_view character, uint8_t attr);
  // Teletype output of one UTF-8 character (a base and its marks) as
  // WriteCharacter writes it, keeping the cell's attribute; the cursor
  // advances by its width, wrapping and scrolling as PutChar does (a wide
  // one at the last column goes to the next row). Bytes that are no valid
  // UTF-8 go to PutChar one by one.
  void PutCharacter(std::string_view character);
  // Puts a cell back as it was read with cell(); a wide character's halves
  // are put back one at a time, each with its own call.
  void PutCell(int row, int col, const Cell& cell);

  // Teletype output of one byte (masked to 7 bits): CR, LF, backspace and
  // bell act; other bytes are written keeping the cell's attribute and the
  // cursor advances, wrapping and scrolling the whole screen as needed. A
  // cursor on row 25 writes and scrolls nothing.
  void PutChar(uint8_t ch);

  const Cell& cell(int row, int col) const { return cells_[row][col]; }
  // Counts the bells sounded, so a display can ring each one.
  uint64_t bellCount() const { return bells_; }
  // Rises on every change, so a display can skip unchanged frames.
  uint64_t version() const { return version_; }

 private:
  void Scroll(ScreenRect rect, int lines, uint8_t attr, bool up);
  void LineFeed();
  // Before cell (row, col) is written alone: the other half of a wide
  // character it is part of becomes a blank.
  void Unpair(int row, int col);
  // Before a scroll of columns left..right: a wide character cut by their
  // edges becomes two blanks, so no half moves without the other.
  void SplitEdges(int top, int bottom, int left, int right);

  Cell cells_[kScreenRows][kScreenCols];
  int row_ = 0;
  int col_ = 0;
  uint64_t bells_ = 0;
  uint64_t version_ = 0;
};

// The screen as text: 25 rows of glyphs in UTF-8 (CellText of each cell,
// so a row holding a wide character has fewer characters than cells),
// "--", 25 rows of attribute bytes as lowercase hex, and "cursor ROW COL";
// each line ends with a newline.
std::string DumpScreen(const ScreenModel& screen);

}  // namespace fich
