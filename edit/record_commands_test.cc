/*
 * Runs the Add and Edit commands from end to end: a test writes a card file, feeds a string of
 * keys to one command, then compares the file's bytes, the recorded screens and the command's
 * result with what those keys should leave. The fixture holds one session with its files and
 * keyboard, and its helpers turn record numbers into byte ranges. Keys are consumed in order by
 * prompts, messages, editor and menus alike, so a key string has to match the exact sequence of
 * questions. Tests that repeat a case from the same starting file either open it again or use a
 * fresh session.
 */
#include "edit/record_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen_primitives.h"
#include "edit/record_editor.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpAttr;
using testing::DumpRow;
using testing::FileOp;
using testing::OpenNewCardFile;
using testing::Padded;
using testing::TestSession;

// Extended keys are two bytes, a zero and a code. The length is given because a string built from
// the bare literal would end at the zero and be empty.
const std::string kCtrlPgDn("\0v", 2);
const std::string kCtrlPgUp("\0\x04", 2);
const std::string kDel("\0S", 2);
// Esc brings up the editor menu; its letters choose at once.
const std::string kEnd =
    "\x1b"
    "E";
// Two adjoining literals, since in "\x1bA" the A would be read as one more hex digit of the
// escape. The E of kEnd is split off for the same reason.
const std::string kAbort =
    "\x1b"
    "A";

// Record n starts at byte 256 + (n - 1) * 100, so record 2 is at 356 and a file of two records is
// 456 bytes long.
constexpr int kLength = 100;

// Each test gets a new instance, so no file, key or screen carries over from one test to the next.
// Tests that need several clean sessions within one body build their own TestSession.
class RecordCommandsTest : public ::testing::Test {
 protected:
  RecordCommandsTest() {
    InitialiseState(s);
    ResetWindows(s);
    // A screen is kept for each key read, as it stood when the key was asked for: screens()[0] is
    // the view before the first key, and back() the view before the last one.
    t.keys.RecordScreens(true);
  }

  // CARDS.fic in slot 0 with `records`.
  void Open(const std::vector<std::string>& records, int length = kLength) {
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "CARDS.fic", length, records));
  }

  std::string Source() const { return t.files.FileContents("CARDS.fic"); }

  // Record n's slot as stored.
  std::string Stored(int n, int length = kLength) const {
    // The 256 bytes skipped lie before record 1. Where record n would start exactly at the file's
    // end the result is empty; further out substr throws, so a missing record cannot pass as a
    // blank one.
    return Source().substr(256 + static_cast<size_t>(n - 1) * length, length);
  }

  // `text` padded with zero bytes to a record slot.
  static std::string Slot(const std::string& text, int length = kLength) {
    // `text` must not be longer than `length`: the subtraction is unsigned and would wrap to a
    // huge count. Comparing the whole slot also checks that no stray bytes follow the text.
    return text + std::string(length - text.size(), '\0');
  }

  // Runs `body` on `keys`, which it must read to the last.
  template <typename Body>
  void Run(const std::string& keys, Body body) {
    // A command that ends too early leaves keys unread, so the key string itself checks how far
    // the command went.
    t.RunReadingEveryKey(keys, body);
  }

  // Must stay declared before `s`, which is bound to its session; members are initialised in the
  // order of declaration.
  TestSession t;
  Session& s = t.session;
};

TEST_F(RecordCommandsTest, ThePromptShowsTheCount) {
  ASSERT_NO_FATAL_FAILURE(Open({"a", "b", "c"}));
  int32_t n = 0;
  Run("2\r", [&](Session& x) { n = AskRecordNumber(x, 0); });
  EXPECT_EQ(n, 2);
  const std::string& first = t.keys.screens()[0];
  EXPECT_EQ(DumpRow(first, 1), Padded("Edit Record:"));
  EXPECT_EQ(DumpRow(first, 2), Padded("Records in file P[CARDS.fic]:  3"));
  // Column 79 is the last of the row, so the highlight has to run the full width and not stop
  // behind the text.
  EXPECT_EQ(DumpAttr(first, 2, 79), s.highlightAttr);
  // The second screen was taken after "2" was typed and before Enter. The digit stands at column
  // 16, where the field begins.
  EXPECT_EQ(DumpRow(t.keys.screens()[1], 1), Padded("Edit Record:    2"));
}

