/*
 * Checks the screen primitives by filling a test session's screen with a known character and
 * attribute, calling one primitive, and comparing the cells and the cursor with what is expected.
 * Most checks scan the whole screen, so a cell changed outside the intended area fails as surely
 * as one missed inside it. Tables of cases drive the line, region, frame mark and attribute tests.
 * The attribute tests build their own session, because the equipment word has to be set before the
 * attributes are chosen.
 */
#include "console/screen_primitives.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "session.h"
#include "testing/test_session.h"

namespace fich {
namespace {

// A session whose screen is full of 'x' in attribute 0x07, so every cell a
// primitive touches shows.
class PrimitivesTest : public ::testing::Test {
 protected:
  // The window table and the attributes are set before any test body runs, so a test changes just
  // the entries it needs. The fill differs from a cleared cell in both character and attribute.
  PrimitivesTest() {
    InitWindowTable(session_);
    ChooseAttributes(session_);
    for (int r = 0; r < kScreenRows; ++r) {
      SetCursor(session_, r, 0);
      WriteCells(session_, kScreenCols, 'x', 0x07);
    }
    SetCursor(session_, 0, 0);
  }

  const Cell& At(int row, int col) const { return session_.screen.cell(row, col); }

  bool IsFill(int row, int col) const {
    return At(row, col).ch == 'x' && At(row, col).attr == 0x07;
  }
  // 0x02 is the normalAttr that ChooseAttributes set in the constructor; a blank left in the fill
  // attribute 0x07 does not count as cleared.
  bool IsCleared(int row, int col) const {
    return At(row, col).ch == ' ' && At(row, col).attr == 0x02;
  }

  // Checks that exactly rows first..last, columns left..right are cleared.
  void ExpectClearedOnly(int first, int last, int left, int right) const {
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenCols; ++c) {
        bool inside = r >= first && r <= last && c >= left && c <= right;
        // Cells outside the rectangle must still hold the fill, which is what makes this an "only"
        // check. The assertion ends the scan at the first wrong cell rather than reporting up to a
        // whole screen of them.
        ASSERT_TRUE(inside ? IsCleared(r, c) : IsFill(r, c)) << "row " << r << " col " << c;
      }
    }
  }

  // No row or column is -1, so no cell counts as inside and the whole screen must still be the
  // fill.
  void ExpectUntouched() const { ExpectClearedOnly(-1, -1, -1, -1); }

  void ExpectCursor(int row, int col) const {
    EXPECT_EQ(session_.screen.cursorRow(), row);
    EXPECT_EQ(session_.screen.cursorCol(), col);
  }

  // Declared before session_, which refers into it: members are initialized in declaration order.
  testing::TestSession t_;
  Session& session_ = t_.session;
};

// Both column bounds are inclusive, and n is the count handed to ClearLine, so a count of 3 that
// meets no edge clears four cells.
struct ClearLineCase {
  const char* name;
  int w, n;
  int row, col;
  int firstCleared, lastCleared;
};

class ClearLineTest : public PrimitivesTest, public ::testing::WithParamInterface<ClearLineCase> {};

TEST_P(ClearLineTest, ClearsFromTheCursor) {
  const ClearLineCase& c = GetParam();
  // Window 1 narrowed to columns 1-39, as the top of two side-by-side areas.
  session_.windows.windowRect[1] = ScreenRect{1, 4, 39, 20};
  session_.windows.windowWidth[1] = 39;
  SetCursor(session_, c.row, c.col);
  ClearLine(session_, c.w, c.n);
  ExpectClearedOnly(c.row, c.row, c.firstCleared, c.lastCleared);
  ExpectCursor(c.row, c.col);
}

