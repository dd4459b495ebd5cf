/*
 * Runs EditRecord on scripted keys and checks what it leaves behind: the returned letter, the
 * packed text in the record buffer, and the screen and cursor as they stood at chosen key reads.
 * Most tests go through Edit, which fills the buffer, plays the keys to the last and hands back
 * the letter; Text, WindowRow and CursorAt then look at the outcome. Screens pile up in the
 * session over several Edit calls, so a test with a table of cases notes their number before a run
 * and counts on from there. The rescue tests end the program in the middle of an edit instead, and
 * look at the file and message it leaves.
 */
#include "edit/record_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "edit/line_buffer.h"
#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpRow;
using testing::OpenNewCardFile;
using testing::TestSession;

// The two bytes of an extended key.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// An extended key is two bytes and is taken in two reads, which matters wherever a test works out
// an index into the recorded screens. With kPgDn + "X" the reads 0 and 1 take PgDn, and screen 2
// is the one the editor shows while it waits for X.
const std::string kUp = Ext(72);
const std::string kDown = Ext(80);
const std::string kLeft = Ext(75);
const std::string kRight = Ext(77);
const std::string kHome = Ext(71);
const std::string kEndKey = Ext(79);
const std::string kPgDn = Ext(81);
const std::string kIns = Ext(82);
const std::string kDel = Ext(83);
const std::string kCtrlPgUp = Ext(4);
const std::string kCtrlPgDn = Ext(118);
// The editor menu (Esc) and its items.
const std::string kEnd =
    "\x1b"
    "E";
// The escape is a literal of its own because A, like E and F, is a hexadecimal digit: written
// together, "\x1bA" would be read as one longer escape.
const std::string kAbort =
    "\x1b"
    "A";
const std::string kFormat =
    "\x1b"
    "F";

// Joins std::string values rather than C strings, so the NUL that leads an extended key is kept in
// each copy.
std::string Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

// `count` paragraphs "p1", "p2", ... each ending in 13.
std::string Paragraphs(int count, int from = 1) {
  std::string text;
  for (int i = from; i < from + count; ++i) {
    text += 'p';
    text += std::to_string(i);
    text += '\r';
  }
  return text;
}

// The editor on slot 0 (a card file of text in memory) in window 1, at the
// file margin 20 unless a test says otherwise.
class RecordEditorTest : public ::testing::Test {
 protected:
  RecordEditorTest() {
    InitialiseState(s);
    ResetWindows(s);
    // Must be on before the first key is read, as ScreenRow, WindowRow and CursorAt look up the
    // screens recorded at the reads.
    t.keys.RecordScreens(true);
    FileSlot& f = s.storage.slots[0];
    std::strcpy(f.fileName, "CARDS.FIC");
    f.status = SlotStatus::kOpen;
    f.fileType = FileType::kTextCard;
    f.recordLength = 1000;
    // The file's margin and the slot's work margin start equal. While they agree the packed text
    // has no margin prefix, so most expected texts below begin with their first word.
    f.rightMargin = 20;
    f.workMargin = 20;
  }

  // Runs the editor on the record `text` with `keys`, which it must read
  // to the last; returns its letter.
  int Edit(const std::string& text, const std::string& keys) {
    // The whole buffer is cleared first because only the bytes of `text` are copied, without a
    // NUL. The zeros end the record, and nothing of a longer text from an earlier case stays
    // behind it.
    std::memset(s.storage.recordBuffer, 0, sizeof s.storage.recordBuffer);
    std::memcpy(s.storage.recordBuffer, text.data(), text.size());
    int result = 0;
    t.RunReadingEveryKey(keys, [&](Session& session) {
      result = EditRecord(session, 0, 1, session.storage.recordBuffer);
    });
    return result;
  }

  // The text buffer up to its NUL: the packed record after 'S', 'N', 'P'.
  std::string Text() const { return std::string(s.storage.recordBuffer); }

  // Window 1's text row `r` (0 up) as it stood at key read `i`.
  std::string WindowRow(size_t i, int r) const {
    // The frame's sides are three bytes each in UTF-8.
    return t.ScreenRow(i, 4 + r).substr(3, 78);
  }
  // The cursor at key read `i`, as "row col".
  std::string CursorAt(size_t i) const {
    // The last "cursor " in the dump is taken, so the same word in the text on the screen is not
    // mistaken for it. The length leaves out the 7 characters of that word and the one character
    // that ends the dump.
    const std::string& dump = t.keys.screens().at(i);
    const size_t at = dump.rfind("cursor ");
    return dump.substr(at + 7, dump.size() - at - 8);
  }

  // Must stay declared before `s`: members are initialised in the order of their declaration, and
  // `s` refers into `t`.
  TestSession t;
  Session& s = t.session;
};

// Screen 0 is recorded before the first key is taken, so it shows the editor just as it opened. On
// row 22 the count's four digits start at column 50, the line number at 67 and the column number
// at 76; later tests cut out these fields alone.
TEST_F(RecordEditorTest, AnEmptyRecordOpensOnLineOneColumnOne) {
  EXPECT_EQ(Edit("", kAbort), kEditAbort);
  const std::string row22 = t.ScreenRow(0, 22);
  EXPECT_EQ(row22.substr(33, 21), "Character count:    0");
  EXPECT_EQ(row22.substr(62), "Line  1  Col   1  ");
  EXPECT_EQ(CursorAt(0), "4 1");
  // The double frame with the margin mark above and below column 20.
  std::string frame = "╔";
  // The sides and corners take three bytes each in UTF-8 and the mark two. In the bottom frame the
  // mark therefore starts at byte 3 + 20 * 3 = 63, after the corner and twenty border characters.
  for (int c = 0; c < 78; ++c) frame += c == 20 ? "«" : "═";
  frame += "╗";
  EXPECT_EQ(t.ScreenRow(0, 3), frame);
  EXPECT_EQ(DumpRow(t.keys.screens()[0], 21).substr(3 + 20 * 3, 2), "«");
  // Single again afterwards.
  EXPECT_EQ(t.session.screen.cell(3, 0).ch, 0xDA);
}

