#include "console/screen_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/code_page.h"
#include "console/control_bytes.h"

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
  if (lines <= 0 || lines >= height) lines = height;
  int kept = height - lines;  // the rows whose content moves
  int width = right - left + 1;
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
  for (int row = firstBlank; row < firstBlank + lines; ++row) {
    std::fill_n(&cells_[row][left], width, Cell{' ', attr});
  }
  ++version_;
}

void ScreenModel::ScrollUp(ScreenRect rect, int lines, uint8_t attr) {
  Scroll(rect, lines, attr, true);
}

void ScreenModel::ScrollDown(ScreenRect rect, int lines, uint8_t attr) {
  Scroll(rect, lines, attr, false);
}

uint16_t ScreenModel::ReadCell() const {
  if (row_ >= kScreenRows) return 0;
  const Cell& c = cells_[row_][col_];
  return static_cast<uint16_t>(c.attr << 8 | c.ch);
}

void ScreenModel::WriteCells(int count, uint8_t ch, uint8_t attr) {
  int pos = row_ * kScreenCols + col_;
  for (int i = 0; i < count && pos < kScreenRows * kScreenCols; ++i, ++pos) {
    cells_[pos / kScreenCols][pos % kScreenCols] = Cell{ch, attr};
  }
  ++version_;
}

void ScreenModel::WriteChars(int count, uint8_t ch) {
  int pos = row_ * kScreenCols + col_;
  for (int i = 0; i < count && pos < kScreenRows * kScreenCols; ++i, ++pos) {
    cells_[pos / kScreenCols][pos % kScreenCols].ch = ch;
  }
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
  cells_[row_][col_].ch = ch;
  if (++col_ == kScreenCols) {
    col_ = 0;
    LineFeed();
  }
}

std::string DumpScreen(const ScreenModel& screen) {
  std::string out;
  out.reserve(kScreenRows * (kScreenCols * 3 + 1) * 2);
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) out += Cp437Utf8(screen.cell(r, c).ch);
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
