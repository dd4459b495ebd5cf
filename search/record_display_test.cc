/*
 * Each test queues its key presses in a TestSession, calls one display or browse function, and
 * then compares the result, the slot's current record and the screen rows. A key queue emptied to
 * the last byte shows that the code read as many keys as expected. The screens kept at the key
 * reads show prompts that are gone by the time the call returns. Some tests put text straight into
 * the record buffer, others let the code read it from a file, and loops over cases share one
 * session unless they make a fresh one.
 */
#include "search/record_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/screen_primitives.h"
#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpRow;
using testing::FileOp;
using testing::OpenNewCardFile;
using testing::Padded;
using testing::TestSession;
using Rows = std::vector<std::string>;

// Strips blanks at the end only, so an indent would still show in a comparison. A row of nothing
// but blanks becomes an empty string; the empty test comes first because back() needs a character.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Each test gets a new fixture, so nothing carries over between tests, but the cases of a loop
// inside one test inherit slot, window and key state from the case before.
class RecordDisplayTest : public ::testing::Test {
 protected:
  RecordDisplayTest() {
    InitialiseState(s);
    ResetWindows(s);
    // Switched on before any key is read, so screens()[0] is the screen at the test's first key
    // read.
    t.keys.RecordScreens(true);
  }

  FileSlot& Slot() { return s.storage.slots[0]; }

  // Slot 0 holds the text file NOTES.TXT of `kind` without index.
  void TextFile(const std::string& bytes, int kind = 1) {
    // The file must be put before the Open below, which looks it up by name.
    t.files.PutFile("NOTES.TXT", bytes);
    FileSlot& f = Slot();
    std::strcpy(f.fileName, "NOTES.TXT");
    f.fileType = FileType::kTextFile;
    f.textKind = static_cast<int16_t>(kind);
    f.blockEnd = '~';
    // Text records are blocks of this many bytes: a file of 300 bytes has two records, one of 256
    // and one of 44.
    f.recordLength = 256;
    f.recordBase = 0;
    f.status = SlotStatus::kOpen;
    f.notIndexed = IndexUse::kNotUsed;
    f.sourceHandle = t.files.Open("NOTES.TXT");
  }

  // Shows `text` as the record buffer of slot 0 (record n).
  int Show(const std::string& text, int32_t n = 1) {
    // Zeroing the whole buffer gives the text its closing NUL and leaves no tail of a longer
    // earlier case. The text must be shorter than the buffer.
    std::memset(s.storage.recordBuffer, 0, sizeof s.storage.recordBuffer);
    // Copied by size, not as a C string, so that a NUL inside the text gets into the buffer too.
    std::memcpy(s.storage.recordBuffer, text.data(), text.size());
    Slot().currentRecord = n;
    return DisplayRecord(s, 0, s.storage.recordBuffer);
  }

  // Text rows rows 4..bottom of the window area, from the first one that
  // is not blank.
  Rows Window(int bottom = 20) const {
    // Text enters on the bottom row and moves up, so the blank rows above it say nothing and are
    // dropped. Blank rows after the first text are kept: they are how a CR LF pair's second line
    // end shows in the expected rows.
    Rows rows;
    for (int row = 4; row <= bottom; ++row) {
      // Columns 0 and 79 belong to the frame, which leaves 78 columns of text.
      std::string text = Trimmed(t.Row(row).substr(1, 78));
      if (!rows.empty() || !text.empty()) rows.push_back(text);
    }
    return rows;
  }

  // Must stay declared before s, which is bound to its session: members are initialised in the
  // order of declaration.
  TestSession t;
  Session& s = t.session;
};

// The line break comes before the character that does not fit: with 79 characters the first 78
// fill the row and the last one opens the next. A line end at offset 0 makes no empty line, while
// CR and LF each end a line, so "one\r\ntwo\n" gives an empty row in the middle and one at the
// end.
TEST_F(RecordDisplayTest, CardRecordsLineByLine) {
  const struct {
    const char* what;
    std::string text;
    Rows rows;
  } cases[] = {
      {"margin prefix", std::string("\x05\x01\x28hello", 8), {"Record # 1", "hello"}},
      {"79 characters", std::string(79, 'x'), {"Record # 1", std::string(78, 'x'), "x"}},
      {"CR line ends", "one\rtwo", {"Record # 1", "one", "two"}},
      {"CR LF line ends", "one\r\ntwo\n", {"Record # 1", "one", "", "two", ""}},
      {"line end first", "\nabc", {"Record # 1", "abc"}},
      {"control bytes skipped, high bytes shown as their glyphs",
       "a\tb\xe9"
       "c",
       {"Record # 1",
        "ab\xe9"
        "c"}},
  };
  // Page format clears the window at each display, so the rows of one case cannot mix with those
  // of the case before.
  s.windowSettings.slotFormat[0] = WindowFormat::kPage;
  Slot().fileType = FileType::kTextCard;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Show(c.text), 0);
    EXPECT_EQ(Window(), c.rows);
  }
}

