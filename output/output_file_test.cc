/*
 * Runs the output file dialog, the opening and closing of the stream and the writing of records
 * against scripted keys, in-memory files and a printer that keeps what it gets, then compares file
 * contents, the stored name and the screens. A screen is recorded at each key read, so a screen's
 * index is the position of the key that was read from it. Table tests build a new TestSession per
 * case, hiding the fixture's t and s, so no open file or planted fault passes from one case to the
 * next. The last test drives the whole program instead.
 */
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::DumpAttr;
using testing::DumpRow;
using testing::FileOp;
using testing::Padded;
using testing::ProgramEnded;
using testing::TestSession;

const std::string kEsc = "\x1b";

// Holds an initialised session with screen recording on. Recorded screens add up over a test, so
// after a second Command the indexes go on from the first one's keys.
class OutputFileTest : public ::testing::Test {
 protected:
  OutputFileTest() {
    InitialiseState(s);
    t.keys.RecordScreens(true);
  }

  void Command(const std::string& keys) {
    t.RunReadingEveryKey(keys, [](Session& s) { OutputFileCommand(s); });
  }

  // Fills in just what the output code reads of a slot: FirstOpenSlot looks at the status,
  // MakeOutputName at the file name and WriteRecordToOutput at the type. 'F' makes the slot a text
  // file, which is refused for output.
  void OpenSlot(int slot, const char* name, char type = 'T') {
    FileSlot& f = s.storage.slots[slot];
    f.status = SlotStatus::kOpen;
    f.fileType = static_cast<FileType>(type);
    std::strcpy(f.fileName, name);
  }

  // Opens the output file `name` in `mode` without the dialog.
  void OpenOutput(const char* name, char mode = 'w') {
    // Mode 'a' adds to the file, while 'w' creates it empty. The ASSERT below leaves this helper
    // and not the calling test, which runs on after a failure.
    std::strcpy(s.storage.outputName, name);
    s.output.outputMode = static_cast<OutputMode>(mode);
    ASSERT_EQ(OpenOutputFile(s), 1);
  }

  // Writes `text` as the record of slot 0, reading `keys` on the way.
  void Write(const std::string& text, const std::string& keys = "") {
    // The buffer is cleared whole because the record ends at its first NUL: without that, a short
    // text would keep the tail of a longer one before it. The text itself must hold no NUL and be
    // shorter than the buffer.
    std::memset(s.storage.recordBuffer, 0, sizeof s.storage.recordBuffer);
    std::memcpy(s.storage.recordBuffer, text.data(), text.size());
    t.RunReadingEveryKey(keys, [](Session& s) { WriteRecordToOutput(s, 0); });
  }

  std::string Name() const { return s.storage.outputName; }
  // Uses at(), so asking for a screen beyond the last key read throws instead of reading past the
  // end.
  const std::string& ScreenAt(size_t i) { return t.keys.screens().at(i); }

  TestSession t;
  // Has to follow t, since members are initialised in the order they are declared.
  Session& s = t.session;
};

