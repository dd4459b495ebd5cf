/*
 * Runs ShowsBottomRow on a fresh ScreenModel for each table entry, after a small drawing step has
 * put text, blanks, attributes or the cursor on or near row 24. Failures carry the entry's name
 * through SCOPED_TRACE.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/screen_model.h"

namespace fich {
namespace {

// On a terminal of 24 rows, row 24 takes the place of row 23 exactly while
// something on it can be seen, or the cursor stands on it.
TEST(ShowsBottomRow, WhileRow24HoldsSomethingToSee) {
  struct Case {
    const char* name;
    std::function<void(ScreenModel&)> draw;
    bool shown;
  };
  const ScreenRect bottom{0, 24, 79, 24};
  const Case cases[] = {
      {"fresh screen", [](ScreenModel&) {}, false},
      {"cleared in the normal attribute", [&](ScreenModel& m) { m.ScrollUp(bottom, 0, 0x02); },
       false},
      {"NUL and 255 glyphs",
       [](ScreenModel& m) {
         // Two runs of 40 cells fill all 80 columns, one with glyph 0 and one with 255. The cursor
         // then leaves row 24, as its presence alone would give true.
         m.SetCursor(24, 0);
         m.WriteCells(40, 0, 0x07);
         m.SetCursor(24, 40);
         m.WriteCells(40, 0xFF, 0x0F);
         m.SetCursor(0, 0);
       },
       false},
      {"a letter in the last cell",
       [](ScreenModel& m) {
         m.SetCursor(24, 79);
         m.WriteCells(1, 'x', 0x02);
         // Row 25 lies below the screen's last row, so only the letter can make the result true.
         m.SetCursor(25, 0);
       },
       true},
      {"a highlighted blank",
       [](ScreenModel& m) {
         m.SetCursor(24, 10);
         // Attribute 0x70 has background 7, which makes even a space visible.
         m.WriteCells(1, ' ', 0x70);
         m.SetCursor(25, 0);
       },
       true},
      {"a frame glyph",
       [](ScreenModel& m) {
         m.SetCursor(24, 0);
         m.WriteCells(1, 0xC4, 0x02);
         m.SetCursor(0, 0);
       },
       true},
      {"text on row 23 only",
       [](ScreenModel& m) {
         m.SetCursor(23, 0);
         m.WriteCells(80, 'x', 0x02);
       },
       false},
      {"the cursor on a blank row 24", [](ScreenModel& m) { m.SetCursor(24, 5); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    c.draw(screen);
    EXPECT_EQ(ShowsBottomRow(screen), c.shown);
  }
}

}  // namespace
}  // namespace fich