// Both block bounds are inclusive: 5 to 10 of "skip~shown~rest" is "shown~", end character
// included. A NUL stops the display before the upper bound. With the high bit taken off, 0xE8 and
// 0xE9 become 0x68 and 0x69, "hi".
TEST_F(RecordDisplayTest, TextBlocksTranslatedWithoutNumberLine) {
  const struct {
    const char* what;
    int kind;
    std::string text;
    int from, to;
    Rows rows;
  } cases[] = {
      {"ASCII CR LF", 1, "one\r\ntwo~", 0, 8, {"one", "", "two~"}},
      {"block bounds", 1, "skip~shown~rest", 5, 10, {"shown~"}},
      {"ends at a NUL", 1, std::string("abc\0def", 7), 0, 6, {"abc"}},
      {"WordStar high bits", 2, "\xe8\xe9 there", 0, 7, {"hi there"}},
      {"WordPerfect", 3, "one\ntwo\rthree\tx", 0, 14, {"one", "two", "threex"}},
  };
  s.windowSettings.slotFormat[0] = WindowFormat::kPage;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the slot's type and kind for the case; the text displayed comes from the buffer that
    // Show fills, not from this file.
    TextFile(c.text, c.kind);
    s.search.blockFrom = c.from;
    s.search.blockTo = c.to;
    EXPECT_EQ(Show(c.text), 0);
    EXPECT_EQ(Window(), c.rows);
  }
}

// Rows 4..20 of the window area as UTF-8 text (CellText of each cell of
// columns 1-78, a wide character's right half adding nothing), from the
// first one that is not blank.
Rows CharacterWindow(const Session& s) {
  Rows rows;
  for (int row = 4; row <= 20; ++row) {
    std::string text;
    for (int col = 1; col <= 78; ++col) text += CellText(s.screen.cell(row, col));
    text = Trimmed(text);
    if (!rows.empty() || !text.empty()) rows.push_back(text);
  }
  return rows;
}

// A wide character takes two cells, so 39 of them fill the 78 columns and the fortieth moves down.
// After 77 narrow characters one cell is left, and 77 + 2 = 79 is over the limit, so the wide one
// goes down whole.
TEST_F(RecordDisplayTest, Utf8CardRecordsShowWholeCharactersInsideTheFrame) {
  const std::string kEast = "\xe6\x9d\xb1";  // 東, two cells wide
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += kEast;
  std::string wideFirst39;
  for (int i = 0; i < 39; ++i) wideFirst39 += kEast;
  const struct {
    const char* what;
    std::string text;
    Rows rows;
  } cases[] = {
      {"German, Greek and Japanese lines",
       "M\xc3\xbcller, M\xc3\xbcnchen\r\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1\r"
       "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd",
       {"Record # 1", "M\xc3\xbcller, M\xc3\xbcnchen",
        "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1",
        "\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd"}},
      {"a row holds 39 wide characters", wide, {"Record # 1", wideFirst39, kEast}},
      {"a wide character the row's last cell cannot hold goes to the next",
       std::string(77, 'x') + kEast,
       {"Record # 1", std::string(77, 'x'), kEast}},
      {"a mark stays with its base", "Cafe\xcc\x81 x", {"Record # 1", "Cafe\xcc\x81 x"}},
      {"a byte that is no UTF-8 shows as U+FFFD, controls as nothing",
       "a\xff\tb",
       {"Record # 1",
        "a\xef\xbf\xbd"
        "b"}},
  };
  s.windowSettings.slotFormat[0] = WindowFormat::kPage;
  Slot().fileType = FileType::kTextCard;
  Slot().encoding = TextEncoding::kUtf8;
  DrawWindowFrame(s, 1, 1);
  // Any row between the frame's corners would serve as the sample; both sides are taken before
  // text is shown.
  const std::string left = CellText(s.screen.cell(10, 0));
  const std::string right = CellText(s.screen.cell(10, 79));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Show(c.text), 0);
    EXPECT_EQ(CharacterWindow(s), c.rows);
    // A wide character whose right half ran over the edge would replace the frame in column 79.
    for (int row = 4; row <= 20; ++row) {
      EXPECT_EQ(CellText(s.screen.cell(row, 0)), left) << row;
      EXPECT_EQ(CellText(s.screen.cell(row, 79)), right) << row;
    }
  }
}

