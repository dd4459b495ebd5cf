#include "edit/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/unicode.h"
#include "dialog/field_input.h"
#include "session.h"
#include "testing/editor_keys.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::MarkRow;
using namespace testing::editor_keys;
using testing::ScriptedKeys;

// Editor lines run at row 4 from column 1, as in the top window.
constexpr int kLineRow = 4;
// Line columns count from 0 and screen columns from here, so line column 2 is screen column 3. As
// the two differ, a mix-up of them shows in the cursor checks.
constexpr int kLineCol = 1;

// One editor line edited as the editor edits it: code page 437 unless a
// test sets the edit state's encoding.
class LineInputTest : public ::testing::Test {
 protected:
  // Sets up line 0 (drawn on the screen with its mark) and line 1, and runs
  // line 0 with the cursor at `column` in `state`.
  int RunLine(const char* text, bool mark, const char* next, int lastPos, int column, char state,
              const std::string& keyBytes) {
    // Tables call this many times on one fixture, so text, mark and length from the row before
    // must go first.
    for (EditorLine& l : lines) l = EditorLine{};
    std::strcpy(lines[0].text, text);
    lines[0].lineEnd = mark ? 13 : 0;
    std::strcpy(lines[1].text, next);
    SetCursor(session, kLineRow, kLineCol);
    // In UTF-8 a character can span several bytes and take two columns, so it is written whole and
    // the cursor moved by the columns it took. Byte by byte output, as in the other branch, would
    // break it up.
    if (session.edit.encoding == TextEncoding::kUtf8) {
      std::string_view rest(text);
      while (!rest.empty()) {
        const size_t n = NextCharacterBoundary(rest, 0);
        int row, col;
        GetCursor(session, &row, &col);
        SetCursor(session, row, col + WriteCharacter(session, rest.substr(0, n), 7));
        rest.remove_prefix(n);
      }
    } else {
      for (const char* p = text; *p; ++p) PutChar(session, *p);
    }
    // The mark goes directly behind the text, where DrawFrom would put it. It is the byte 17 that
    // the expected rows spell as \x11.
    if (mark) PutChar(session, 17);
    char* d = session.edit.descriptor;
    // The whole template is copied before the slot, column and state are set, since copying it
    // later would overwrite them.
    std::memcpy(d, kEditorDescriptor, sizeof kEditorDescriptor);
    d[kDescriptorSlot] = static_cast<char>(lineSlot);
    d[kDescriptorColumn] = static_cast<char>(column);
    d[kDescriptorInsertState] = state;
    // Keys join the queue that earlier runs used. A key left unread would become the first key of
    // the next run, which is why the tables check that none remain.
    keys.Add(keyBytes);
    // Must agree with the descriptor's column: Edit takes the line's start as the screen column
    // less that value, so a mismatch would shift the whole line. Column 2 puts the cursor on 3,
    // and 3 - 2 gives back kLineCol.
    SetCursor(session, kLineRow, kLineCol + column);
    return EditLineInput(session, lastPos, &lines[0]);
  }

  // Declared before keys and session, which are references into it and are bound in declaration
  // order.
  testing::TestSession t;
  ScriptedKeys& keys = t.keys;
  Session& session = t.session;
  // Deleting reads the line after the edited one to look for a word to pull up, so at least two
  // lines are needed.
  EditorLine lines[3];
  int lineSlot = 0;
};

struct LineCase {
  const char* name;
  const char* text;
  bool mark;
  const char* next;
  int lastPos;
  int column;
  char state;
  std::string keys;
  int code;
  const char* result;
  int resultColumn;
  char resultState;
  bool resultMark;
  int length;
  char overflow;  // expected in position 26, or 0 for none
};

