// The 25x80 text screen as the PC BIOS keeps it: a code page 437 byte and
// an attribute byte per cell, and one cursor whose row may be 25 (below the
// screen, invisible). The model holds the semantics; a Display renders it.
#pragma once

#include <cstdint>
#include <string>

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

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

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

  Cell cells_[kScreenRows][kScreenCols];
  int row_ = 0;
  int col_ = 0;
  uint64_t bells_ = 0;
  uint64_t version_ = 0;
};

// The screen as text: 25 rows of glyphs in UTF-8, "--", 25 rows of
// attribute bytes as lowercase hex, and "cursor ROW COL"; each line ends
// with a newline.
std::string DumpScreen(const ScreenModel& screen);

}  // namespace fich