// The expected text is the UTF-8 form of the code page 437 glyphs: 0x81 is ü, 0xE1 is ß, 0xCD is ═
// and 0xB0 is ░.
TEST_F(RecordDisplayTest, CodePageRecordsShowTheGlyphsOfTheirHighBytes) {
  s.windowSettings.slotFormat[0] = WindowFormat::kPage;
  Slot().fileType = FileType::kTextCard;
  EXPECT_EQ(Show("M\x81ller \xe1 \xcd\xb0"), 0);
  EXPECT_EQ(CharacterWindow(s),
            (Rows{"Record # 1", "M\xc3\xbcller \xc3\x9f \xe2\x95\x90\xe2\x96\x91"}));
}

// In "ab\xc3\xbcx~" a block from 3 starts on the second byte of ü, so the display begins at 4 with
// "x~". In the case ending at 3, only two of the three bytes from offset 2 are inside, and both
// are dropped. The last case's upper bound is one past its six bytes, where the zeroed buffer
// stops the loop.
TEST_F(RecordDisplayTest, Utf8TextBlocksShowNoByteOrderMarkAndNoCutCharacter) {
  const struct {
    const char* what;
    std::string text;
    int32_t record;
    int from, to;
    Rows rows;
  } cases[] = {
      {"record 1 leaves out the byte order mark",
       "\xef\xbb\xbf\xc3\x9c"
       "ber den Fluss~",
       1,
       0,
       18,
       {"\xc3\x9c"
        "ber den Fluss~"}},
      {"a continuation byte at the block's start is skipped", "ab\xc3\xbcx~", 2, 3, 5, {"x~"}},
      {"a sequence the block's end cuts is not shown", "ab\xe6\x9d\xb1", 2, 0, 3, {"ab"}},
      {"bit 7 is kept, line ends translated",
       "\xce\xb1\r\n\xce\xb2",
       2,
       0,
       6,
       {"\xce\xb1", "", "\xce\xb2"}},
  };
  s.windowSettings.slotFormat[0] = WindowFormat::kPage;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile(c.text);
    Slot().encoding = TextEncoding::kUtf8;
    // Set for every case, but only record 1 starts at it: the cases of record 2 that begin at 0
    // still show their first bytes.
    Slot().textStart = 3;
    s.search.blockFrom = c.from;
    s.search.blockTo = c.to;
    EXPECT_EQ(Show(c.text, c.record), 0);
    EXPECT_EQ(CharacterWindow(s), c.rows);
  }
}

// The slot starts in scroll format, where a display begins by moving the window up a line instead
// of clearing it. Changing to page format takes effect at the next display.
TEST_F(RecordDisplayTest, ScrollFormatKeepsThePreviousRecordAbove) {
  Slot().fileType = FileType::kTextCard;
  Show("first", 1);
  Show("second", 2);
  EXPECT_EQ(Window(), (Rows{"Record # 1", "first", "Record # 2", "second"}));
  s.windowSettings.slotFormat[0] = WindowFormat::kPage;
  Show("third", 3);
  EXPECT_EQ(Window(), (Rows{"Record # 3", "third"}));
}

TEST_F(RecordDisplayTest, ASmallWindowAsksForMoreAndEscStops) {
  Slot().fileType = FileType::kTextCard;
  // Two rows, 4 and 5, so the more prompt comes after the number line and the first line of text.
  s.windows.windowRect[1] = ScreenRect{1, 4, 78, 5};
  s.windows.windowHeight[1] = 2;
  // The length is given because the literal starts with a NUL, the first byte of an extended key.
  // Down brings in one line, then Esc stops the display.
  t.keys.Add(std::string("\0P", 2) + "\x1b");
  EXPECT_EQ(Show("l1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\rl9\rl10"), 27);
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ(Window(5), (Rows{"l1", "l2"}));
  const auto& screens = t.keys.screens();
  // An extended key counts as two reads, one for each byte, so the Esc is read at screens[2].
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(DumpRow(screens[0], 22).rfind("Press \u2193 for more text,   <ESC> to quit", 0), 0u);
  EXPECT_EQ(DumpRow(screens[2], 22).rfind("Press \u2193 for more text", 0), 0u);
}