// The base may have 10 characters before the dot. ABCDEFGHIJ stops the count at 10 and gets its
// ".out"; with ABCDEFGHIJK the count reaches 11 and the name is emptied. A drive prefix counts
// too: a:CARDS is 7 characters.
TEST_F(OutputFileTest, NameRule) {
  struct Case {
    const char* typed;
    const char* slotName;
    const char* name;
  };
  const Case cases[] = {
      {"NOTES", "CARDS.FIC", "NOTES.out"},
      {"REPORT.TXT", "CARDS.FIC", "REPORT.out"},
      {"", "a:CARDS.fic", "a:CARDS.out"},
      {"ABCDEFGHIJ", "CARDS.FIC", "ABCDEFGHIJ.out"},
      {"ABCDEFGHIJ.TXT", "CARDS.FIC", "ABCDEFGHIJ.out"},
      // ".out" after eleven characters would not fit the field.
      {"ABCDEFGHIJK", "CARDS.FIC", ""},
      {"ABCDEFGHIJKL.T", "CARDS.FIC", ""},
      {"", "ABCDEFGHIJKLMN", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OpenSlot(0, c.slotName);
    // Leaves 'z' behind the typed text, so a result without its own terminating NUL would show a
    // tail of them.
    std::memset(s.storage.outputName, 'z', kFileNameSize);
    std::strcpy(s.storage.outputName, c.typed);
    MakeOutputName(s, 0);
    EXPECT_EQ(Name(), c.name);
  }
}

// Slots 0 and 2 are open and the default comes from slot 0, the lower one. The keys are Enter for
// the default name, 'a' to add and 'n' for no routing, which gives three screens, 0 to 2.
TEST_F(OutputFileTest, EnterTakesTheFirstOpenFilesName) {
  OpenSlot(0, "CARDS.FIC");
  OpenSlot(2, "NOTES.TXT", 'F');
  Command("\ran");
  EXPECT_EQ(t.ScreenRow(0, 1), Padded("Enter the name of output file: "));
  EXPECT_EQ(t.ScreenRow(0, 2), Padded("Press <ENTER> for CARDS.out "));
  // Column 79 lies well past the text, so this shows that the highlight fills the whole row.
  EXPECT_EQ(DumpAttr(ScreenAt(0), 2, 79), s.highlightAttr);
  EXPECT_EQ(t.ScreenRow(1, 1), Padded("Output file is CARDS.out "));
  EXPECT_EQ(t.ScreenRow(1, 2),
            Padded("(A)dd to present file contents or (D)elete old and create a new file? "));
  EXPECT_EQ(t.ScreenRow(2, 2),
            Padded("Do you wish to route all records written to disk to printer also? (Y/N) "));
  EXPECT_EQ(Name(), "CARDS.out");
  EXPECT_TRUE(OutputFileOpen(s));
  EXPECT_TRUE(t.files.Exists("CARDS.out"));
  EXPECT_EQ(t.Row(0).substr(62, 12), "O[CARDS.out]");
}

TEST_F(OutputFileTest, AUtf8NameIsTypedAndShownAsItIs) {
  // Whether row `row` of some screen recorded began with `text`.
  const auto shown = [&](int row, const std::string& text) {
    // Searches all recorded screens, so the check holds however many key reads a two-byte letter
    // takes.
    for (const std::string& screen : t.keys.screens()) {
      if (DumpRow(screen, row).rfind(text, 0) == 0) return true;
    }
    return false;
  };
  OpenSlot(0, "\xce\xb1\xce\xb2.fic");
  Command("M\xc3\xbcller\rdn");
  EXPECT_TRUE(shown(2, "Press <ENTER> for \xce\xb1\xce\xb2.out "));
  EXPECT_TRUE(shown(1, "Output file is M\xc3\xbcller.out "));
  EXPECT_EQ(Name(), "M\xc3\xbcller.out");
  EXPECT_TRUE(t.files.Exists("M\xc3\xbcller.out"));
  std::string filesLine;
  // Collected cell by cell, because ü is two bytes in one column and a byte offset would not match
  // the column. "O[Müller.out]" fills the 13 columns 62 to 74.
  for (int col = 62; col < 75; ++col) filesLine += CellText(s.screen.cell(0, col));
  EXPECT_EQ(filesLine, "O[M\xc3\xbcller.out]");

  // The field keeps to the name's 14 bytes (a fifth 東 is refused with the
  // bell), and ".out" to the 10 bytes before it.
  const std::string kEast = "\xe6\x9d\xb1";
  const uint64_t bells = s.screen.bellCount();
  // 'y' closes the file left open above. Four of the letters make 12 bytes; a fifth would make 15
  // and is refused, the one bell counted. Enter then offers 12 bytes without a dot, more than the
  // 10 allowed, so the name is asked again. Three letters make 9 bytes and pass.
  Command("y" + kEast + kEast + kEast + kEast + kEast + "\r" + kEast + kEast + kEast + "\rdn");
  EXPECT_EQ(s.screen.bellCount() - bells, 1u);
  EXPECT_EQ(Name(), kEast + kEast + kEast + ".out");
}

TEST_F(OutputFileTest, NamesThatCannotBeTakenAreAskedAgain) {
  // No file open: Enter has no default. A name too long for ".out" is
  // refused as well.
  Command("\rABCDEFGHIJK\rNOTES\rdn");
  // With no slot open there is no default to offer, so row 2 stays blank at the first prompt.
  EXPECT_EQ(t.ScreenRow(0, 2), std::string(80, ' '));
  EXPECT_EQ(Name(), "NOTES.out");
  EXPECT_TRUE(OutputFileOpen(s));
}

TEST_F(OutputFileTest, EscGoesBackOneStep) {
  Command(kEsc);
  EXPECT_EQ(Name(), "");
  EXPECT_FALSE(OutputFileOpen(s));

  // Name X, Esc at the mode; name Y, x is ignored, a, Esc at the routing;
  // d, y.
  Command("X\r" + kEsc + "Y\rxa" + kEsc + "dy");
  EXPECT_EQ(Name(), "Y.out");
  // The first pass through the mode question chose 'a'. Esc at the routing question brought it
  // back, and the later 'd' replaced that choice.
  EXPECT_EQ(s.output.outputMode, OutputMode::kNew);
  EXPECT_EQ(s.output.routeToPrinter, 1);
  // The file is opened after the last question is answered, so a name given up on the way leaves
  // no file behind.
  EXPECT_FALSE(t.files.Exists("X.out"));
  // The ignored key was echoed in the answer's place.
  EXPECT_EQ(t.ScreenRow(1 + 6, 2).substr(70, 1), "x");
}

TEST_F(OutputFileTest, AddAppendsAndDeleteReplaces) {
  struct Case {
    const char* keys;
    bool existing;
    std::string contents;
  };
  const Case cases[] = {
      {"NOTES\ran", true, "old\r\nnew\r\n"},
      {"NOTES\rdn", true, "new\r\n"},
      {"NOTES\ran", false, "new\r\n"},
      {"NOTES\rdn", false, "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys) + (c.existing ? " existing" : " missing"));
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    // The slot is not marked open: WriteRecordToOutput checks the type and leaves the status
    // alone.
    s.storage.slots[0].fileType = FileType::kTextCard;
    // Names match without regard to case, as card file names do.
    if (c.existing) t.files.PutFile("notes.OUT", "old\r\n");
    t.keys.Add(c.keys);
    t.RunUntilEnd([](Session& s) { OutputFileCommand(s); });
    std::strcpy(s.storage.recordBuffer, "new");
    WriteRecordToOutput(s, 0);
    EXPECT_EQ(t.files.FileContents("NOTES.out"), c.contents);
    // A count of 1 proves that the existing notes.OUT was used and no second file was made beside
    // it.
    EXPECT_EQ(t.files.FileNames().size(), 1u);
  }
}

TEST_F(OutputFileTest, RecordsAreWrittenAsStoredAndReachTheDisk) {
  OpenSlot(0, "CARDS.FIC");
  OpenOutput("NOTES.out");
  // Creating the file flushes it once already, so the count is taken after the open. The two
  // records must then add exactly one flush each.
  const int flushes = t.files.Calls(FileOp::kFlush);
  const std::string record = "\x05\x01\x30line\tone\r\nx\x01\x7f";
  Write(record);
  Write(record);
  EXPECT_EQ(t.files.FileContents("NOTES.out"), record + "\r\n" + record + "\r\n");
  EXPECT_EQ(t.files.Calls(FileOp::kFlush), flushes + 2);
  // A record longer than the stream's buffer.
  const std::string longRecord(1300, 'q');
  // Here the buffer fills up in mid-record and is written out on the way. No byte may be lost or
  // doubled where the pieces meet.
  Write(longRecord);
  EXPECT_EQ(t.files.FileContents("NOTES.out"),
            record + "\r\n" + record + "\r\n" + longRecord + "\r\n");
  EXPECT_EQ(s.screen.cursorRow(), 23);
  EXPECT_EQ(s.screen.cursorCol(), 39);
  EXPECT_EQ(t.printer.printed(0), "");
}

// The slot's encoding changes between two records going to the same file. The bytes must come out
// unconverted both times, so the file ends up holding both encodings.
TEST_F(OutputFileTest, EveryEncodingWritesItsStoredBytes) {
  const struct {
    TextEncoding encoding;
    std::string record;
  } cases[] = {
      {TextEncoding::kCodePage437, "M\x81ller \xe1\r\nx"},
      {TextEncoding::kUtf8, "M\xc3\xbcller \xce\xb1 \xe6\x9d\xb1 e\xcc\x81\r\nx"},
  };
  OpenSlot(0, "CARDS.FIC");
  OpenOutput("NOTES.out");
  std::string written;
  for (const auto& c : cases) {
    s.storage.slots[0].encoding = c.encoding;
    Write(c.record);
    written += c.record + "\r\n";
    EXPECT_EQ(t.files.FileContents("NOTES.out"), written);
  }
}

TEST_F(OutputFileTest, AWrittenRecordHoldsItsSignInView) {
  OpenSlot(0, "CARDS.FIC");
  OpenOutput("NOTES.out");
  Write("one");
  // The sign is wiped before the call returns, so it can be seen only in the screen captured
  // during the hold.
  ASSERT_EQ(t.display.held().size(), 1u);
  EXPECT_EQ(t.display.held()[0].milliseconds, 300);
  EXPECT_EQ(DumpRow(t.display.held()[0].screen, 22).substr(62, 8), "writing ");
  // Blanked again afterwards.
  EXPECT_EQ(t.Row(22, 62, 8), "        ");
  EXPECT_EQ(t.files.FileContents("NOTES.out"), "one\r\n");
}

TEST_F(OutputFileTest, RoutingPrintsEveryRecordWritten) {
  OpenSlot(0, "CARDS.FIC");
  OpenOutput("NOTES.out");
  s.output.routeToPrinter = 1;
  Write("one");
  Write("two");
  // The six line feeds come once, ahead of the first record; the second follows on the same page.
  // On paper a record ends in a bare line feed, in the file in CR LF.
  EXPECT_EQ(t.printer.printed(0), std::string(6, '\n') + "one\ntwo\n");
  EXPECT_EQ(t.files.FileContents("NOTES.out"), "one\r\ntwo\r\n");
}

TEST_F(OutputFileTest, TextFilesAreRefused) {
  OpenSlot(0, "NOTES.TXT", 'F');
  OpenOutput("NOTES.out");
  // The Enter answers the wait that follows the refusal message.
  Write("one", "\r");
  EXPECT_EQ(t.ScreenRow(0, 22),
            Padded("You cannot output non-Fich files!  Press <enter> to continue "));
  EXPECT_EQ(t.files.FileContents("NOTES.out"), "");
}

// Both modes must fail without leaving a handle open. In the 'a' case without a file, Open reports
// it missing, OpenStream goes on to create it, and the flush after that is what fails.
TEST_F(OutputFileTest, OpenFailureShowsErrorInTheName) {
  struct Case {
    const char* name;
    FileOp op;
    char mode;
    bool existing;
  };
  const Case cases[] = {
      {"create fails", FileOp::kCreate, 'w', false},
      {"an existing file that cannot be opened is not emptied", FileOp::kOpen, 'a', true},
      {"the new folder entry cannot be saved", FileOp::kFlushFolder, 'w', false},
      {"the emptied file cannot be saved", FileOp::kFlush, 'w', true},
      {"a file created for adding cannot be saved", FileOp::kFlush, 'a', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    if (c.existing) t.files.PutFile("LONGNAME.out", "old");
    // The number is how many calls still succeed before the fault: 0 hits the next one.
    t.files.FailAfter(c.op, 0, FileError::kNoPermission);
    std::strcpy(s.storage.outputName, "LONGNAME.out");
    s.output.outputMode = static_cast<OutputMode>(c.mode);
    const uint64_t bells = s.screen.bellCount();
    EXPECT_EQ(OpenOutputFile(s), 0);
    EXPECT_FALSE(OutputFileOpen(s));
    // The error text is 8 bytes long and covers LONGNAME exactly, so the old ".out" still shows
    // behind it.
    EXPECT_EQ(std::string(s.storage.outputName), "ERROR**\n.out");
    EXPECT_EQ(s.screen.bellCount(), bells + 1);
    EXPECT_TRUE(t.files.OpenHandles().empty());
    // The open fails for lack of permission, not because the file is missing, so OpenStream must
    // not go on to Create, which would empty it.
    if (c.existing && c.mode == 'a') {
      EXPECT_EQ(t.files.FileContents("LONGNAME.out"), "old");
    }
  }
}

TEST_F(OutputFileTest, AfterAFailedOpenTheNameIsAskedAtOnce) {
  // The fault hits one create and is then used up, so the second Command can succeed.
  t.files.FailAfter(FileOp::kCreate, 0, FileError::kNoPermission);
  Command("BAD\rdn");
  EXPECT_EQ(Name().substr(0, 8), "ERROR**\n");
  // N would keep the file at the close question; here it is a name.
  Command("NEW\rdn");
  EXPECT_EQ(Name(), "NEW.out");
  EXPECT_TRUE(OutputFileOpen(s));
}

TEST_F(OutputFileTest, WriteFailuresAreReported) {
  struct Case {
    const char* name;
    std::function<void(testing::MemoryFileServices&)> fault;
  };
  const Case cases[] = {
      {"write fails",
       [](testing::MemoryFileServices& f) { f.FailAfter(FileOp::kWrite, 0, FileError::kNoSpace); }},
      {"short write", [](testing::MemoryFileServices& f) { f.ShortWriteAfter(0, 2); }},
      {"flush fails",
       [](testing::MemoryFileServices& f) { f.FailAfter(FileOp::kFlush, 0, FileError::kIo); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    s.storage.slots[0].fileType = FileType::kTextCard;
    std::strcpy(s.storage.outputName, "NOTES.out");
    s.output.outputMode = OutputMode::kNew;
    s.output.routeToPrinter = 1;
    ASSERT_EQ(OpenOutputFile(s), 1);
    // Set after the open, which flushes the new file itself and would otherwise run into the flush
    // fault.
    c.fault(t.files);
    std::strcpy(s.storage.recordBuffer, "one");
    t.keys.Add("\r");
    t.keys.RecordScreens(true);
    t.RunUntilEnd([](Session& s) { WriteRecordToOutput(s, 0); });
    ASSERT_EQ(t.keys.screens().size(), 1u);
    EXPECT_EQ(DumpRow(t.keys.screens()[0], 22),
              Padded("Error while writing to output file.  Press <enter> to continue "));
    EXPECT_EQ(t.printer.printed(0), "");  // an incomplete record is not printed
    // The file stays open and takes the next record.
    EXPECT_TRUE(OutputFileOpen(s));
    // Read after the failure, so the check is that the next record follows directly on whatever
    // the file holds then.
    const std::string before = t.files.FileContents("NOTES.out");
    std::strcpy(s.storage.recordBuffer, "two");
    WriteRecordToOutput(s, 0);
    EXPECT_EQ(t.files.FileContents("NOTES.out"), before + "two\r\n");
  }
}

TEST_F(OutputFileTest, AFailedRecordIsCutOffTheFile) {
  // Whatever part of a record reached the file goes again: the file ends
  // with the last whole record, and the next record follows it directly.
  struct Case {
    const char* name;
    std::function<void(testing::MemoryFileServices&)> fault;
    std::string record;
  };
  const std::string longRecord(1300, 'q');  // written out in three pieces
  const Case cases[] = {
      {"short write", [](testing::MemoryFileServices& f) { f.ShortWriteAfter(0, 18); }, "one"},
      {"short write of the last piece",
       [](testing::MemoryFileServices& f) { f.ShortWriteAfter(2, 95); }, longRecord},
      {"the second piece fails",
       [](testing::MemoryFileServices& f) { f.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace); },
       longRecord},
      {"flush fails",
       [](testing::MemoryFileServices& f) { f.FailAfter(FileOp::kFlush, 0, FileError::kIo); },
       "one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    s.storage.slots[0].fileType = FileType::kTextCard;
    t.files.PutFile("NOTES.out", "old");  // added to: a file without a line end
    std::strcpy(s.storage.outputName, "NOTES.out");
    s.output.outputMode = OutputMode::kAdd;
    ASSERT_EQ(OpenOutputFile(s), 1);
    std::strcpy(s.storage.recordBuffer, "zero");
    // This whole record goes in before the fault is set. It fixes the point to cut back to: 3
    // bytes of "old" and 6 of "zero" with CR LF, so 9.
    WriteRecordToOutput(s, 0);
    c.fault(t.files);
    // Without the clearing, "one" copied over "zero" would read "oneo", since memcpy brings no NUL
    // along.
    std::memset(s.storage.recordBuffer, 0, sizeof s.storage.recordBuffer);
    std::memcpy(s.storage.recordBuffer, c.record.data(), c.record.size());
    t.keys.Add("\r");
    t.keys.RecordScreens(true);
    t.RunUntilEnd([](Session& s) { WriteRecordToOutput(s, 0); });
    ASSERT_EQ(t.keys.screens().size(), 1u);
    EXPECT_EQ(DumpRow(t.keys.screens()[0], 22),
              Padded("Error while writing to output file.  Press <enter> to continue "));
    // The cut goes back to where the failed record began. In the flush case too, where the bytes
    // had been written in full, none of them may remain.
    EXPECT_EQ(t.files.FileContents("NOTES.out"), "oldzero\r\n");
    std::strcpy(s.storage.recordBuffer, "two");
    WriteRecordToOutput(s, 0);
    EXPECT_EQ(t.files.FileContents("NOTES.out"), "oldzero\r\ntwo\r\n");
  }
}

// N in either case and Esc keep the file. Other keys close it and lead to the name prompt, where a
// second Esc ends the command, so the closing cases carry one more key. NUL and P together are one
// extended key.
TEST_F(OutputFileTest, CloseQuestion) {
  struct Case {
    std::string keys;
    bool closed;
  };
  const Case cases[] = {
      {"N", false},
      {"n", false},
      {kEsc, false},
      // Any other key closes, and a new name is asked (Esc ends there).
      {"Y" + kEsc, true},
      {"x" + kEsc, true},
      {std::string(1, '\0') + "P" + kEsc, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    std::strcpy(s.storage.outputName, "NOTES.out");
    s.output.outputMode = OutputMode::kAdd;
    ASSERT_EQ(OpenOutputFile(s), 1);
    t.keys.Add(c.keys);
    t.keys.RecordScreens(true);
    ProgramEnded end = t.RunUntilEnd([](Session& s) { OutputFileCommand(s); });
    // Status -1 means that the command returned by itself and the program did not end on the way.
    ASSERT_EQ(end.status, -1);
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(DumpRow(t.keys.screens()[0], 1),
              Padded("Do you wish to close the current output file? (Y/N)"));
    EXPECT_EQ(OutputFileOpen(s), !c.closed);
    // Esc at the name prompt leaves the name empty, so the closed file's name does not come back.
    EXPECT_EQ(std::string(s.storage.outputName), c.closed ? "" : "NOTES.out");
    EXPECT_EQ(t.files.OpenHandles().empty(), c.closed);
    if (c.closed) {
      EXPECT_EQ(DumpRow(t.keys.screens().back(), 1), Padded("Enter the name of output file: "));
      EXPECT_EQ(t.Row(0).substr(62, 1), " ");  // the Files line no longer shows it
    }
  }
}

TEST_F(OutputFileTest, ClosingWritesOutWhatTheStreamHolds) {
  // The quiet close at the program's end reads no key, even on a failure.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    TestSession t;
    Session& s = t.session;
    InitialiseState(s);
    std::strcpy(s.storage.outputName, "NOTES.out");
    s.output.outputMode = OutputMode::kNew;
    ASSERT_EQ(OpenOutputFile(s), 1);
    // The bytes are put in the buffer by hand, because WriteRecordToOutput writes out its whole
    // record and leaves nothing there for the close to find.
    std::memcpy(s.output.buffer, "abc", 3);
    s.output.buffered = 3;
    if (fails) t.files.FailAfter(FileOp::kWrite, 0, FileError::kNoSpace);
    t.keys.RecordScreens(true);
    t.RunUntilEnd([](Session& s) { CloseOutputFileAtEnd(s); });
    EXPECT_TRUE(t.keys.screens().empty());
    // When the write fails the bytes are dropped, yet the handle, name and mode below are reset
    // just as after a good close.
    EXPECT_EQ(t.files.FileContents("NOTES.out"), fails ? "" : "abc");
    EXPECT_FALSE(OutputFileOpen(s));
    EXPECT_EQ(std::string(s.storage.outputName), "");
    EXPECT_EQ(s.output.outputMode, OutputMode::kNone);
    EXPECT_TRUE(t.files.OpenHandles().empty());
  }

  // Closed from the dialog, a failure is reported.
  OpenOutput("NOTES.out");
  std::memcpy(s.output.buffer, "abc", 3);
  s.output.buffered = 3;
  t.files.FailAfter(FileOp::kWrite, 0, FileError::kNoSpace);
  t.RunReadingEveryKey("\r", [](Session& s) { CloseOutputFile(s); });
  EXPECT_EQ(t.ScreenRow(0, 22),
            Padded("Error while writing to output file.  Press <enter> to continue "));
  EXPECT_FALSE(OutputFileOpen(s));
}

// The program itself: Print, Set chooses the second printer, Files, Open,
// Output adds to an existing file with routing on, and the browse menu's
// Print and Write send the hits there. The input then runs out: what was
// written is on disk all the same.
using OutputProgramTest = testing::ProgramTest;

TEST_F(OutputProgramTest, PrintAndWriteFromTheBrowseMenu) {
  WriteFile("CARDS.fic", testing::CardFileBytes("CARDS.fic", 128,
                                                {"Smith in London\rsecond line", "Jones in Paris",
                                                 "\x05\x01\x40smith again\r"}));
  WriteFile("CARDS.out", "old\r\n");
  // After the printer is set and the card file opened, Enter takes the default CARDS.out, 'a' adds
  // to it and 'y' turns routing on. The search for "smith" finds the first and third cards: the
  // first is printed and written, the third written.
  const testing::Outcome o =
      Run(" PS2\r" + kEsc + kEsc + kEsc + "FOCARDS\r\rY" + "FOO\ray" + "Ssmith\rPWSW",
          {"FICH_PRINTER2=printer2.txt"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(DumpRow(o.screen, 0).substr(62, 12), "O[CARDS.out]");
  // The third card ends in a CR of its own, so its CR LF makes "\r\r\n". Control bytes and bare
  // CRs go to the file as stored; the printed copy below has line feeds for the CRs and lacks the
  // control bytes.
  EXPECT_EQ(ReadFile("CARDS.out"),
            "old\r\nSmith in London\rsecond line\r\n\x05\x01\x40smith again\r\r\n");
  // Print, then the routed copies of both writes, on one page.
  EXPECT_EQ(ReadFile("printer2.txt"), std::string(6, '\n') +
                                          "Smith in London\nsecond line\n"
                                          "Smith in London\nsecond line\n"
                                          "smith again\n\n");
  EXPECT_FALSE(Exists("printer.txt"));
}

}  // namespace
}  // namespace fich
