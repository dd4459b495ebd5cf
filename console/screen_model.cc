/*
 * Applies BIOS-style writes, teletype output and scrolls to a grid of cells with one cursor. The
 * teletype paths store a character, advance the cursor and call LineFeed at the right edge, which
 * scrolls the whole screen once the cursor is on the last row. A wide character lives in two
 * cells, so writes at the cursor call Unpair, and scrolls of part of a row call SplitEdges, before
 * they change cells. DumpScreen reads the result back through CellText.
 */
#include "console/screen_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/code_page.h"
#include "console/control_bytes.h"
#include "console/unicode.h"

namespace fich {

ScreenModel::ScreenModel() = default;

void ScreenModel::SetCursor(int row, int col) {
  row_ = std::clamp(row, 0, kHiddenRow);
  col_ = std::clamp(col, 0, kScreenCols - 1);
  ++version_;
}

void ScreenModel::Scroll(ScreenRect rect, int lines, uint8_t attr, bool up) {
  int left = std::min<int>(rect.left, kScreenCols - 1);
  int right = std::min<int>(rect.right, kScreenCols - 1);
  int top = std::min<int>(rect.top, kScreenRows - 1);
  int bottom = std::min<int>(rect.bottom, kScreenRows - 1);
  if (left > right || top > bottom) return;
  int height = bottom - top + 1;
  // A count of 0, below 0 or at least the height becomes the height, so kept is 0 and the code
  // below just blanks. For rows 5-9 and 2 lines, height is 5 and kept is 3: scrolling up copies
  // rows 7-9 to 5-7 and blanks rows 8 and 9.
  if (lines <= 0 || lines >= height) lines = height;
  int kept = height - lines;  // the rows whose content moves
  int width = right - left + 1;
  // Must run before the copy: afterwards a half at the edge would already have moved away from its
  // partner.
  if (width < kScreenCols) SplitEdges(top, bottom, left, right);
  if (width == kScreenCols) {
    // Whole rows lie next to each other: one move for all of them.
    int to = up ? top : top + lines;
    int from = up ? top + lines : top;
    std::memmove(cells_ + to, cells_ + from, sizeof cells_[0] * kept);
  } else {
    for (int i = 0; i < kept; ++i) {
      // Walk away from the side the content moves towards.
      int row = up ? top + i : bottom - i;
      int from = up ? row + lines : row - lines;
      std::copy_n(&cells_[from][left], width, &cells_[row][left]);
    }
  }
  int firstBlank = up ? top + kept : top;
  Cell blank;
  blank.attr = attr;
  for (int row = firstBlank; row < firstBlank + lines; ++row) {
    std::fill_n(&cells_[row][left], width, blank);
  }
  ++version_;
}

void ScreenModel::SplitEdges(int top, int bottom, int left, int right) {
  for (int row = top; row <= bottom; ++row) {
    for (int col : {left, right}) {
      const CellForm form = cells_[row][col].form;
      // A character is cut in two cases: its right half is on the left edge, with the partner at
      // left - 1, or its left half is on the right edge, with the partner at right + 1.
      const bool cut = (col == left && form == CellForm::kWideRight) ||
                       (col == right && form == CellForm::kWideLeft);
      if (!cut) continue;
      // Unpair reads this cell's form to find the partner outside the rectangle, so it has to come
      // before the cell itself is blanked.
      Unpair(row, col);
      cells_[row][col] = Cell{' ', cells_[row][col].attr};
    }
  }
}

void ScreenModel::Unpair(int row, int col) {
  Cell& c = cells_[row][col];
  if (c.form == CellForm::kWideLeft && col + 1 < kScreenCols) {
    Cell& right = cells_[row][col + 1];
    // The neighbour's form is checked because PutCell can leave a half without its partner, and an
    // unrelated cell must keep its content.
    if (right.form == CellForm::kWideRight) right = Cell{' ', right.attr};
  } else if (c.form == CellForm::kWideRight && col > 0) {
    Cell& left = cells_[row][col - 1];
    if (left.form == CellForm::kWideLeft) left = Cell{' ', left.attr};
  }
}

void ScreenModel::ScrollUp(ScreenRect rect, int lines, uint8_t attr) {
  Scroll(rect, lines, attr, true);
}

void ScreenModel::ScrollDown(ScreenRect rect, int lines, uint8_t attr) {
  Scroll(rect, lines, attr, false);
}

std::string CellText(const Cell& cell) {
  std::string text;
  switch (cell.form) {
    case CellForm::kGlyph:
      text = Cp437Utf8(cell.ch);
      break;
    case CellForm::kCharacter:
    case CellForm::kWideLeft:
      for (int i = 0; i < kCellScalars && cell.text[i] != 0; ++i) AppendUtf8(cell.text[i], &text);
      break;
    case CellForm::kWideRight:
      break;
  }
  return text;
}

uint16_t ScreenModel::ReadCell() const {
  if (row_ >= kScreenRows) return 0;
  const Cell& c = cells_[row_][col_];
  return static_cast<uint16_t>(c.attr << 8 | c.ch);
}

void ScreenModel::WriteCells(int count, uint8_t ch, uint8_t attr) {
  // Counting cells from the top left makes the wrap follow by itself: row 4, column 78 is 398, so
  // three cells fill 398, 399 and 400, the last being row 5, column 0. Row 25 starts at 2000, the
  // loop's limit, so a hidden cursor writes nothing.
  int pos = row_ * kScreenCols + col_;
  for (int i = 0; i < count && pos < kScreenRows * kScreenCols; ++i, ++pos) {
    Unpair(pos / kScreenCols, pos % kScreenCols);
    cells_[pos / kScreenCols][pos % kScreenCols] = Cell{ch, attr};
  }
  ++version_;
}

void ScreenModel::WriteChars(int count, uint8_t ch) {
  int pos = row_ * kScreenCols + col_;
  for (int i = 0; i < count && pos < kScreenRows * kScreenCols; ++i, ++pos) {
    Unpair(pos / kScreenCols, pos % kScreenCols);
    Cell& c = cells_[pos / kScreenCols][pos % kScreenCols];
    c = Cell{ch, c.attr};
  }
  ++version_;
}

int ScreenModel::WriteCharacter(std::string_view character, uint8_t attr) {
  if (row_ >= kScreenRows || character.empty() || !IsValidUtf8(character)) return 0;
  const int width = std::max(1, CharacterWidth(character));
  if (width > 1 && col_ + 1 >= kScreenCols) return 0;
  Cell cell{' ', attr, width > 1 ? CellForm::kWideLeft : CellForm::kCharacter};
  int count = 0;
  for (size_t at = 0; at < character.size() && count < kCellScalars;) {
    const Utf8Scalar one = DecodeUtf8(character.substr(at));
    cell.text[count++] = one.scalar;
    at += one.length;
  }
  // A lone scalar is looked up; a base with marks gets '?' even if the base has a byte of its own.
  const int byte = count == 1 ? Cp437ByteOf(cell.text[0]) : -1;
  cell.ch = static_cast<uint8_t>(byte >= 0 ? byte : '?');
  Unpair(row_, col_);
  cells_[row_][col_] = cell;
  if (width > 1) {
    // Handles an old wide character that starts at col_ + 1: its right half at col_ + 2 would
    // otherwise stay behind alone.
    Unpair(row_, col_ + 1);
    cells_[row_][col_ + 1] = Cell{' ', attr, CellForm::kWideRight};
  }
  ++version_;
  return width;
}

void ScreenModel::PutCharacter(std::string_view character) {
  if (character.empty() || !IsValidUtf8(character)) {
    for (char c : character) PutChar(static_cast<uint8_t>(c));
    return;
  }
  // A cursor parked below the screen writes nowhere.
  if (row_ >= kScreenRows) return;
  // Column 79 keeps its old content. The attribute passed below is read at the new position, after
  // any scroll.
  if (std::max(1, CharacterWidth(character)) > 1 && col_ == kScreenCols - 1) {
    col_ = 0;
    LineFeed();
  }
  const int taken = WriteCharacter(character, cells_[row_][col_].attr);
  col_ += taken;
  if (col_ >= kScreenCols) {
    col_ = 0;
    LineFeed();
  }
}

void ScreenModel::PutCell(int row, int col, const Cell& cell) {
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  // Unpair is not called here: restoring a right half over an old right half would blank the left
  // half just put back.
  cells_[row][col] = cell;
  ++version_;
}

void ScreenModel::LineFeed() {
  // A cursor parked below the screen stays there and scrolls nothing.
  if (row_ >= kScreenRows) return;
  if (row_ < kScreenRows - 1) {
    ++row_;
    return;
  }
  // The BIOS teletype fills the new bottom row with the attribute found at
  // the cursor.
  ScrollUp(ScreenRect{0, 0, kScreenCols - 1, kScreenRows - 1}, 1, cells_[row_][col_].attr);
}

void ScreenModel::PutChar(uint8_t ch) {
  ch &= 0x7F;
  ++version_;
  switch (ch) {
    case kBell:
      ++bells_;
      return;
    case kBackspace:
      if (col_ > 0) --col_;
      return;
    case kLineFeed:
      LineFeed();
      return;
    case kCarriageReturn:
      col_ = 0;
      return;
    default:
      break;
  }
  // A cursor parked below the screen writes nowhere.
  if (row_ >= kScreenRows) return;
  Unpair(row_, col_);
  cells_[row_][col_] = Cell{ch, cells_[row_][col_].attr};
  if (++col_ == kScreenCols) {
    // col_ is 0 before LineFeed runs, so a scroll on the last row takes its fill attribute from
    // column 0 of that row, not from the cell just written.
    col_ = 0;
    LineFeed();
  }
}

std::string DumpScreen(const ScreenModel& screen) {
  std::string out;
  out.reserve(kScreenRows * (kScreenCols * 3 + 1) * 2);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) out += CellText(screen.cell(r, c));
    out += '\n';
  }
  out += "--\n";
  static const char kHex[] = "0123456789abcdef";
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      uint8_t a = screen.cell(r, c).attr;
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  char line[32];
  std::snprintf(line, sizeof line, "cursor %d %d\n", screen.cursorRow(), screen.cursorCol());
  out += line;
  return out;
}

}  // namespace fich