TEST_F(RecordDisplayTest, ForwardAndBackwardStopAtTheEnds) {
  // A fatal assertion inside a helper leaves only the helper; the wrapper makes the test stop as
  // well.
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"one", "two", "three"}));
  Slot().currentRecord = 1;
  BrowseBackward(s, 0);
  EXPECT_EQ(Slot().currentRecord, 1);
  // At the first record nothing is redrawn either, so the window is still empty.
  EXPECT_EQ(Window(), Rows{});
  // The third step is at the count already, so it neither moves nor displays: record 3 appears
  // once in the rows below.
  for (int expected : {2, 3, 3}) {
    BrowseForward(s, 0);
    EXPECT_EQ(Slot().currentRecord, expected);
  }
  BrowseBackward(s, 0);
  EXPECT_EQ(Window(), (Rows{"Record # 2", "two", "Record # 3", "three", "Record # 2", "two"}));
  EXPECT_EQ(Trimmed(t.Row(2).substr(30)), "Record # 2");

  // 600 bytes make three blocks, so record 2 has a neighbour on both sides and only the file type
  // keeps it in place.
  TextFile(std::string(600, 'a'));
  Slot().currentRecord = 2;
  BrowseForward(s, 0);
  BrowseBackward(s, 0);
  EXPECT_EQ(Slot().currentRecord, 2);
}

TEST_F(RecordDisplayTest, GotoAsksAgainUntilARecordOfTheFile) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"one", "two", "three"}));
  Slot().currentRecord = 1;
  // 0 and letters are asked again at once; 9 waits for Enter first.
  t.keys.Add("0\rab\r9\r\r2\r");
  EXPECT_EQ(GotoRecord(s, 0), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ(Slot().currentRecord, 2);
  EXPECT_EQ(Window(), (Rows{"Record # 2", "two"}));
  const auto& screens = t.keys.screens();
  // One screen per key byte: index 7 is the Enter that answers the notice about record 9, and
  // index 8 is the "2" typed at the repeated prompt.
  ASSERT_EQ(screens.size(), 10u);
  EXPECT_EQ(DumpRow(screens[0], 22), Padded("Goto Record:"));
  EXPECT_EQ(DumpRow(screens[0], 23), Padded("Records in file P[CARDS.fic]:  3"));
  EXPECT_EQ(DumpRow(screens[7], 23),
            Padded("Record not present in file.  Press <enter> to continue "));
  // Asked again with the count shown and the field empty.
  EXPECT_EQ(DumpRow(screens[8], 22), Padded("Goto Record:"));
  EXPECT_EQ(DumpRow(screens[8], 23), Padded("Records in file P[CARDS.fic]:  3"));

  t.keys.Add("\x1b");
  EXPECT_EQ(GotoRecord(s, 0), 27);
  EXPECT_EQ(Slot().currentRecord, 2);

  // A text file's last partial block is a record of its own.
  TextFile(std::string(300, 'a'));
  t.keys.Add("2\r");
  GotoRecord(s, 0);
  EXPECT_EQ(Slot().currentRecord, 2);
}

