/*
 * Draws and blanks parts of a text screen through ScrollUp, SetCursor, WriteChars and WriteCells,
 * with positions taken from the window table in the session. InitWindowTable and ChooseAttributes
 * come first, since the clearing calls read the rectangles and normalAttr they set. Rectangle
 * bounds are inclusive, and a frame lies one cell outside its window's rectangle.
 */
#include "console/screen_primitives.h"

#include "console/console.h"
#include "session.h"

namespace fich {
namespace {

void ClearRows(Session& s, int top, int bottom) {
  ScrollUp(s, ScreenRect{0, static_cast<uint8_t>(top), 79, static_cast<uint8_t>(bottom)}, 0,
           s.normalAttr);
}

}  // namespace

void ChooseAttributes(Session& s) {
  s.normalAttr = 0x02;
  s.highlightAttr = (GetEquipment(s) & 0x10) ? 0x70 : 0x20;
}

void InitWindowTable(Session& s) {
  WindowTable& t = s.windows;
  for (int w = 0; w < kWindowEntries; ++w) {
    t.windowRect[w] = ScreenRect{1, 4, 78, 20};
    t.windowWidth[w] = 78;
    t.windowHeight[w] = 17;
    t.windowLine[w] = 0;
  }
  t.windowCount = 1;
}

void ClearWorkArea(Session& s) {
  ClearRows(s, 0, 23);
  SetCursor(s, 0, 0);
}

void ClearMenuRows(Session& s) { ClearRows(s, 1, 2); }

void ClearBottomRows(Session& s) { ClearRows(s, 22, 24); }

void ClearLine(Session& s, int w, int n) {
  const ScreenRect& rect = s.windows.windowRect[w];
  // For a window this default is the distance from its left to its right column, so from a cursor
  // further right the sum passes the edge and is lowered below.
  if (n == 0) n = w == 0 ? 79 : rect.right - rect.left;
  int row, col;
  GetCursor(s, &row, &col);
  int limit = w == 0 ? 79 : rect.right;
  // `end` is the last cell cleared, so n = 3 at column 10 clears the four cells 10-13.
  int end = col + n > limit ? limit : col + n;
  // A parked cursor has no row to clear, and a cursor right of the window would give a rectangle
  // with its right edge before its left.
  if (row < kScreenRows && end >= col) {
    ScrollUp(s,
             ScreenRect{static_cast<uint8_t>(col), static_cast<uint8_t>(row),
                        static_cast<uint8_t>(end), static_cast<uint8_t>(row)},
             0, s.normalAttr);
  }
  SetCursor(s, row, col);
}

void ClearWindow(Session& s, int w) {
  ScrollUp(s, s.windows.windowRect[w], 0, s.normalAttr);
  s.windows.windowLine[w] = 0;
}

void SetWindowCursor(Session& s, int w, int row, int col) {
  const ScreenRect& rect = s.windows.windowRect[w];
  SetCursor(s, rect.top + row, rect.left + col);
}

void DrawWindowFrame(Session& s, int style, int w) {
  int mark = -1;
  if (style > 2) {
    // The mark counts from the window's left column: style 41 gives 39, which is screen column 40
    // when left is 1.
    int m = style - 2;
    if (m >= 1 && m <= 76) mark = m;
    style = 2;
  }
  if (w > s.windows.windowCount) return;
  const bool single = style == 1;
  const uint8_t horizontal = single ? 0xC4 : 0xCD;
  const uint8_t vertical = single ? 0xB3 : 0xBA;
  const ScreenRect& r = s.windows.windowRect[w];
  const int width = s.windows.windowWidth[w];
  auto border = [&](int row, uint8_t leftCorner, uint8_t rightCorner) {
    SetCursor(s, row, r.left - 1);
    WriteChars(s, 1, leftCorner);
    SetCursor(s, row, r.left);
    WriteChars(s, width, horizontal);
    // The mark replaces one cell of the line just drawn, so it must come after it.
    if (mark >= 0) {
      SetCursor(s, row, r.left + mark);
      WriteChars(s, 1, 0xAE);
    }
    SetCursor(s, row, r.right + 1);
    WriteChars(s, 1, rightCorner);
  };
  border(r.top - 1, single ? 0xDA : 0xC9, single ? 0xBF : 0xBB);
  for (int row = r.top; row <= r.bottom; ++row) {
    SetCursor(s, row, r.left - 1);
    WriteChars(s, 1, vertical);
    SetCursor(s, row, r.right + 1);
    WriteChars(s, 1, vertical);
  }
  border(r.bottom + 1, single ? 0xC0 : 0xC8, single ? 0xD9 : 0xBC);
  s.windows.windowLine[w] = 0;
}

void ResetWindows(Session& s) {
  WindowTable& t = s.windows;
  t.windowRect[1] = ScreenRect{1, 4, 78, 20};
  t.windowWidth[1] = 78;
  t.windowHeight[1] = 17;
  // Must precede the drawing, which skips a window above windowCount.
  t.windowCount = 1;
  DrawWindowFrame(s, 1, 1);
}

void CursorToStatusRow(Session& s) { SetCursor(s, 22, 0); }

void HideCursor(Session& s) { SetCursor(s, kHiddenRow, 0); }

void ShowWait(Session& s, int row, int col) {
  SetCursor(s, row, col);
  WriteCells(s, kWaitMarkerLength, ' ', s.highlightAttr | kBlinkAttr);
  // WriteCells leaves the cursor in place, so the text lands on the cells just given the blinking
  // attribute.
  PrintText(s, "%s", kWaitMarker);
  HideCursor(s);
  s.waitMarker = WaitMarker{row, col};
}

}  // namespace fich