TEST_F(RecordCommandsTest, ThePromptAsksAgainUntilARecordIsNamed) {
  // A file of 1300 (empty) records: the first four digits of 12345 would
  // name one of them.
  ASSERT_NO_FATAL_FAILURE(Open({}, 32));
  // Appending zero bytes behind the header is enough to make records, as the count follows from
  // the file's size: 1300 * 32 = 41600 bytes. That saves storing 1300 records one by one.
  t.files.PutFile("CARDS.fic", Source() + std::string(1300 * 32, '\0'));
  const std::string notPresent = "Record not present in file.  Press <enter> to continue ";
  // An extra "\r" means different things here. In "1 2\r\r7\r" it is an empty answer, which asks
  // again without a message; in "12345\r\r8\r" it answers the not-present wait. Leading zeros do
  // not count against the number: "0001234" is 1234, although it has more digits than 1300.
  const struct {
    const char* keys;
    int32_t number;
    bool message;  // the not-present wait came before the number
  } cases[] = {
      {"0\r5\r", 5, false},      {"ab\r6\r", 6, false},
      {"1 2\r\r7\r", 7, false},  {"1301\rx\r1300\r", 1300, true},
      {"12345\r\r8\r", 8, true}, {"9999999\r\r9\r", 9, true},
      {"0012\r", 12, false},     {"0001234\r", 1234, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The recorded screens pile up over all the cases, so only those from this index on belong to
    // the present one.
    const size_t first = t.keys.screens().size();
    int32_t n = 0;
    Run(c.keys, [&](Session& x) { n = AskRecordNumber(x, 0); });
    EXPECT_EQ(n, c.number);
    bool shown = false;
    for (size_t i = first; i < t.keys.screens().size(); ++i) {
      const std::string row2 = DumpRow(t.keys.screens()[i], 2);
      // Row 2 may hold the message or the count and nothing else; any other screen fails in the
      // branch below.
      if (row2 == Padded(notPresent)) {
        shown = true;
      } else {
        EXPECT_EQ(row2, Padded("Records in file P[CARDS.fic]:  1300")) << i;
      }
    }
    EXPECT_EQ(shown, c.message);
  }
}

TEST_F(RecordCommandsTest, APromptWithoutTheCountTellsWhy) {
  ASSERT_NO_FATAL_FAILURE(Open({"a", "b"}));
  // With no calls let through first, the first seek fails, and so the count cannot be learnt. The
  // single Enter in the keys answers the error message; the prompt never reads a number.
  t.files.FailAfter(FileOp::kSeek, 0, FileError::kIo);
  // Starts at -1 so that the 0 expected below has to come from the call.
  int32_t n = -1;
  Run("\r", [&](Session& x) { n = AskRecordNumber(x, 0); });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DumpRow(t.keys.screens().back(), 2),
            Padded("Error reading source file: input/output error  Press <enter> to continue "));
}

TEST_F(RecordCommandsTest, EscCancelsThePrompt) {
  ASSERT_NO_FATAL_FAILURE(Open({"a"}));
  int result = 0;
  // The "1" already typed is dropped: Esc cancels whatever the field holds, and both prompt rows
  // are cleared.
  Run("1\x1b", [&](Session& x) { result = EditRecordCommand(x, EditMode::kAskNumber, 0); });
  EXPECT_EQ(result, 27);
  EXPECT_EQ(t.Row(1), Padded(""));
  EXPECT_EQ(t.Row(2), Padded(""));
}