TEST_F(RecordDisplayTest, GotoAndForwardWithoutTheCountTellWhy) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"one", "two", "three"}));
  const struct {
    const char* what;
    void (*step)(Session&);
  } cases[] = {
      {"Goto", [](Session& session) { EXPECT_EQ(GotoRecord(session, 0), 27); }},
      {"Forward", [](Session& session) { BrowseForward(session, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Slot().currentRecord = 1;
    // The first seek fails, so the record count cannot be learnt. The one Enter queued answers the
    // error message.
    t.files.FailAfter(FileOp::kSeek, 0, FileError::kIo);
    t.keys.Add("\r");
    c.step(s);
    // Cleared before the checks, so the fault does not reach the next case.
    t.files.ClearFaults();
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(Slot().currentRecord, 1);
    EXPECT_EQ(DumpRow(t.keys.screens().back(), 2),
              Padded("Error reading source file: input/output error  Press <enter> to continue "));
  }
}

TEST_F(RecordDisplayTest, GotoReadsTheWholeNumberTyped) {
  std::vector<std::string> records;
  for (int n = 1; n <= 1299; ++n) records.push_back("card " + std::to_string(n));
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 32));
  // Replaces the contents of the file already open; the prompt then counts 1299 records.
  t.files.PutFile("CARDS.fic", testing::CardFileBytes("CARDS.fic", 32, records));
  const struct {
    const char* keys;
    int32_t record;
    bool notPresent;  // the number was refused as above the count first
  } cases[] = {
      {"12345\r\r7\r", 7, true},
      {"1300\r\r1299\r", 1299, true},
      {"0001299\r", 1299, false},
      {"  0012 \r", 12, false},
      // Not one number: asked again at once.
      {"12 3\r12a\r+5\r-5\r1234\r", 1234, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    Slot().currentRecord = 1;
    // Screens pile up over the cases; those from this index on belong to the current one.
    const size_t first = t.keys.screens().size();
    t.keys.Add(c.keys);
    EXPECT_EQ(GotoRecord(s, 0), 0);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(Slot().currentRecord, c.record);
    bool refused = false;
    for (size_t i = first; i < t.keys.screens().size(); ++i) {
      refused = refused || DumpRow(t.keys.screens()[i], 23).rfind("Record not present", 0) == 0;
    }
    EXPECT_EQ(refused, c.notPresent);
    // Row 20 is the window's bottom row, where the last line displayed stands.
    EXPECT_EQ(Trimmed(t.Row(20).substr(1, 78)), "card " + std::to_string(c.record));
  }
}

TEST_F(RecordDisplayTest, UpAtTheMorePromptShowsNoLineOverAnother) {
  // Up is ignored: the prompt waits on, and every line is shown in turn.
  Slot().fileType = FileType::kTextCard;
  s.windows.windowRect[1] = ScreenRect{1, 4, 78, 5};
  s.windows.windowHeight[1] = 2;
  const std::string up("\0H", 2);
  const std::string down("\0P", 2);
  // The number line and four lines of text need three steps in a window of two rows, and just
  // three of these keys are Down. The plain "H" has the same byte as Up's second one but no NUL
  // before it.
  t.keys.Add(up + down + up + "H" + down + down);
  EXPECT_EQ(Show("l1\rl2\rl3\rl4"), 0);
  EXPECT_EQ(t.keys.remaining(), 0u);
  // The window at the key reads, each state once.
  std::vector<Rows> seen;
  for (const std::string& screen : t.keys.screens()) {
    // The dumped rows are UTF-8, where the frame character in column 0 takes three bytes, so the
    // text of column 1 starts at byte 3.
    Rows rows{Trimmed(DumpRow(screen, 4).substr(3, 78)), Trimmed(DumpRow(screen, 5).substr(3, 78))};
    if (seen.empty() || seen.back() != rows) seen.push_back(rows);
  }
  EXPECT_EQ(seen, (std::vector<Rows>{{"Record # 1", "l1"}, {"l1", "l2"}, {"l2", "l3"}}));
  EXPECT_EQ(Window(5), (Rows{"l3", "l4"}));
}

TEST_F(RecordDisplayTest, BrowseMenuAnswers) {
  const struct {
    // Esc before "A" is written \033, because in \x1bA the A would be taken as another hex digit.
    const char* keys;
    char origin;
    int result;
    // Counted from the case's first key: in "W\rQ" the W is read at 0 with the menu showing, and
    // the Enter at 1 with the message.
    int messageRead;      // the key read at which the message shows, or -1
    const char* message;  // on row 22
  } cases[] = {
      {"S", 'M', 'S', -1, ""},
      {"zq", 'M', 27, -1, ""},
      {"\x1b", 'M', 27, -1, ""},
      {"W\rQ", 'M', 27, 1, "Output file is unopened!  Press <enter> to continue "},
      {"E\rQ", 'E', 27, 1, "You are already editing one record and cannot edit another "},
      // Edit opens the editor on the record; Esc, Abort, and the menu is back.
      {"E\033AQ", 'M', 27, -1, ""},
  };
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", 100, {"one"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    s.search.searchOrigin = static_cast<SearchOrigin>(c.origin);
    const size_t first = t.keys.screens().size();
    t.keys.Add(c.keys);
    EXPECT_EQ(BrowseMenu(s, 0), c.result);
    EXPECT_EQ(t.keys.remaining(), 0u);
    const auto& screens = t.keys.screens();
    EXPECT_EQ(DumpRow(screens[first], 22),
              Padded("Search  Edit  Forward  Backward  Goto  Print  Write  Quit"));
    EXPECT_EQ(DumpRow(screens[first], 23), Padded("Continue search "));
    if (c.messageRead >= 0) {
      EXPECT_EQ(DumpRow(screens[first + c.messageRead], 22), Padded(c.message));
    }
    // Both ways out of the menu clear the bottom rows before returning.
    EXPECT_EQ(Trimmed(t.Row(22)), "");
  }
}