TEST_F(LineInputTest, EditorLineEvents) {
  // A lastPos of 3 lets typing fill columns 0 to 2. Inserting into "abc" fails as 3 + 1 > 3: from
  // column 1 the code is 73, since 1 + 1 still fits, and from column 3 it is 79. For pull-up, Del
  // leaves "bcd" with lastPos 5, so the room is 5 - 3 = 2: "xy" joins, "xyz" stays. An empty next
  // line counts as a word of width 0 and so fits as well.
  const LineCase cases[] = {
      {"overtype appends at the end", "ab", false, "", 9, 2, 'O', "c" + kDown, 80, "abc", 3, 'O',
       false, 3, 0},
      {"overtype replaces inside", "abc", false, "", 9, 0, 'O', "X" + kDown, 80, "Xbc", 1, 'O',
       false, 3, 0},
      {"insert moves the rest right", "ac", false, "", 9, 1, 'I', "b" + kDown, 80, "abc", 2, 'E',
       false, 3, 0},
      {"Up ends insert", "ab", false, "", 9, 1, 'I', kUp, 72, "ab", 1, 'E', false, 2, 0},
      {"Down keeps overtype", "ab", false, "", 9, 1, 'O', kDown, 80, "ab", 1, 'O', false, 2, 0},
      {"PgUp", "ab", false, "", 9, 1, 'O', kPgUp, 73, "ab", 1, 'E', false, 2, 0},
      {"PgDn", "ab", false, "", 9, 1, 'O', kPgDn, 81, "ab", 1, 'E', false, 2, 0},
      {"Ctrl-PgUp arrives as 0, 4", "ab", false, "", 9, 1, 'O', kCtrlPgUp, 132, "ab", 1, 'E', false,
       2, 0},
      {"Ctrl-PgDn", "ab", false, "", 9, 1, 'O', kCtrlPgDn, 118, "ab", 1, 'E', false, 2, 0},
      {"F3 with position 13 Y", "ab", false, "", 9, 1, 'O', kF3, 61, "ab", 1, 'O', false, 2, 0},
      {"a full line in overtype ends with 79", "abcd", false, "", 3, 3, 'O', "x", 79, "abcd", 3,
       'O', false, 4, 'x'},
      {"a column past the last position ends with 79", "abcd", false, "", 3, 4, 'O', "x", 79,
       "abcd", 4, 'O', false, 4, 'x'},
      {"insert on a full line before the last ends with 73", "abc", false, "", 3, 1, 'I', "x", 73,
       "abc", 1, 'I', false, 3, 'x'},
      {"insert at the last position ends with 79", "abc", false, "", 3, 3, 'I', "x", 79, "abc", 3,
       'I', false, 3, 'x'},
      {"overtype at a paragraph's end switches to insert", "ab", true, "", 9, 2, 'O', "c\x1b", 27,
       "abc", 3, 'I', true, 3, 0},
      {"Ins turns insert on", "ab", false, "", 9, 1, 'O', kIns + "\x1b", 27, "ab", 1, 'I', false, 2,
       0},
      {"Ins in insert ends with 69", "ab", false, "", 9, 1, 'I', kIns, 69, "ab", 1, 'E', false, 2,
       0},
      {"Del at the end clears the mark and joins", "ab", true, "", 9, 2, 'O', kDel, 83, "ab", 2,
       'E', false, 2, 0},
      {"Del pulls up a next word that fits", "abc", false, "de fg", 5, 0, 'O', kDel, 83, "bc", 0,
       'E', false, 2, 0},
      {"Del pulls up a word that fills the room exactly", "abcd", false, "xy z", 5, 0, 'O', kDel,
       83, "bcd", 0, 'E', false, 3, 0},
      {"a word one longer than the room stays", "abcd", false, "xyz q", 5, 0, 'O', kDel + "\x1b",
       27, "bcd", 0, 'E', false, 3, 0},
      {"no pull-up on a paragraph's last line", "abc", true, "", 9, 0, 'O', kDel + "\x1b", 27, "bc",
       0, 'E', true, 2, 0},
      {"Backspace on an empty line before an empty line", "", false, "", 9, 0, 'O', "\b", 83, "", 0,
       'O', false, 0, 0},
      {"Backspace at column 0 before a long word goes on", "abc", false, "longword", 5, 0, 'O',
       "\b\x1b", 27, "abc", 0, 'O', false, 3, 0},
      {"Backspace deletes, then pulls up", "abc", false, "d", 5, 3, 'O', "\b", 83, "ab", 2, 'E',
       false, 2, 0},
      {"Enter at the end sets the paragraph mark", "ab", false, "", 9, 2, 'O', "\r", 13, "ab", 2,
       'O', true, 2, 0},
      {"Enter beyond the text moves back to its end", "ab", false, "", 9, 5, 'O', "\r", 13, "ab", 2,
       'O', true, 2, 0},
      {"Enter in the middle in overtype sets no mark", "abc", false, "", 9, 1, 'O', "\r", 13, "abc",
       1, 'O', false, 3, 0},
      {"Enter in insert ends the length at the cursor", "abcd", false, "", 9, 2, 'I', "\r", 13,
       "abcd", 2, 'I', false, 2, 0},
      {"Enter in state E does nothing more", "ab", false, "", 9, 2, 'E', "\r", 13, "ab", 2, 'E',
       false, 2, 0},
      {"Right passes the end, Left returns to it", "ab", false, "", 9, 2, 'I',
       kRight + kRight + kLeft + kUp, 72, "ab", 2, 'E', false, 2, 0},
      {"Right stops on the last position", "ab", false, "", 3, 2, 'O', Repeat(kRight, 3) + kUp, 72,
       "ab", 3, 'O', false, 2, 0},
      {"Home ends insert from any state", "abc", false, "", 9, 2, 'O', kHome + kUp, 72, "abc", 0,
       'E', false, 3, 0},
      {"End", "abc", false, "", 9, 0, 'O', kEnd + kDown, 80, "abc", 3, 'E', false, 3, 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    int code = RunLine(c.text, c.mark, c.next, c.lastPos, c.column, c.state, c.keys);
    EXPECT_EQ(code, c.code);
    // Compares up to the NUL, not up to length: Enter in insert at column 2 of "abcd" leaves all
    // four letters in the buffer with a length of 2.
    EXPECT_STREQ(lines[0].text, c.result);
    EXPECT_EQ(session.edit.descriptor[kDescriptorColumn], c.resultColumn);
    EXPECT_EQ(lines[0].cursorColumn, c.resultColumn);
    // Showing the column number moves the cursor to the status row, so these two checks also prove
    // that it came back.
    EXPECT_EQ(session.screen.cursorRow(), kLineRow);
    EXPECT_EQ(session.screen.cursorCol(), kLineCol + c.resultColumn);
    EXPECT_EQ(session.edit.descriptor[kDescriptorInsertState], c.resultState);
    EXPECT_EQ(lines[0].lineEnd, c.resultMark ? 13 : 0);
    EXPECT_EQ(lines[0].length, c.length);
    // A run that overflows nothing leaves the old overflow as it was, so rows that expect none do
    // not look at it.
    if (c.overflow != 0) {
      EXPECT_EQ(std::string(session.edit.overflow, session.edit.overflowSize),
                std::string(1, c.overflow));
    }
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

TEST_F(LineInputTest, EditorLineShowsItsText) {
  struct Case {
    const char* name;
    const char* text;
    bool mark;
    int column;
    char state;
    std::string keys;
    // A # is a cell the edit did not touch. The mark before a d is written in octal, because a hex
    // escape would take the d as another digit.
    const char* shown;  // the cells from the line's first column
  } cases[] = {
      {"overtype echoes", "ab", false, 0, 'O', "X" + kDown, "Xb####"},
      {"insert shows the end as a blank", "ac", false, 1, 'I', "b" + kDown, "abc ##"},
      {"insert moves the mark behind the text", "ac", true, 1, 'I', "b" + kDown, "abc\x11##"},
      {"Backspace moves the mark left and fills behind it", "abc", true, 3, 'O', "\b\x1b",
       "ab\x11 ##"},
      {"Del redraws the mark with a blank after it", "abc", true, 0, 'O', kDel + "\x1b",
       "bc\x11 ##"},
      {"Del at the end blanks the mark", "ab", true, 2, 'O', kDel, "ab ###"},
      {"Enter at the end draws the mark", "ab", false, 2, 'O', "\r", "ab\x11###"},
      {"Enter in insert draws the mark at the cursor", "abcd", false, 2, 'I', "\r", "ab\021d##"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Done before each run, as the cells drawn by the last case would otherwise pass for output of
    // this one.
    MarkRow(session, kLineRow);
    RunLine(c.text, c.mark, "", 9, c.column, c.state, c.keys);
    EXPECT_EQ(t.Row(kLineRow, kLineCol, 6), c.shown);
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

TEST_F(LineInputTest, EditorLineKeepsTheStatusRow) {
  // Only slot 1 has a record length short enough for four bytes to exceed it, so the asterisk
  // below also proves that the slot comes from the descriptor.
  lineSlot = 1;
  session.storage.slots[0].recordLength = 100;
  session.storage.slots[1].recordLength = 3;
  // The editor only adds and subtracts changes, so the count has to start at the length of "abc".
  session.fieldInput.charCount = 3;
  EXPECT_EQ(RunLine("abc", false, "", 9, 3, 'O', kIns + "d\x1b"), 27);
  EXPECT_EQ(t.Row(22, 0, 6), "Insert");
  EXPECT_EQ(t.Row(22, 50, 5), "   4*");
  // The d went in at column 3 and the cursor stands behind it on 4, shown counted from 1.
  EXPECT_EQ(t.Row(22, 76, 2), " 5");
  EXPECT_EQ(session.screen.cursorRow(), kLineRow);
  EXPECT_EQ(session.screen.cursorCol(), kLineCol + 4);

  // The next line comes in insert; a Backspace and Up end it.
  EXPECT_EQ(RunLine("abcd", true, "", 9, 4, 'I', "\b" + kUp), 72);
  EXPECT_EQ(t.Row(22, 0, 6), "      ");
  // The count of 4 carried over from the first run, and Backspace took one byte off it.
  EXPECT_EQ(t.Row(22, 50, 5), "   3 ");
  EXPECT_EQ(t.Row(22, 76, 2), " 4");
  EXPECT_EQ(session.fieldInput.lastInsertShown, 'E');
}

// UTF-8 lines: é (2 bytes), e with a combining acute (3 bytes), 東 and 京
// (2 columns, 3 bytes each).
const std::string kE = "\xc3\xa9";
// Two code points, but one character of one column to the editor, so a single Backspace removes
// all three bytes.
const std::string kEMark = "e\xcc\x81";
const std::string kEast = "\xe6\x9d\xb1";
const std::string kCapital = "\xe4\xba\xac";

TEST_F(LineInputTest, Utf8LinesMoveOverWholeCharacters) {
  session.edit.encoding = TextEncoding::kUtf8;
  const std::string tokyo = kEast + kCapital;
  const std::string ab = "a" + kE;
  // Limits here are in columns, not bytes. At column 4 with lastPos 5, 東 would end at 4 + 2 = 6,
  // so behind "abcd" it is handed back with 79. Typed over the e of "abcde" it would widen the
  // line from 5 to 6 columns, which is refused with the text unchanged and editing going on, hence
  // the Esc in that row.
  const struct {
    const char* name;
    std::string text;
    std::string next;
    int lastPos;
    int column;
    char state;
    std::string keys;
    int code;
    std::string result;
    int resultColumn;
    std::string overflow;
  } cases[] = {
      {"overtype a wide character over a narrow one", "abc", "", 9, 0, 'O', kEast + kDown, 80,
       kEast + "bc", 2, ""},
      {"Left from past the text to its end, then over 京", tokyo, "", 9, 6, 'O',
       kLeft + kLeft + kDown, 80, tokyo, 2, ""},
      {"a column inside a wide character stands for its start", tokyo, "", 9, 3, 'O', kDown, 80,
       tokyo, 2, ""},
      {"Backspace takes a base with its mark", "x" + kEMark, "longerword", 9, 2, 'O', "\b\x1b", 27,
       "x", 1, ""},
      {"a typed mark joins the character before the cursor", "ae", "", 9, 2, 'O', "\xcc\x81\x1b",
       27, "ae\xcc\x81", 2, ""},
      {"a wide character that would end past the margin is handed back", "abcd", "", 5, 4, 'O',
       kEast, 79, "abcd", 4, kEast},
      {"in insert too, before the margin", "abcd", "", 5, 4, 'I', kEast, 79, "abcd", 4, kEast},
      {"insert on a full line before the cursor's end ends with 73", "abcde", "", 5, 1, 'I', kE, 73,
       "abcde", 1, kE},
      {"overtype that would widen the line past the margin is refused", "abcde", "", 5, 4, 'O',
       kEast + "\x1b", 27, "abcde", 4, ""},
      {"End stops on the last character's start", "ab" + tokyo, "", 9, 0, 'O', kEnd + kDown, 80,
       "ab" + tokyo, 6, ""},
      {"Del pulls up a next word whose columns fit", ab + "c", "", 4, 0, 'O', kDel, 83, kE + "c", 0,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Unlike the first table, each row compares the overflow, even when empty, so a character left
    // by an earlier row must not remain.
    session.edit.overflowSize = 0;
    const int code =
        RunLine(c.text.c_str(), false, c.next.c_str(), c.lastPos, c.column, c.state, c.keys);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(std::string(lines[0].text), c.result);
    EXPECT_EQ(lines[0].cursorColumn, c.resultColumn);
    EXPECT_EQ(session.screen.cursorCol(), kLineCol + c.resultColumn);
    EXPECT_EQ(std::string(session.edit.overflow, session.edit.overflowSize), c.overflow);
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

TEST_F(LineInputTest, Utf8LinesCountBytesAndShowWideCells) {
  session.edit.encoding = TextEncoding::kUtf8;
  session.storage.slots[0].recordLength = 100;
  session.fieldInput.charCount = 0;
  MarkRow(session, kLineRow);
  // 東 and é store 3 + 2 = 5 bytes but take 2 + 1 = 3 columns, so the count shows 5 and the cursor
  // column 3 + 1 = 4.
  EXPECT_EQ(RunLine("", false, "", 9, 0, 'O', kEast + kE + "\x1b"), 27);
  EXPECT_EQ(t.Row(22, 50, 5), "   5 ");
  EXPECT_EQ(t.Row(22, 76, 2), " 4");
  EXPECT_EQ(session.screen.cell(kLineRow, kLineCol).form, CellForm::kWideLeft);
  EXPECT_EQ(session.screen.cell(kLineRow, kLineCol + 1).form, CellForm::kWideRight);
  EXPECT_EQ(CellText(session.screen.cell(kLineRow, kLineCol + 2)), kE);
  // Backspace over 東 after the cursor went back: both cells fill, and the
  // next line's word fits (83).
  EXPECT_EQ(RunLine((kEast + kE).c_str(), false, "x", 9, 2, 'O', "\b"), kEndJoin);
  // Continues from the 5 bytes of the first run: removing 東 takes off 3.
  EXPECT_EQ(t.Row(22, 50, 5), "   2 ");
  EXPECT_EQ(CellText(session.screen.cell(kLineRow, kLineCol)), kE);
  // The text shrank from 3 columns to 1, so é now stands in column 0 and columns 1 and 2 are both
  // filled.
  EXPECT_EQ(t.Row(kLineRow, kLineCol + 1, 2), "  ");
}

}  // namespace
}  // namespace fich