TEST_F(RecordCommandsTest, AddOnAnEmptyFileStoresRecordOne) {
  ASSERT_NO_FATAL_FAILURE(Open({}));
  int result = 0;
  // End stores record 1 and opens an empty record 2, which Abort drops. The result is therefore
  // the letter of the second editor run, not of the one that stored.
  Run("cat\r" + kEnd + kAbort, [&](Session& x) { result = AddRecords(x, AddMode::kEdit, 0); });
  EXPECT_EQ(result, kEditAbort);
  // Exactly one record, at offset 256; the second, empty one is not stored.
  ASSERT_EQ(Source().size(), 256u + kLength);
  EXPECT_EQ(Stored(1), Slot("cat\r"));
  EXPECT_EQ(RecordCount(s, 0), 1);
  EXPECT_EQ(DumpRow(t.keys.screens()[0], 2), Padded("Adding Record # 1 in P[CARDS.fic]"));
  EXPECT_EQ(DumpRow(t.keys.screens().back(), 2), Padded("Adding Record # 2 in P[CARDS.fic]"));
  // Found at once: its trigram is in the map.
  s.storage.slots[0].mapSector = 1;
  ASSERT_EQ(ReadMapSector(s, 0), 1);
  // The map has one 16-bit word, low byte first, for each trigram value. For "cat" the value is
  // (9900 + 970 + 116) % 251 = 10986 % 251 = 193, so its word starts at byte 386 of the sector.
  const int cat = (100 * 'c' + 10 * 'a' + 't') % 251;
  const uint8_t* word = s.storage.mapSectorBuffer + 2 * cat;
  // Tests the whole word for equality, so the bit of record 1 must be set and no other record's
  // bit may be.
  EXPECT_EQ(word[0] | word[1] << 8, mapBitMask[1]);
}