TEST_F(RecordDisplayTest, EditFromTheBrowseMenuComesBackToTheSearchsRows) {
  // A card file's record is edited (Abort here); a text file's hit has no
  // editor. Either way the menu's own steps follow.
  const struct {
    const char* name;
    bool textFile;
    const char* keys;
    const char* row2;
  } cases[] = {
      {"a card file", false, "E\033AQ", "Searching P[CARDS.fic]"},
      {"a text file", true, "EQ", "Searching P[NOTES.TXT]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A session for each case, so that no file, key or window text of the first can pass for the
    // second's.
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    ResetWindows(x);
    fresh.keys.RecordScreens(true);
    if (c.textFile) {
      fresh.files.PutFile("NOTES.TXT", "a note on salt~");
      FileSlot& f = x.storage.slots[0];
      std::strcpy(f.fileName, "NOTES.TXT");
      f.fileType = FileType::kTextFile;
      f.textKind = 1;
      f.blockEnd = '~';
      f.recordLength = 256;
      f.status = SlotStatus::kOpen;
      f.notIndexed = IndexUse::kNotUsed;
      f.sourceHandle = fresh.files.Open("NOTES.TXT");
    } else {
      ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(x, 0, "CARDS.fic", 100, {"salt\r"}));
    }
    // The edit step prints this key on row 1 when it redraws the search's rows.
    std::strcpy(x.search.priorKey, "salt");
    x.search.searchOrigin = SearchOrigin::kMainMenu;
    std::strcpy(x.storage.recordBuffer, "salt\r");
    x.storage.slots[0].currentRecord = 1;
    x.search.blockFrom = 0;
    x.search.blockTo = 4;
    // Puts text in the window first; otherwise the check for an empty window would pass even if
    // nothing cleared it.
    DisplayRecord(x, 0, x.storage.recordBuffer);
    fresh.keys.Add(c.keys);
    EXPECT_EQ(BrowseMenu(x, 0), 27);
    EXPECT_EQ(fresh.keys.remaining(), 0u);
    // At Quit's key read: the key on row 1, the search on row 2, the
    // window empty.
    const std::string& atQuit = fresh.keys.screens().back();
    EXPECT_EQ(DumpRow(atQuit, 1), Padded("Enter key salt"));
    EXPECT_EQ(DumpRow(atQuit, 2), Padded(c.row2));
    for (int row = 4; row <= 20; ++row) {
      EXPECT_EQ(DumpRow(atQuit, row).substr(3, 78), std::string(78, ' ')) << row;
    }
  }
}

TEST_F(RecordDisplayTest, EndOfSearchNoticeWaitsForEnterOrEsc) {
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic"));
  // An extended key whose scan code is 13 or 27 does not end the wait.
  t.keys.Add(std::string("x\0\r\0\x1b", 5) + "\r");
  EXPECT_EQ(EndOfSearchNotice(s, 0), 13);
  EXPECT_EQ(t.keys.remaining(), 0u);
  EXPECT_EQ(DumpRow(t.keys.screens()[0], 22),
            Padded("End of Search of file P[CARDS.fic] Press <ENTER> to continue"));
  // The message ends before column 70, so this cell shows that the highlight fills the row and not
  // just the text.
  EXPECT_EQ(testing::DumpAttr(t.keys.screens()[0], 22, 70), s.highlightAttr);
  t.keys.Add("\x1b");
  EXPECT_EQ(EndOfSearchNotice(s, 0), 27);
  EXPECT_EQ(Trimmed(t.Row(22)), "");
}

}  // namespace
}  // namespace fich