// The lowered cases pass the edge on purpose: 77 + 5 = 82 comes down to column 79 of the screen,
// and 35 + 10 = 45 to column 39 of the narrowed window. With w = 1 and n = 0 at column 30, the
// default count is 39 - 1 = 38, and 68 is lowered to 39 in the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearLineTest,
    ::testing::Values(ClearLineCase{"ToRowEnd", 0, 0, 2, 0, 0, 79},
                      ClearLineCase{"AtColumn79OnlyThatCell", 0, 0, 2, 79, 79, 79},
                      ClearLineCase{"CountPastRowEnd", 0, 5, 2, 77, 77, 79},
                      ClearLineCase{"CursorAndThreeRight", 0, 3, 22, 10, 10, 13},
                      ClearLineCase{"WindowToItsRightColumn", 1, 0, 5, 1, 1, 39},
                      ClearLineCase{"WindowFromInside", 1, 0, 5, 30, 30, 39},
                      ClearLineCase{"WindowCountLowered", 1, 10, 5, 35, 35, 39},
                      ClearLineCase{"WindowCount", 1, 3, 5, 5, 5, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// The hidden row is not a screen row, so ClearLine must skip the clearing and still put the cursor
// back where it was parked.
TEST_F(PrimitivesTest, ClearLineBelowTheScreenClearsNothing) {
  HideCursor(session_);
  ClearLine(session_, 0, 0);
  ExpectUntouched();
  ExpectCursor(kHiddenRow, 0);
}

struct RegionCase {
  const char* name;
  void (*clear)(Session&);
  int first, last;
  bool homesCursor;
};

class ClearRegionTest : public PrimitivesTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(ClearRegionTest, ClearsItsRowsOnly) {
  const RegionCase& c = GetParam();
  // A place away from (0, 0), so that both a cursor sent home and one left alone can be told from
  // the start position.
  SetCursor(session_, 10, 33);
  c.clear(session_);
  ExpectClearedOnly(c.first, c.last, 0, 79);
  if (c.homesCursor) {
    ExpectCursor(0, 0);
  } else {
    ExpectCursor(10, 33);
  }
}

// The rows are inclusive. The first entry would fail if row 24 were blanked as well, since the
// scan expects the fill there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearRegionTest,
    ::testing::Values(RegionCase{"WorkAreaSparesRow24", ClearWorkArea, 0, 23, true},
                      RegionCase{"MenuRows", ClearMenuRows, 1, 2, false},
                      RegionCase{"BottomRows", ClearBottomRows, 22, 24, false}),
    [](const auto& info) { return std::string(info.param.name); });

// windowCount is still 1 here: ClearWindow works on the entry it is given without looking at the
// count, unlike DrawWindowFrame.
TEST_F(PrimitivesTest, ClearWindowBlanksItsTextAreaAndResetsTheLine) {
  session_.windows.windowRect[2] = ScreenRect{1, 13, 78, 20};
  session_.windows.windowLine[2] = 6;
  ClearWindow(session_, 2);
  ExpectClearedOnly(13, 20, 1, 78);
  EXPECT_EQ(session_.windows.windowLine[2], 0);
}

TEST_F(PrimitivesTest, SetWindowCursorIsRelativeToTheTextArea) {
  session_.windows.windowRect[2] = ScreenRect{1, 13, 78, 20};
  SetWindowCursor(session_, 2, 3, 7);
  // Row 13 + 3 and column 1 + 7, both counted from 0 within the window.
  ExpectCursor(16, 8);
}

// The frame characters of one style: corners, horizontal, vertical.
struct FrameChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
constexpr FrameChars kSingle{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr FrameChars kDouble{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

class FrameTest : public PrimitivesTest {
 protected:
  // Checks the frame around text rows top..bottom, columns 1-78, with the
  // mark at `markCol` (or none for -1), and that nothing else changed.
  void ExpectFrame(int top, int bottom, const FrameChars& f, int markCol) {
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenCols; ++c) {
        int want = 'x';
        // The border rows lie just outside the text rows. Corners are tested first, because
        // columns 0 and 79 of these rows would otherwise be taken for horizontal line or mark.
        bool border = r == top - 1 || r == bottom + 1;
        if (border && (c == 0 || c == 79)) {
          bool up = r == top - 1;
          want = c == 0 ? (up ? f.topLeft : f.bottomLeft) : (up ? f.topRight : f.bottomRight);
        } else if (border) {
          want = c == markCol ? 0xAE : f.horizontal;
        } else if (r >= top && r <= bottom && (c == 0 || c == 79)) {
          want = f.vertical;
        }
        ASSERT_EQ(At(r, c).ch, want) << "row " << r << " col " << c;
        // The frame is written with WriteChars, which changes characters and leaves attributes, so
        // even border cells keep the fill's 0x07.
        ASSERT_EQ(At(r, c).attr, 0x07) << "row " << r << " col " << c;
      }
    }
  }
};

// The entry is first given a smaller window, a second window in use and a line count, so the
// values checked afterwards can come only from the reset.
TEST_F(FrameTest, ResetWindowsDrawsTheSingleFrameOfOneWindow) {
  WindowTable& t = session_.windows;
  t.windowCount = 2;
  t.windowRect[1] = ScreenRect{1, 4, 78, 11};
  t.windowHeight[1] = 8;
  t.windowLine[1] = 3;
  ResetWindows(session_);
  ExpectFrame(4, 20, kSingle, -1);
  EXPECT_EQ(t.windowCount, 1);
  EXPECT_EQ(t.windowRect[1].top, 4);
  EXPECT_EQ(t.windowRect[1].bottom, 20);
  EXPECT_EQ(t.windowHeight[1], 17);
  EXPECT_EQ(t.windowWidth[1], 78);
  EXPECT_EQ(t.windowLine[1], 0);
}

struct MarkCase {
  const char* name;
  int style;
  int markCol;  // screen column of the mark, -1 for none
};

class FrameMarkTest : public FrameTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(FrameMarkTest, DoubleFrame) {
  const MarkCase& c = GetParam();
  session_.windows.windowLine[1] = 9;
  DrawWindowFrame(session_, c.style, 1);
  ExpectFrame(4, 20, kDouble, c.markCol);
  EXPECT_EQ(session_.windows.windowLine[1], 0);
}

// The mark's screen column is style - 2 plus the window's left column 1: style 3 gives 2 and style
// 78 gives 77. Style 79 would need offset 77, above the limit of 76, so the frame is drawn without
// a mark.
INSTANTIATE_TEST_SUITE_P(Cases, FrameMarkTest,
                         ::testing::Values(MarkCase{"NoMark", 2, -1},
                                           MarkCase{"MarkAtColumn40", 41, 40},
                                           MarkCase{"FirstMarkColumn", 3, 2},
                                           MarkCase{"LastMarkColumn", 78, 77},
                                           MarkCase{"MarkTooFarIsDropped", 79, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With windowCount 1 the call must change neither the screen nor the line count, which is why
// windowLine starts at 5. Raising the count to 2 lets the same call draw and reset it.
TEST_F(FrameTest, SecondWindowIsFramedOnlyWhenInUse) {
  WindowTable& t = session_.windows;
  t.windowRect[2] = ScreenRect{1, 13, 78, 20};
  t.windowHeight[2] = 8;
  t.windowLine[2] = 5;
  DrawWindowFrame(session_, 1, 2);
  ExpectUntouched();
  EXPECT_EQ(t.windowLine[2], 5);

  t.windowCount = 2;
  DrawWindowFrame(session_, 1, 2);
  ExpectFrame(13, 20, kSingle, -1);
  EXPECT_EQ(t.windowLine[2], 0);
}

TEST_F(PrimitivesTest, ShowWaitPaintsTheBlinkingMarker) {
  ShowWait(session_, 1, 65);
  const std::string text = "WAIT";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(At(1, 65 + i).ch, text[i]);
    EXPECT_EQ(At(1, 65 + i).attr, session_.highlightAttr | 0x80);
  }
  // The cells on both sides of the marker show that exactly four were painted.
  EXPECT_TRUE(IsFill(1, 64));
  EXPECT_TRUE(IsFill(1, 69));
  ExpectCursor(kHiddenRow, 0);
}

// A marker still whole is blanked in the normal attribute. Once other text covers part of it, the
// key read leaves all four cells alone, so "ab" over "WAIT" stays as "abIT".
TEST_F(PrimitivesTest, TheNextKeyReadTakesTheMarkerDown) {
  struct Case {
    const char* what;
    const char* over;  // written over the marker's first cells, or null
  };
  const Case cases[] = {{"the marker blanked", nullptr}, {"a text over it kept", "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowWait(session_, 1, 65);
    if (c.over != nullptr) {
      SetCursor(session_, 1, 65);
      PrintText(session_, "%s", c.over);
    }
    // The marker hid the cursor, so a visible place is set first; the key read must return with
    // the cursor still there.
    SetCursor(session_, 5, 7);
    t_.keys.Add("\r");
    EXPECT_EQ(GetKey(session_), '\r');
    for (int i = 0; i < 4; ++i) {
      if (c.over != nullptr) {
        EXPECT_EQ(At(1, 65 + i).ch, (std::string(c.over) + "IT")[i]);
      } else {
        EXPECT_TRUE(IsCleared(1, 65 + i)) << i;
      }
    }
    EXPECT_TRUE(IsFill(1, 64));
    EXPECT_TRUE(IsFill(1, 69));
    ExpectCursor(5, 7);
  }
}

struct AttributeCase {
  uint16_t equipment;
  uint8_t highlight;
};

class ChooseAttributesTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ChooseAttributesTest, HighlightFollowsEquipmentBit4) {
  const AttributeCase& c = GetParam();
  testing::TestSession t;
  t.display.SetEquipment(c.equipment);
  Session& s = t.session;
  // Zeroed so that the values checked below must come from the call under test.
  s.normalAttr = 0;
  s.highlightAttr = 0;
  ChooseAttributes(s);
  EXPECT_EQ(s.normalAttr, 0x02);
  EXPECT_EQ(s.highlightAttr, c.highlight);
}

// 0xFFEF has every bit set except bit 4 and still gives 0x20, so no other bit may influence the
// choice.
INSTANTIATE_TEST_SUITE_P(Cases, ChooseAttributesTest,
                         ::testing::Values(AttributeCase{0x0020, 0x20}, AttributeCase{0x0030, 0x70},
                                           AttributeCase{0x0010, 0x70},
                                           AttributeCase{0xFFEF, 0x20}));

}  // namespace
}  // namespace fich