TEST_F(RecordCommandsTest, AbortLeavesNoDroppedTextInTheWindow) {
  const struct {
    const char* what;
    std::string keys;
    int (*command)(Session&);
  } cases[] = {
      {"Add", "dropped text" + kAbort, [](Session& x) { return AddRecords(x, AddMode::kEdit, 0); }},
      // Record 1 edited: the typed words go in front of "one".
      {"Edit", "1\rdropped text" + kAbort,
       [](Session& x) { return EditRecordCommand(x, EditMode::kAskNumber, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is made anew for each case, so both start from the single record "one".
    ASSERT_NO_FATAL_FAILURE(Open({"one\r"}));
    const std::string source = Source();
    int result = 0;
    Run(c.keys, [&](Session& x) { result = c.command(x); });
    EXPECT_EQ(result, kEditAbort);
    // The last screen recorded is the one on which the menu waited for its A, when the window had
    // not been cleared yet.
    EXPECT_EQ(Source(), source);
    // While the editor menu was up the text was in view; now it is gone.
    EXPECT_EQ(DumpRow(t.keys.screens().back(), 4).substr(3, 12), "dropped text");
    for (int row = 4; row <= 20; ++row) EXPECT_EQ(t.Row(row, 1, 78), std::string(78, ' ')) << row;
  }
}

TEST_F(RecordCommandsTest, AddAfterTheLastRecord) {
  ASSERT_NO_FATAL_FAILURE(Open({"one", "two"}));
  // Each End stores and goes on to a new record, so the Abort falls on an empty fifth one and the
  // count stays at 4.
  Run("three\r" + kEnd + "four\r" + kEnd + kAbort,
      [](Session& x) { AddRecords(x, AddMode::kEdit, 0); });
  EXPECT_EQ(RecordCount(s, 0), 4);
  EXPECT_EQ(Stored(3), Slot("three\r"));
  EXPECT_EQ(Stored(4), Slot("four\r"));
  EXPECT_EQ(DumpRow(t.keys.screens()[0], 2), Padded("Adding Record # 3 in P[CARDS.fic]"));
}

TEST_F(RecordCommandsTest, AddKeepsTheRecordTypedBeforeCtrlPage) {
  for (const std::string& key : {kCtrlPgDn, kCtrlPgUp}) {
    // The second byte tells the keys apart; the first is zero in both.
    SCOPED_TRACE(key[1]);
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(x, 0, "CARDS.fic", kLength, {"one"}));
    int result = 0;
    // No Abort follows the page key: the command has to end by itself after storing, and would
    // otherwise open another record and ask for more keys.
    fresh.RunReadingEveryKey("typed\r" + key,
                             [&](Session& y) { result = AddRecords(y, AddMode::kEdit, 0); });
    EXPECT_EQ(result, key == kCtrlPgDn ? kEditNext : kEditPrevious);
    const std::string source = fresh.files.FileContents("CARDS.fic");
    ASSERT_EQ(source.size(), 256u + 2 * kLength);
    EXPECT_EQ(source.substr(256 + kLength), Slot("typed\r"));
  }
}

TEST_F(RecordCommandsTest, AddStoresAGivenRecordWithoutEditing) {
  ASSERT_NO_FATAL_FAILURE(Open({"one"}));
  // The stored slot is the buffer's full record length, so it is cleared first; otherwise older
  // bytes could follow the five copied here.
  ClearBuffer(kLength, s.storage.recordBuffer);
  std::memcpy(s.storage.recordBuffer, "given", 5);
  int result = 0;
  // The empty key string shows that neither the editor nor a message waits for a key.
  Run("", [&](Session& x) { result = AddRecords(x, AddMode::kStoreBuffer, 0); });
  EXPECT_EQ(result, kEditStore);
  EXPECT_EQ(Stored(2), Slot("given"));
  EXPECT_EQ(t.Row(2), Padded("Adding Record # 2 in P[CARDS.fic]"));
}

TEST_F(RecordCommandsTest, EditStoresTheRecordChosen) {
  ASSERT_NO_FATAL_FAILURE(Open({"one\r", "two\r", "three\r"}));
  int result = 0;
  Run("2\rnew" + kEnd, [&](Session& x) { result = EditRecordCommand(x, EditMode::kAskNumber, 0); });
  EXPECT_EQ(result, kEditStore);
  EXPECT_EQ(Stored(1), Slot("one\r"));
  EXPECT_EQ(Stored(2), Slot("new\r"));
  EXPECT_EQ(Stored(3), Slot("three\r"));
  // The first key read in the editor.
  const std::string& editing = t.keys.screens()[2];
  EXPECT_EQ(DumpRow(editing, 1), Padded(""));
  EXPECT_EQ(DumpRow(editing, 2), Padded("Editing Record # 2 in P[CARDS.fic]"));
}

TEST_F(RecordCommandsTest, NothingOfTheOldTextStaysBehindAShorterOne) {
  ASSERT_NO_FATAL_FAILURE(Open({"abcdefgh\r"}));
  // Four deletions leave "efgh" and its line end. The editor puts only one zero byte behind the
  // packed text, so the rest of the old text has to be cleared before the slot is written.
  Run("1\r" + kDel + kDel + kDel + kDel + kEnd,
      [](Session& x) { EditRecordCommand(x, EditMode::kAskNumber, 0); });
  EXPECT_EQ(Stored(1), Slot("efgh\r"));
}

TEST_F(RecordCommandsTest, ARecordTheEditorsSearchReadLeavesNothingInANewOne) {
  ASSERT_NO_FATAL_FAILURE(Open({"a long record found by the search\r"}));
  // The search reads record 1 into the record buffer; quit at the hit, Esc
  // at the key prompt, and End stores the new record.
  Run("new\r\033Slong\rQ\033" + kEnd + kAbort,
      [](Session& x) { AddRecords(x, AddMode::kEdit, 0); });
  // Record 1 is 34 bytes long and the new text 4, so any of its bytes left in the buffer would
  // show up behind "new\r" in the slot.
  EXPECT_EQ(Stored(2), Slot("new\r"));
}

TEST_F(RecordCommandsTest, CtrlPageWalksAndTheEndsReopenThemselves) {
  // Each record opens with the cursor on column 1, where a letter is typed
  // over its text. At the last (first) record Ctrl-PgDn (Ctrl-PgUp) stores
  // it and opens it again: the next letter goes on column 1 again.
  const struct {
    const char* name;
    std::string key;
    std::vector<std::string> records;
  } cases[] = {
      {"down", kCtrlPgDn, {"one\r", "Awo\r", "Chree\r"}},
      {"up", kCtrlPgUp, {"Cne\r", "Awo\r", "three\r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession fresh;
    Session& x = fresh.session;
    InitialiseState(x);
    ASSERT_NO_FATAL_FAILURE(
        OpenNewCardFile(x, 0, "CARDS.fic", kLength, {"one\r", "two\r", "three\r"}));
    int result = 0;
    // Going down: A makes record 2 "Awo", B makes record 3 "Bhree", and the page key stores and
    // reopens it, so that C on column 1 gives "Chree". Going up, record 1 becomes "Bne" and then
    // "Cne". The last page key stores the C before Abort, which would otherwise lose it.
    fresh.RunReadingEveryKey("2\rA" + c.key + "B" + c.key + "C" + c.key + kAbort, [&](Session& y) {
      result = EditRecordCommand(y, EditMode::kAskNumber, 0);
    });
    EXPECT_EQ(result, kEditAbort);
    const std::string source = fresh.files.FileContents("CARDS.fic");
    ASSERT_EQ(source.size(), 256u + 3 * kLength);
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(source.substr(256 + (n - 1) * kLength, kLength), Slot(c.records[n - 1])) << n;
    }
  }
}

TEST_F(RecordCommandsTest, RecordsPassedThroughUnchangedAreNotWrittenAgain) {
  // Each would come back otherwise from the editor: a line end added, the
  // tab dropped, the long line wrapped.
  ASSERT_NO_FATAL_FAILURE(Open({"no line end", "a\ttab\r",
                                "one two three four five six seven eight nine ten eleven twelve "
                                "thirteen\r"}));
  const std::string source = Source();
  const std::string map = t.files.FileContents("CARDS.map");
  const struct {
    const char* name;
    std::string keys;
    char mode;
  } cases[] = {
      {"Ctrl-PgDn to the last record and past it, End",
       "1\r" + kCtrlPgDn + kCtrlPgDn + kCtrlPgDn + kEnd, 'M'},
      {"Ctrl-PgUp to the first record, End", "3\r" + kCtrlPgUp + kCtrlPgUp + kEnd, 'M'},
      {"from the browse menu, End", kEnd, 'S'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the browse menu case uses this; the others ask for the number.
    s.storage.slots[0].currentRecord = 2;
    const int writes = t.files.Calls(FileOp::kWrite);
    int result = 0;
    Run(c.keys,
        [&](Session& x) { result = EditRecordCommand(x, static_cast<EditMode>(c.mode), 0); });
    EXPECT_EQ(result, kEditStore);
    // Counting the writes also catches a record rewritten with the very same bytes, which
    // comparing the contents would miss.
    EXPECT_EQ(t.files.Calls(FileOp::kWrite), writes);
    EXPECT_EQ(Source(), source);
    EXPECT_EQ(t.files.FileContents("CARDS.map"), map);
  }
  // A change is stored as before.
  Run("2\rX" + kCtrlPgDn + kEnd, [](Session& x) { EditRecordCommand(x, EditMode::kAskNumber, 0); });
  // X replaces the "a", and since the record is now changed it is stored as the editor laid it
  // out, without its tab. Record 3, opened next and left untouched, keeps its long line.
  EXPECT_EQ(Stored(2), Slot("Xtab\r"));
  EXPECT_EQ(Stored(3), source.substr(256 + 2 * kLength, kLength));
}

TEST_F(RecordCommandsTest, AbortStoresNothing) {
  ASSERT_NO_FATAL_FAILURE(Open({"one\r", "two\r"}));
  const std::string source = Source();
  const int writes = t.files.Calls(FileOp::kWrite);
  int result = 0;
  // Abort leaves the editor without packing the lines into the text, so even typed changes cause
  // no write.
  Run("1\rchanged" + kAbort,
      [&](Session& x) { result = EditRecordCommand(x, EditMode::kAskNumber, 0); });
  EXPECT_EQ(result, kEditAbort);
  EXPECT_EQ(Source(), source);
  EXPECT_EQ(t.files.Calls(FileOp::kWrite), writes);
}

TEST_F(RecordCommandsTest, ARecordTooLongToEditGoesBackToWhereItWasChosen) {
  // 61 paragraphs need 61 lines.
  std::string tall;
  // 61 times two bytes is 122, which fits the record length of 200; it is the editor's limit of 60
  // lines that refuses this record, not its size.
  for (int i = 0; i < 61; ++i) tall += "a\r";
  ASSERT_NO_FATAL_FAILURE(Open({"one\r", tall, "three\r"}, 200));
  const std::string tooLong = "Record is too long to edit!  Press <enter> to continue ";
  // Asked for at the prompt, and reached with Ctrl-PgDn: both times the
  // prompt asks again, and Esc there ends the command.
  int result = 0;
  // In order: "2" is chosen and refused, Enter answers the message, "1" is chosen, X replaces its
  // first letter, Ctrl-PgDn stores it and reaches record 2, Enter answers the second message, and
  // Esc cancels the prompt.
  Run("2\r\r1\rX" + kCtrlPgDn + "\r\x1b",
      [&](Session& x) { result = EditRecordCommand(x, EditMode::kAskNumber, 0); });
  EXPECT_EQ(result, 27);
  EXPECT_EQ(Stored(1, 200), Slot("Xne\r", 200));
  EXPECT_EQ(Stored(2, 200), Slot(tall, 200));
  // The message came up twice.
  int waits = 0;
  bool shown = false;
  for (const std::string& screen : t.keys.screens()) {
    bool now = false;
    for (int row = 1; row <= 24; ++row) now = now || DumpRow(screen, row) == Padded(tooLong);
    // A message can stay up over several keys, so it is counted only on the screen where it first
    // appears.
    if (now && !shown) ++waits;
    shown = now;
  }
  EXPECT_EQ(waits, 2);
  // From the browse menu the command ends.
  s.storage.slots[0].currentRecord = 2;
  // No prompt exists to go back to here, so the one Enter answers the message and the editor's own
  // code is returned.
  Run("\r", [&](Session& x) { result = EditRecordCommand(x, EditMode::kCurrentRecord, 0); });
  EXPECT_EQ(result, kEditTooLong);
  EXPECT_EQ(Stored(2, 200), Slot(tall, 200));
}

TEST_F(RecordCommandsTest, FromTheBrowseMenuTheCurrentRecordIsEdited) {
  ASSERT_NO_FATAL_FAILURE(Open({"one\r", "two\r"}));
  s.storage.slots[0].currentRecord = 2;
  int result = 0;
  // No number is typed: the first key already goes to the editor, where T replaces the "t" of
  // record 2.
  Run("T" + kEnd, [&](Session& x) { result = EditRecordCommand(x, EditMode::kCurrentRecord, 0); });
  EXPECT_EQ(result, kEditStore);
  EXPECT_EQ(Stored(2), Slot("Two\r"));
  EXPECT_EQ(s.storage.slots[0].currentRecord, 2);
}

TEST_F(RecordCommandsTest, AReadOnlyFileEndsTheCommandAtItsRefusal) {
  ASSERT_NO_FATAL_FAILURE(Open({"one\r", "two\r"}));
  s.storage.slots[0].readOnly = true;
  const std::string source = Source();
  const std::string map = t.files.FileContents("CARDS.map");
  const std::string refusal = "File is read only!  Press <enter> to continue ";
  const struct {
    const char* name;
    std::string keys;
    char mode;
    bool add;
  } cases[] = {
      {"edit, Ctrl-PgDn", "1\rX" + kCtrlPgDn + "\r", 'M', false},
      {"edit, End", "1\rX" + kEnd + "\r", 'M', false},
      {"add, End", "new" + kEnd + "\r", 'M', true},
      {"add, Ctrl-PgUp", "new" + kCtrlPgUp + "\r", 'M', true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t first = t.keys.screens().size();
    int result = -1;
    Run(c.keys, [&](Session& x) {
      result = c.add ? AddRecords(x, static_cast<AddMode>(c.mode), 0)
                     : EditRecordCommand(x, static_cast<EditMode>(c.mode), 0);
    });
    EXPECT_EQ(result, 0);
    // One refusal, at the last key read; no other record was opened.
    EXPECT_EQ(DumpRow(t.keys.screens().back(), 2), Padded(refusal));
    // Stops before the last screen, the only one that may show the refusal.
    for (size_t i = first; i + 1 < t.keys.screens().size(); ++i) {
      EXPECT_NE(DumpRow(t.keys.screens()[i], 2), Padded(refusal)) << i;
    }
    EXPECT_EQ(Source(), source);
    EXPECT_EQ(t.files.FileContents("CARDS.map"), map);
  }
}

TEST_F(RecordCommandsTest, OnlyCardFilesOfTextHaveAnEditor) {
  ASSERT_NO_FATAL_FAILURE(Open({"one\r"}));
  s.storage.slots[0].fileType = FileType::kDataCard;
  const std::string source = Source();
  // Together with the empty key string this shows that the file type is checked before any file is
  // touched or any prompt appears.
  const int calls = t.files.Calls(FileOp::kAny);
  Run("", [](Session& x) {
    EXPECT_EQ(AddRecords(x, AddMode::kEdit, 0), 0);
    EXPECT_EQ(EditRecordCommand(x, EditMode::kAskNumber, 0), 0);
    EXPECT_EQ(EditRecordCommand(x, EditMode::kCurrentRecord, 0), 0);
  });
  EXPECT_EQ(t.files.Calls(FileOp::kAny), calls);
  EXPECT_EQ(Source(), source);
}

TEST_F(RecordCommandsTest, AddAndEditStoreAUtf8RecordAsTyped) {
  ASSERT_NO_FATAL_FAILURE(Open({"one\r"}));
  // The editor takes its measure of characters from the slot's encoding when a record is opened,
  // so this has to be set before the commands run.
  s.storage.slots[0].encoding = TextEncoding::kUtf8;
  const std::string muller = "M\xc3\xbcller";            // Müller
  const std::string tokyo = "\xe6\x9d\xb1\xe4\xba\xac";  // 東京
  Run(muller + "\r" + kEnd + kAbort, [](Session& x) { AddRecords(x, AddMode::kEdit, 0); });
  EXPECT_EQ(Stored(2), Slot(muller + "\r"));
  // Record 2 again: 東京 inserted before it, the ü deleted (one Del, two
  // bytes).
  Run("2\r" + std::string("\0R", 2) + tokyo + " " + std::string("\0M", 2) + kDel + kEnd,
      [](Session& x) { EditRecordCommand(x, EditMode::kAskNumber, 0); });
  // After the insertion the cursor stands on the M; one key moves it past, and Del removes both
  // bytes of the ü. Taking out only one would leave a broken character in the slot.
  EXPECT_EQ(Stored(2), Slot(tokyo + " Mller\r"));
}

}  // namespace
}  // namespace fich