// In `packed` a line that ends its paragraph closes with 13 and any other line with a newline,
// including a last line without a paragraph mark. That is why "abc" typed into an empty record
// would come back as "abc\n".
struct TypingCase {
  const char* name;
  const char* text;
  std::string keys;
  const char* packed;
};

// Widths at margin 20: "one two three four" is 18 characters and " five" would make 23, so five
// goes down. "hello world, this is" is exactly 20, and the blank after it may stand beyond the
// margin at the line's end. After five deletions "bbbb cccc dddd" is 14 long, and with " eeee" 19,
// so the next line's word comes up.
TEST_F(RecordEditorTest, TypingAndEnter) {
  const TypingCase cases[] = {
      {"a word past the margin goes on to the next line", "", "one two three four five six",
       "one two three four \nfive six\n"},
      {"a blank at the margin ends the line", "", "hello world, this is wrapping",
       "hello world, this is \nwrapping\n"},
      {"a word longer than the margin is cut there", "", std::string(25, 'x'),
       "xxxxxxxxxxxxxxxxxxxx\nxxxxx\n"},
      {"Enter at the end in overtype", "", "abc\rdef", "abc\rdef\n"},
      {"Enter in the middle in overtype only moves down", "abc def\rxyz\r", kRight + kRight + "\rQ",
       "abc def\rQyz\r"},
      {"Enter in the middle of the last line stays on it at column 0", "abc", kRight + "\rQ",
       "Qbc\n"},
      {"Enter at the end in insert", "", kIns + "abc\rdef", "abc\rdef\n"},
      {"Enter in insert breaks the line and refills the rest", "aaa bbb ccc ddd eee fff ggg hhh\r",
       Repeat(kRight, 4) + kIns + "\r", "aaa \rbbb ccc ddd eee fff \nggg hhh\r"},
      {"Del at the end joins the next line", "abc\rdef\r", kEndKey + kDel, "abcdef\r"},
      {"a deletion lets the next line's first word up", "aaaa bbbb cccc dddd eeee\r",
       Repeat(kDel, 5), "bbbb cccc dddd eeee\r"},
      {"Down below the text does nothing", "abc", kDown + "X", "Xbc\n"},
      {"Down past a paragraph mark reaches the free line", "abc\r", kDown + "X", "abc\rX\n"},
      {"Up goes back a line", "abc\rdef\r", kDown + kUp + "X", "Xbc\rdef\r"},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each opening starts in overtype again. The cases that type X or Q over a letter rely on
    // this, as some of them follow a case that ended in insert.
    EXPECT_EQ(Edit(c.text, c.keys + kEnd), kEditStore);
    EXPECT_EQ(Text(), c.packed);
  }
}

TEST_F(RecordEditorTest, TheWrapShowsBothLinesAndTheCursorAfterTheWord) {
  const std::string keys = "one two three four five";
  Edit("", keys + kAbort);
  // One read for each typed character, so this index is the read of the Esc that starts kAbort,
  // with the wrap already shown.
  const size_t afterTyping = keys.size();
  EXPECT_EQ(WindowRow(afterTyping, 0).substr(0, 20), "one two three four  ");
  EXPECT_EQ(WindowRow(afterTyping, 1).substr(0, 5), "five ");
  EXPECT_EQ(CursorAt(afterTyping), "5 5");
  EXPECT_EQ(t.ScreenRow(afterTyping, 22).substr(62), "Line  2  Col   5  ");
  // 23 characters were typed and the break between the two lines counts as one more. The newline
  // that closes the last line in the packed text is not counted.
  EXPECT_EQ(t.ScreenRow(afterTyping, 22).substr(50, 4), "  24");
}

TEST_F(RecordEditorTest, EnterAfterInsertEndedStillShowsTheParagraphMark) {
  const std::string keys = kIns + "abc" + kLeft + kRight + "\r";
  Edit("", keys + kAbort);
  // Left and Right have ended insert before Enter comes, so this is Enter at the end of the text
  // in overtype. Six bytes are compared: three letters and the three UTF-8 bytes of the mark.
  EXPECT_EQ(WindowRow(keys.size(), 0).substr(0, 6), "abc◄");
}

TEST_F(RecordEditorTest, OnTheWindowsLastRowTheWindowScrolls) {
  const struct {
    const char* name;
    std::string text;
    std::string keys;
    const char* row15;
    const char* row16;
    const char* cursor;
  } cases[] = {
      {"Enter in insert", Paragraphs(16) + "abc def\r", kLeft + kLeft + kLeft + kIns + "\r",
       "abc ◄", "def◄", "20 1"},
      {"a word wrap", Paragraphs(16) + "aaaa bbbb cccc dddd", "ef", "aaaa bbbb cccc  ", "ddddef ",
       "20 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string keys = kPgDn + c.keys;
    // Screens from earlier cases are still in the list, so the index starts from its present size.
    const size_t reads = t.keys.screens().size() + keys.size();
    Edit(c.text, keys + kAbort);
    EXPECT_EQ(WindowRow(reads, 0).substr(0, 5), "p2◄");
    EXPECT_EQ(WindowRow(reads, 15).substr(0, std::strlen(c.row15)), c.row15);
    EXPECT_EQ(WindowRow(reads, 16).substr(0, std::strlen(c.row16)), c.row16);
    EXPECT_EQ(CursorAt(reads), c.cursor);
  }
}

// The x typed at the end of the full first line does not fit there. After a blank it goes down
// alone; after ddddd it takes that word along, and the two stand directly before eeee as one word.
// In the last case "dddddxeeee ffff gggg" fills 20 columns, so hhh needs a line of its own, which
// must go in before the next paragraph.
TEST_F(RecordEditorTest, TheOvertypeWrapGoesInBeforeTheNextLinesText) {
  const struct {
    const char* name;
    const char* text;
    const char* packed;
  } cases[] = {
      {"the typed character alone", "aaaa bbbb cccc dddd eeee\r", "aaaa bbbb cccc dddd \nxeeee\r"},
      // The word split over the two lines stays one word.
      {"a moved word", "aaaa bbbb cccc ddddd\neeee\r", "aaaa bbbb cccc \ndddddxeeee\r"},
      {"the paragraph's last words wrap on to a new line",
       "aaaa bbbb cccc ddddd\neeee ffff gggg hhh\rnext\r",
       "aaaa bbbb cccc \ndddddxeeee ffff gggg \nhhh\rnext\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Edit(c.text, kEndKey + "x" + kEnd), kEditStore);
    EXPECT_EQ(Text(), c.packed);
  }
}

TEST_F(RecordEditorTest, ABlankTypedOverTheWrapsBlankEndsTheLine) {
  // The first line is 20 characters and the wrap's blank in column 20;
  // End puts the cursor on that blank.
  const char* text = "aaaa bbbb cccc ddddd Xc\r";
  const struct {
    const char* name;
    std::string keys;
    const char* packed;
    const char* cursor;  // at the key read after the blank
  } cases[] = {
      {"overtype", " ", "aaaa bbbb cccc ddddd \nXc\r", "5 1"},
      {"insert", kIns + " ", "aaaa bbbb cccc ddddd \nXc\r", "5 1"},
      {"insert, typing on", kIns + " Y" + kLeft, "aaaa bbbb cccc ddddd \nYXc\r", "5 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t reads = t.keys.screens().size();
    const std::string keys = kEndKey + c.keys;
    EXPECT_EQ(Edit(text, keys + kEnd), kEditStore);
    EXPECT_EQ(Text(), c.packed);
    // The cursor is compared only where the blank is the last key. The remaining case types on and
    // then presses Left, which ends insert and so lets Xc come up directly after Y.
    if (c.keys.back() == ' ') {
      EXPECT_EQ(CursorAt(reads + keys.size()), c.cursor);
    }
  }
}

TEST_F(RecordEditorTest, TheInsertWrapBreaksTheLineUntilAKeyEndsInsert) {
  // The keys differ only in the Left. While insert lasts, the wrapped word keeps a line to itself
  // and eeee waits below; going to the menu and ending there does not join them. Left ends insert,
  // the paragraph is filled again, and eeee closes up behind dddddx.
  EXPECT_EQ(Edit("aaaa bbbb cccc ddddd\neeee\r", kEndKey + kIns + "x" + kEnd), kEditStore);
  EXPECT_EQ(Text(), "aaaa bbbb cccc \ndddddx\neeee\r");
  EXPECT_EQ(Edit("aaaa bbbb cccc ddddd\neeee\r", kEndKey + kIns + "x" + kLeft + kEnd), kEditStore);
  EXPECT_EQ(Text(), "aaaa bbbb cccc \ndddddxeeee\r");
}

TEST_F(RecordEditorTest, AFullBufferRefusesWhatNeedsALine61) {
  // Line 60 holds text: each of these would need a line after it.
  const std::string full58 = Paragraphs(58, 3);
  const struct {
    const char* name;
    std::string text;
    std::string keys;
    std::string cursor;  // when the key after the refused one is read
  } cases[] = {
      {"Enter in insert", "aaaa bbbb\r" + Paragraphs(59, 2), kRight + kIns + "\r", "4 2"},
      {"a character into a full line in insert", "aaaa bbbb cccc ddddd\r" + Paragraphs(59, 2),
       kRight + kIns + "x", "4 2"},
      {"an overtype wrap whose paragraph needs a new line",
       "aaaa bbbb cccc ddddd\neeee ffff gggg hhh\r" + full58, kEndKey + "x", "4 21"},
      {"a wrap on line 60", Paragraphs(59) + "aaaa bbbb cccc ddddd\n", kPgDn + "x", "20 21"},
      {"Enter at the end of line 60", Paragraphs(59) + "abc\n", kPgDn + "\r", "20 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.storage.slots[0].recordLength = 2000;
    // The bell counter runs on through the cases, so the one ring is measured from here.
    const uint64_t bells = s.screen.bellCount();
    const size_t reads = t.keys.screens().size();
    EXPECT_EQ(Edit(c.text, c.keys + kEnd), kEditStore);
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(s.screen.bellCount(), bells + 1);
    EXPECT_EQ(CursorAt(reads + c.keys.size()), c.cursor);
  }
}

// The cursor goes to the end of the last line holding text, not to the free line after its
// paragraph mark. That line is put on the bottom row of the window when the text is longer than 17
// lines: with 30 lines the top is 30 - 16 = 14, with 60 it is 44.
TEST_F(RecordEditorTest, PgDnGoesToTheEndOfTheLastLineOfText) {
  const struct {
    const char* name;
    std::string text;
    const char* top;     // the window's first row after PgDn begins so
    const char* line;    // the status row's line number
    std::string packed;  // after typing X there
  } cases[] = {
      {"a text longer than the window", Paragraphs(30), "p14", "30", Paragraphs(29) + "p30X\r"},
      {"every line occupied", Paragraphs(60), "p44", "60", Paragraphs(59) + "p60X\r"},
      {"a short text", "abc def", "abc def", " 1", "abc defX\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t reads = t.keys.screens().size();
    EXPECT_EQ(Edit(c.text, kPgDn + "X" + kEnd), kEditStore);
    EXPECT_EQ(Text(), c.packed);
    // rfind with position 0 can only match at the start of the row, so this asks whether the row
    // begins with `top`; the result 0 is a match.
    EXPECT_EQ(WindowRow(reads + 2, 0).rfind(c.top, 0), 0u);
    EXPECT_EQ(t.ScreenRow(reads + 2, 22).substr(67, 2), c.line);
  }
}

TEST_F(RecordEditorTest, TheWayOutSaysWhetherTheTextIsPacked) {
  const struct {
    const char* name;
    std::string keys;
    int result;
    const char* text;
  } cases[] = {
      {"End", "X" + kEnd, kEditStore, "Xbc\r"},
      {"Ctrl-PgDn", "X" + kCtrlPgDn, kEditNext, "Xbc\r"},
      {"Ctrl-PgUp", "X" + kCtrlPgUp, kEditPrevious, "Xbc\r"},
      {"Abort", "X" + kAbort, kEditAbort, "abc\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Edit("abc\r", c.keys), c.result);
    // The edit goes on in the line buffer, and the record buffer receives it only when a leaving
    // key packs it. After Abort the buffer therefore still holds the text as it was handed in,
    // without the X.
    EXPECT_EQ(Text(), c.text);
    EXPECT_EQ(s.screen.cell(3, 0).ch, 0xDA);
  }
}

TEST_F(RecordEditorTest, EscAtTheMenuGoesBackToEditingWithoutTheMenusRows) {
  // Esc brings up the menu (its help text on row 23), Esc goes back.
  EXPECT_EQ(Edit("abc\r",
                 "\x1b"
                 "\x1b"
                 "X" +
                     kEnd),
            kEditStore);
  EXPECT_EQ(Text(), "Xbc\r");
  // Read 0 takes the first Esc, so screen 1 is the menu waiting for a choice and screen 2 is the
  // editor again, waiting for X.
  EXPECT_EQ(t.ScreenRow(1, 23), testing::Padded("End editing and save changes  "));
  EXPECT_EQ(t.ScreenRow(2, 23), testing::Padded(""));
  // Row 22 has to be written again after the menu. The count of 4 is the three letters and the
  // paragraph mark.
  EXPECT_EQ(t.ScreenRow(2, 22).substr(33, 21), "Character count:    4");
  EXPECT_EQ(CursorAt(2), "4 1");
}

// The length is checked on each of the three ways out that store, and a refusal goes back to
// editing with nothing lost. Seven characters do not fit in 5; two Backspaces bring them to 5, and
// the same key then leaves. The packed text is six bytes because its closing newline is not part
// of the count.
TEST_F(RecordEditorTest, ALongerTextThanTheRecordsIsNotLeftWith) {
  s.storage.slots[0].recordLength = 5;
  const struct {
    std::string leave;
    int result;
  } cases[] = {{kEnd, kEditStore}, {kCtrlPgDn, kEditNext}, {kCtrlPgUp, kEditPrevious}};
  const std::string message = "Record is longer than the file's records! Shorten it or Abort  ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    const std::string keys = "abcdefg" + c.leave;
    const size_t reads = t.keys.screens().size();
    // Refused; Enter after the message, then the text shortened from where
    // the cursor was.
    EXPECT_EQ(Edit("", keys + "\r\b\b" + c.leave), c.result);
    EXPECT_EQ(Text(), "abcde\n");
    // The text and the leaving key are read by now, and the message waits for its Enter. One read
    // later the editor is back, with an asterisk after a count that is over the length.
    EXPECT_EQ(t.ScreenRow(reads + keys.size(), 22).substr(0, message.size()), message);
    EXPECT_EQ(t.ScreenRow(reads + keys.size() + 1, 22).substr(50, 5), "   7*");
    EXPECT_EQ(CursorAt(reads + keys.size() + 1), "4 8");
  }
}

TEST_F(RecordEditorTest, ARecordTooLongToEditIsNotOpened) {
  s.storage.slots[0].recordLength = 2000;
  // One line more than the 60 the editor holds. The single Enter in the script answers the
  // message; no other key is read.
  const std::string text = Paragraphs(61);
  EXPECT_EQ(Edit(text, "\r"), kEditTooLong);
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(t.ScreenRow(0, 22).substr(0, 29), "Record is too long to edit!  ");
  // The frame was never changed.
  EXPECT_EQ(s.screen.cell(3, 0).ch, 0xDA);
}

TEST_F(RecordEditorTest, FormatRewrapsAtTheNewMargin) {
  s.storage.slots[0].rightMargin = 76;
  s.storage.slots[0].workMargin = 76;
  const std::string text =
      "Basil is a tender herb of the mint family, grown for its fragrant leaves which go "
      "into pesto.\r";
  // The answer is one more than the margin it sets, so 40 gives 39. Format returns to the editor
  // menu, not to the text, which is why a bare E ends the edit below.
  const std::string keys = kFormat + "40\r";
  EXPECT_EQ(Edit(text, keys + "E"), kEditStore);
  // A margin other than the file's own is stored in front of the text as the bytes 5, 1 and the
  // margin, here 0x27 = 39. The first line stops after mint because "family," would bring it from
  // 34 to 42 columns.
  EXPECT_EQ(Text(),
            "\x05\x01\x27"
            "Basil is a tender herb of the mint \nfamily, grown for its fragrant leaves \n"
            "which go into pesto.\r");
  EXPECT_EQ(s.storage.slots[0].workMargin, 39);
  // While the menu comes up again: the mark over column 39, the lines at 39.
  const size_t menu = keys.size();
  EXPECT_EQ(DumpRow(t.keys.screens()[menu], 3).substr(3 + 39 * 3, 2), "«");
  EXPECT_EQ(DumpRow(t.keys.screens()[menu], 21).substr(3 + 39 * 3, 2), "«");
  EXPECT_EQ(WindowRow(menu, 1).substr(0, 39), "family, grown for its fragrant leaves  ");
}

// Answers from 2 to 77 give margins from 1 to 76. Giving 21 sets the margin to 20, the file's own,
// so no prefix is stored. Esc and an empty answer both leave the prompt without a change, even
// after a refused answer.
TEST_F(RecordEditorTest, FormatAsksUntilAMarginFromTwoTo77) {
  const struct {
    const char* name;
    std::string answers;
    int workMargin;
    const char* prefix;
  } cases[] = {
      {"1 and 78 are asked again", "1\r78\r40\r", 39, "\x05\x01\x27"},
      {"not one number is asked again", "4 0\r12\r", 11, "\x05\x01\x0b"},
      {"77", "77\r", 76, "\x05\x01\x4c"},
      {"the file's own margin", "21\r", 20, ""},
      {"Esc keeps the margin", "1\r\x1b", 20, ""},
      {"an empty answer keeps the margin", "\r", 20, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop does not set the slot's margin itself. The case that answers 21 leaves it at 20,
    // where the two cases after it expect to find it.
    EXPECT_EQ(Edit("abc\r", kFormat + c.answers + "E"), kEditStore);
    EXPECT_EQ(s.storage.slots[0].workMargin, c.workMargin);
    EXPECT_EQ(Text(), std::string(c.prefix) + "abc\r");
  }
}

TEST_F(RecordEditorTest, FormatRefusesAMarginAtWhichTheTextNeedsLine61) {
  // 30 paragraphs of two lines at the right margin 4, of four at 3.
  std::string text;
  for (int i = 0; i < 30; ++i) text += "abc def\r";
  // An answer of 3 means margin 2, where "abc def" breaks into ab, c, de and f: 120 lines for the
  // 30 paragraphs. An answer of 4 means margin 3, which gives abc and def, exactly 60 lines.
  const std::string keys = kFormat + "3\r";
  EXPECT_EQ(Edit(text, keys + "\r"
                              "4\r"
                              "E"),
            kEditStore);
  // At this read the refusal waits for Enter; at the next one the prompt is back for another
  // answer, and the old margin is still in force.
  EXPECT_EQ(t.ScreenRow(keys.size(), 22).substr(0, 29), "Record is too long to edit!  ");
  EXPECT_EQ(t.ScreenRow(keys.size() + 1, 22).substr(0, 40),
            "Right Margin for this record: (2 - 77)  ");
  EXPECT_EQ(s.storage.slots[0].workMargin, 3);
  std::string packed = "\x05\x01\x03";
  for (int i = 0; i < 30; ++i) packed += "abc \ndef\r";
  EXPECT_EQ(Text(), packed);
}

TEST_F(RecordEditorTest, FormatKeepsATextLongerThanTheRecords) {
  s.storage.slots[0].recordLength = 10;
  EXPECT_EQ(Edit("", "abcdefghijklmno" + kFormat +
                         "\r"
                         "\x1b" +
                         kPgDn + "\b\b\b\b\b" + kEnd),
            kEditStore);
  // Fifteen characters were typed into a record of 10, and five Backspaces after Format leave the
  // first ten. Had Format cut the text to the record's length, the same Backspaces would have left
  // only abcde.
  EXPECT_EQ(Text(), "abcdefghij\n");
}

TEST_F(RecordEditorTest, PrintSendsTheSixtyLinesBetweenFormFeeds) {
  // Two lines of text and 58 empty ones make 60: unused lines are printed too, so a page always
  // has the same length. Slot format P puts one more form feed in front.
  const std::string body = "abc\ndef\n" + std::string(58, '\n') + "\f";
  for (const char format : {'S', 'P'}) {
    SCOPED_TRACE(format);
    s.windowSettings.slotFormat[0] = static_cast<WindowFormat>(format);
    // The printer keeps what earlier runs sent, so only the part after this point belongs to this
    // case.
    const size_t before = t.printer.printed(0).size();
    EXPECT_EQ(Edit("abc\rdef\r",
                   "\x1b"
                   "PA"),
              kEditAbort);
    EXPECT_EQ(t.printer.printed(0).substr(before), (format == 'P' ? "\f" : "") + body);
  }
}

// The rescue file is plain text: wrapped lines and paragraph ends both become newlines, code page
// bytes become UTF-8, and no margin prefix is written. At margin 10 "one two three" is therefore
// saved as two lines. A block being moved is saved in its old place. The status is 128 plus the
// signal, so 1 gives 129 and 15 gives 143; a lost terminal ends with 129 as well.
TEST_F(RecordEditorTest, AnEndFromOutsideSavesTheTextBeingEdited) {
  const std::string kDefine =
      "\x1b"
      "D";
  const struct {
    const char* name;
    std::string text;
    std::string keys;  // read before the end comes
    KeyEvent event;
    int signal;
    int status;
    const char* saved;  // the rescue file, CARDS-rescue-1.txt
  } cases[] = {
      {"a hang-up while typing", "", "new text\rsecond", KeyEvent::kSignal, 1, 129,
       "new text\nsecond\n"},
      {"a termination signal at the editor menu", "abc\r", "X\x1b", KeyEvent::kSignal, 15, 143,
       "Xbc\n"},
      {"the terminal gone", "abc\r", "X", KeyEvent::kTerminalLost, 0, 129, "Xbc\n"},
      {"a wrapped text and a changed margin, as shown", "", kFormat + "11\r\x1b" + "one two three",
       KeyEvent::kSignal, 1, 129, "one two \nthree\n"},
      {"code page bytes as UTF-8", "caf\x82\r", kEndKey + "s", KeyEvent::kSignal, 1, 129,
       "caf\xc3\xa9s\n"},
      {"line 60 while it is edited", Paragraphs(59) + "abc", kPgDn + "X", KeyEvent::kSignal, 1, 129,
       nullptr},
      {"a moved block while its place is chosen", "abc def\r",
       "X" + kDefine + kRight + kRight + kRight + "m" + kDown, KeyEvent::kSignal, 1, 129,
       "Xbc def\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.storage.slots[0].recordLength = 2000;
    // Without this the file of the case before would still hold number 1, and the text would go
    // into a file with the next number.
    t.files.Remove("CARDS-rescue-1.txt");
    std::memset(s.storage.recordBuffer, 0, sizeof s.storage.recordBuffer);
    std::memcpy(s.storage.recordBuffer, c.text.data(), c.text.size());
    t.keys.Add(c.keys);
    t.keys.AddEnd(c.event, c.signal);
    // EditRecord does not return here: the end comes out of the key read that follows the last
    // scripted key. That none remain shows the edit had taken them all before it was saved.
    const testing::ProgramEnded end =
        t.RunUntilEnd([](Session& x) { EditRecord(x, 0, 1, x.storage.recordBuffer); });
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(end.message,
              "fich: the text being edited (a record of CARDS.FIC) was not stored; it is saved in "
              "CARDS-rescue-1.txt");
    std::string saved = c.saved != nullptr ? c.saved : "";
    if (c.saved == nullptr) {
      for (int i = 1; i <= 59; ++i) {
        saved += 'p';
        saved += std::to_string(i);
        saved += '\n';
      }
      saved += "abcX\n";
    }
    EXPECT_EQ(t.files.FileContents("CARDS-rescue-1.txt"), saved);
    // The next case starts from an empty script, without this one's keys and its end.
    t.keys = testing::ScriptedKeys();
  }
}

TEST_F(RecordEditorTest, TheRescueTakesANewNameAndTellsWhatWentWrong) {
  s.storage.slots[0].recordLength = 2000;
  const struct {
    const char* name;
    const char* fileName;
    std::vector<std::string> existing;
    bool fails;
    int32_t record;  // as the caller set it
    const char* message;
    const char* file;  // where the text went, or null
  } cases[] = {
      {"the first free number, in any case",
       "CARDS.FIC",
       {"CARDS-rescue-1.txt", "cards-RESCUE-2.TXT"},
       false,
       7,
       "fich: the text being edited (record 7 of CARDS.FIC) was not stored; it is saved in "
       "CARDS-rescue-3.txt",
       "CARDS-rescue-3.txt"},
      {"in the card file's folder",
       "b:NOTES.FIC",
       {},
       false,
       2,
       "fich: the text being edited (record 2 of b:NOTES.FIC) was not stored; it is saved in "
       "b:NOTES-rescue-1.txt",
       "b:NOTES-rescue-1.txt"},
      {"a file that cannot be made",
       "CARDS.FIC",
       {},
       true,
       0,
       "fich: the text being edited (a record of CARDS.FIC) was not stored, and could not be saved "
       "in CARDS-rescue-1.txt: disk full",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A session for each case keeps files and the planned failure from reaching the next one. The
    // slot is copied over, so the margins and record length set up before still hold.
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    ResetWindows(x);
    x.storage.slots[0] = s.storage.slots[0];
    std::strcpy(x.storage.slots[0].fileName, c.fileName);
    for (const std::string& name : c.existing) fresh.files.PutFile(name, "kept");
    if (c.fails) fresh.files.FailAfter(testing::FileOp::kCreate, 0, FileError::kNoSpace);
    // The record's number comes from the caller. With 0 the message can give none and says "a
    // record of" instead, as in the test before.
    x.edit.editedRecord = c.record;
    std::strcpy(x.storage.recordBuffer, "abc\r");
    fresh.keys.Add("X");
    fresh.keys.AddEnd(KeyEvent::kSignal, 1);
    const testing::ProgramEnded end =
        fresh.RunUntilEnd([](Session& y) { EditRecord(y, 0, 1, y.storage.recordBuffer); });
    EXPECT_EQ(end.message, c.message);
    // A name that is taken is passed over, never written to. The second one differs in case and
    // still counts as taken, so the text goes to number 3.
    for (const std::string& name : c.existing) EXPECT_EQ(fresh.files.FileContents(name), "kept");
    if (c.file != nullptr) {
      EXPECT_EQ(fresh.files.FileContents(c.file), "Xbc\n");
    }
    // Nothing else may be left on the disk: one new file where the rescue succeeded, none where
    // the file could not be made.
    EXPECT_EQ(fresh.files.FileNames().size(), c.existing.size() + (c.file != nullptr ? 1 : 0));
  }
}

// Whether there is something to save depends on the text itself, not on whether keys changed it. X
// typed over a and erased, then a put in again, gives the record as it opened, and no file is
// made. Running out of keys saves nothing even though the text has changed, because that end does
// not come from outside.
TEST_F(RecordEditorTest, NothingIsSavedWhenNothingChangedOrTheEndIsNotFromOutside) {
  const struct {
    const char* name;
    std::string keys;
    KeyEvent event;
    int signal;
  } cases[] = {
      {"a hang-up before any change", kDown + kRight, KeyEvent::kSignal, 1},
      {"a change taken back", "X\b" + kIns + "a", KeyEvent::kSignal, 1},
      {"the keys run out", "X", KeyEvent::kInputEnded, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(s.storage.recordBuffer, 0, sizeof s.storage.recordBuffer);
    std::strcpy(s.storage.recordBuffer, "abc\rdef\r");
    t.keys.Add(c.keys);
    if (c.event != KeyEvent::kInputEnded) t.keys.AddEnd(c.event, c.signal);
    const testing::ProgramEnded end =
        t.RunUntilEnd([](Session& x) { EditRecord(x, 0, 1, x.storage.recordBuffer); });
    EXPECT_NE(end.status, -1);
    EXPECT_EQ(end.message.find("rescue"), std::string::npos) << end.message;
    EXPECT_TRUE(t.files.FileNames().empty());
    t.keys = testing::ScriptedKeys();
  }
  // After the editor has returned, an end from outside saves nothing.
  EXPECT_EQ(Edit("abc\r", "X" + kEnd), kEditStore);
  // The rescue applies only while EditRecord runs. The signal now arrives in a plain key read, and
  // the text stored just before must not be saved a second time.
  t.keys.AddEnd(KeyEvent::kSignal, 1);
  const testing::ProgramEnded end = t.RunUntilEnd([](Session& x) { GetKey(x); });
  EXPECT_EQ(end.status, 129);
  EXPECT_TRUE(t.files.FileNames().empty());
}

// The search reads records into the very buffer the edited text came from, so that text has to
// survive in the line buffer until it is packed. Editing the record found is refused, since the
// line buffer holds one text at a time. The keys after the refusal answer the message, leave the
// search with Q, leave the menu with Esc and then end the edit.
TEST(RecordEditorSearchTest, TheEditorsSearchRefusesToEditAnother) {
  TestSession t;
  Session& s = t.session;
  InitialiseState(s);
  ResetWindows(s);
  t.keys.RecordScreens(true);
  // The macro is needed because a fatal assertion inside the helper returns from the helper alone;
  // without it the test would go on with no file open.
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.FIC", 100, {"salt and pepper\r"}));
  std::strcpy(s.storage.recordBuffer, "salt and pepper\r");
  const std::string toHit = "X\x1bSpepper\r";
  const std::string refused = toHit + "E";
  int result = 0;
  t.RunReadingEveryKey(refused + "\rQ\x1b" + kEnd, [&](Session& session) {
    result = EditRecord(session, 0, 1, session.storage.recordBuffer);
  });
  // At the key prompt.
  EXPECT_EQ(t.ScreenRow(3, 24).substr(0, 34), "Remember, you are editing a record");
  EXPECT_EQ(t.ScreenRow(refused.size(), 22),
            testing::Padded("You are already editing one record and cannot edit another "));
  // The edited text came through the search whole.
  EXPECT_EQ(result, kEditStore);
  EXPECT_EQ(std::string(s.storage.recordBuffer), "Xalt and pepper\r");
  // The search was started from the editor, and its origin has to be set back on the way out. The
  // reminder on row 24 must be gone too.
  EXPECT_EQ(s.search.searchOrigin, SearchOrigin::kMainMenu);
  EXPECT_EQ(t.Row(24, 0, 34), std::string(34, ' '));
}

// A record of a UTF-8 card file: keys are characters, the text is stored
// as their UTF-8 bytes, and the editor moves over whole characters.
class Utf8RecordEditorTest : public RecordEditorTest {
 protected:
  // The base constructor has already set up the slot, so margin 20 and length 1000 hold here as
  // well; the encoding alone differs.
  Utf8RecordEditorTest() { s.storage.slots[0].encoding = TextEncoding::kUtf8; }
};

// These take 2, 2, 3, 3 and 4 bytes. Bytes, characters and columns thus give different numbers,
// and a test can tell which of them the editor counted.
const std::string kE = "\xc3\xa9";              // é
const std::string kMark = "\xcc\x81";           // a combining acute
const std::string kEast = "\xe6\x9d\xb1";       // 東, two columns
const std::string kCapital = "\xe4\xba\xac";    // 京, two columns
const std::string kSmile = "\xf0\x9f\x98\x80";  // two columns

// One key press acts on a base together with its marks, whatever its bytes or columns. With an
// emoji between a and b, two Lefts from the end stand on the emoji and Del takes its four bytes at
// once. Overtyping a wide character with é also closes the spare column, so bc moves one to the
// left.
TEST_F(Utf8RecordEditorTest, KeysTakeWholeCharacters) {
  const struct {
    const char* name;
    std::string keys;
    std::string packed;
  } cases[] = {
      {"typed as their bytes", "caf" + kE, "caf" + kE + "\n"},
      {"Backspace takes é whole", "caf" + kE + "\b", "caf\n"},
      {"a mark joins its base; Backspace takes both", "ce" + kMark + "\b", "c\n"},
      {"Del takes a wide character whole", kEast + kCapital + kLeft + kDel, kEast + "\n"},
      {"Left steps over an emoji", "a" + kSmile + "b" + kLeft + kLeft + kDel, "ab\n"},
      {"Left steps over a base and its mark", "e" + kMark + "x" + kHome + kDel, "x\n"},
      {"insert before a wide character", "ab" + kHome + kIns + kEast, kEast + "ab\n"},
      {"overtype replaces one character", kEast + "bc" + kHome + kE, kE + "bc\n"},
      {"Right steps over a wide character", kEast + kCapital + kHome + kRight + kIns + "x",
       kEast + "x" + kCapital + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Edit("", c.keys + kEnd), kEditStore);
    EXPECT_EQ(Text(), c.packed);
  }
}

TEST_F(Utf8RecordEditorTest, TheCursorStandsOnDisplayColumnsAndTheCountOnBytes) {
  // Five bytes, but two key reads, because a typed character arrives whole. The screen after them
  // is therefore number 2 and not keys.size().
  const std::string keys = kEast + kE;
  EXPECT_EQ(Edit("", keys + kAbort), kEditAbort);
  // 東 takes columns 1-2, é column 3: the cursor on column 4; 5 bytes.
  EXPECT_EQ(CursorAt(2), "4 4");
  EXPECT_EQ(t.ScreenRow(2, 22).substr(33, 21), "Character count:    5");
  EXPECT_EQ(t.ScreenRow(2, 22).substr(62, 14), "Line  1  Col  ");
  EXPECT_EQ(t.ScreenRow(2, 22).substr(76, 2), " 4");
  EXPECT_EQ(WindowRow(2, 0).substr(0, 8), kEast + kE + "   ");
}

// Nineteen columns are in use when the wide character comes, and 19 + 2 is over the margin of 20.
// It is not split: the line stays one column short. Alone it goes down when the line is a single
// word; otherwise the fourteen b go with it.
TEST_F(Utf8RecordEditorTest, AWideCharacterWrapsWithItsWordAtTheMargin) {
  const std::string a19(19, 'a');
  const std::string b14(14, 'b');
  const struct {
    const char* name;
    std::string keys;
    std::string packed;
  } cases[] = {
      {"one word: cut", a19 + kEast, a19 + "\n" + kEast + "\n"},
      {"its word moves on", "aaaa " + b14 + kEast, "aaaa \n" + b14 + kEast + "\n"},
      {"in insert too", "aaaa " + b14 + kIns + kEast, "aaaa \n" + b14 + kEast + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Edit("", c.keys + kEnd), kEditStore);
    EXPECT_EQ(Text(), c.packed);
  }
}

TEST_F(Utf8RecordEditorTest, TheRecordLengthLimitsBytes) {
  s.storage.slots[0].recordLength = 5;
  // Three characters, six bytes: refused; one Backspace and it fits.
  EXPECT_EQ(Edit("", kE + kE + kE + kEnd + "\r\b" + kEnd), kEditStore);
  // Key reads: three characters, Esc, E, then Enter after the message.
  EXPECT_EQ(t.ScreenRow(3, 22).substr(50, 5), "   6*");
  EXPECT_EQ(t.ScreenRow(5, 22).substr(0, 41), "Record is longer than the file's records!");
  EXPECT_EQ(Text(), kE + kE + "\n");
}

TEST_F(Utf8RecordEditorTest, ABlockMovesWholeCharacters) {
  // a é 東 b: the block from é over 東 is erased.
  const std::string keys = "a" + kE + kEast + "b" + kHome + kRight +
                           "\x1b"
                           "D" +
                           kRight + kRight + "E";
  EXPECT_EQ(Edit("", keys + kEnd), kEditStore);
  // From é two Rights reach b, and b stays: the block ends just before the cursor. Erasing goes
  // straight back to editing, so the script needs the Esc in kEnd.
  EXPECT_EQ(Text(), "ab\n");
}

TEST_F(Utf8RecordEditorTest, FormatKeepsWideCharactersWhole) {
  const std::string text = kEast + kCapital + kEast + kCapital + "\r";
  // The editor menu comes back after Format: E ends.
  EXPECT_EQ(Edit(text, kFormat + "6\rE"), kEditStore);
  // Margin 5: two wide characters a line.
  EXPECT_EQ(Text(), "\x05\x01\x05" + kEast + kCapital + "\n" + kEast + kCapital + "\r");
}

TEST_F(RecordEditorTest, ACodePageRecordTakesTheCodePagesCharactersOnly) {
  const uint64_t bells = s.screen.bellCount();
  // é is byte 130 of the code page; λ and a C1 control are not in it.
  EXPECT_EQ(Edit("", "caf" + kE + "\xce\xbb" + "\xc2\x85" + kEnd), kEditStore);
  // The two UTF-8 bytes of the key became the one byte of the code page. The two refused
  // characters left no trace and did not stop the edit, and each rang the bell once.
  EXPECT_EQ(Text(), "caf\x82\n");
  EXPECT_EQ(s.screen.bellCount(), bells + 2);
}

TEST_F(Utf8RecordEditorTest, AC1ControlOrASeparatorIsRefused) {
  // U+0085, then the line and paragraph separators U+2028 and U+2029.
  const uint64_t bells = s.screen.bellCount();
  // The b stands in a literal of its own because it is a hexadecimal digit and would otherwise be
  // read into the escape before it.
  EXPECT_EQ(Edit("",
                 "a\xc2\x85"
                 "\xe2\x80\xa8"
                 "\xe2\x80\xa9"
                 "b" +
                     kEnd),
            kEditStore);
  EXPECT_EQ(Text(), "ab\n");
  EXPECT_EQ(s.screen.bellCount(), bells + 3);
}

TEST_F(Utf8RecordEditorTest, TheRescueWritesTheTextAsItIs) {
  const std::string text = kEast + "\r";
  std::memcpy(s.storage.recordBuffer, text.data(), text.size());
  t.keys.Add(kEndKey + kE);
  t.keys.AddEnd(KeyEvent::kSignal, 1);
  const testing::ProgramEnded end =
      t.RunUntilEnd([](Session& x) { EditRecord(x, 0, 1, x.storage.recordBuffer); });
  EXPECT_EQ(end.status, 129);
  // The bytes of a UTF-8 record go into the file unchanged, whereas those of a code page record
  // are converted. The paragraph mark still becomes a newline.
  EXPECT_EQ(t.files.FileContents("CARDS-rescue-1.txt"), kEast + kE + "\n");
}

}  // namespace
}  // namespace fich
