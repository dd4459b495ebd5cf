/*
 * Drives the console services through a test session and compares what they return, print and
 * leave on the screen with expected values. Keys come from the session's own script or from a
 * probe put in its place, which records how many flushes and refreshes came before each read. The
 * fixture is built anew for each test, so no screen, key or printer state carries over.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::Padded;
using namespace std::string_literals;

// The console services over the test doubles.
class ConsoleTest : public ::testing::Test {
 protected:
  void ExpectCursor(int row, int col) const {
    EXPECT_EQ(session_.screen.cursorRow(), row);
    EXPECT_EQ(session_.screen.cursorCol(), col);
  }

  testing::TestSession t_;
  // Refers into t_, which must stay declared above it so that it is constructed first.
  Session& session_ = t_.session;
};

// Keys given as raw bytes, high bits included; each read notes how often
// the printers had been flushed and the display refreshed by then.
class ProbeKeys : public KeySource {
 public:
  ProbeKeys(std::vector<uint8_t> bytes, const testing::RecordingPrinter& printer,
            const testing::NullDisplay& display)
      : bytes_(std::move(bytes)), printer_(printer), display_(display) {}
  KeyRead ReadKey(const ScreenModel&) override {
    flushesSeen.push_back(printer_.flushes());
    refreshesSeen.push_back(display_.refreshes());
    // Past the last byte the read reports ended input, on which GetKey ends the program instead of
    // waiting.
    if (next_ >= bytes_.size()) return KeyRead{KeyEvent::kInputEnded, 0, 0};
    return KeyRead{KeyEvent::kByte, bytes_[next_++], 0};
  }
  KeyRead PollTermination() override { return KeyRead{}; }

  std::vector<int> flushesSeen;
  std::vector<int> refreshesSeen;

 private:
  std::vector<uint8_t> bytes_;
  size_t next_ = 0;
  const testing::RecordingPrinter& printer_;
  const testing::NullDisplay& display_;
};

TEST_F(ConsoleTest, GetKeyDeliversExtendedKeysAsTwoBytes) {
  // The s suffix keeps the embedded NULs, so five bytes are queued; the sixth read finds none
  // left, and the program's end shows as a thrown ProgramEnded.
  t_.keys.Add("\0Hq\0\x04"s);
  EXPECT_EQ(GetKey(session_), 0);
  EXPECT_EQ(GetKey(session_), kScanUp);
  EXPECT_EQ(GetKey(session_), 'q');
  EXPECT_EQ(GetKey(session_), 0);
  EXPECT_EQ(GetKey(session_), kScanCtrlPgUp);
  EXPECT_THROW(GetKey(session_), testing::ProgramEnded);
}

TEST_F(ConsoleTest, GetKeyMasksToSevenBitsAndShowsEverythingFirst) {
  // Ctrl-PgUp's scan code 132 and a byte with the high bit set.
  ProbeKeys probe({0, 132, 0xE1}, t_.printer, t_.display);
  session_.dev.keys = &probe;
  EXPECT_EQ(GetKey(session_), 0);
  EXPECT_EQ(GetKey(session_), 4);
  EXPECT_EQ(GetKey(session_), 'a');
  // One flush and one refresh come before each read, so the nth read sees both counts at n.
  EXPECT_EQ(probe.flushesSeen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(probe.refreshesSeen, (std::vector<int>{1, 2, 3}));
}

TEST_F(ConsoleTest, PrintTextWritesNewlineAsCarriageReturnAndLineFeed) {
  SetCursor(session_, 4, 30);
  PrintText(session_, "Record # %ld \nnext", 12L);
  EXPECT_EQ(t_.Row(4), Padded(std::string(30, ' ') + "Record # 12 "));
  EXPECT_EQ(t_.Row(5), Padded("next"));
  // The text before the newline ends at column 42; the carriage return is what brings "next" back
  // to column 0.
  ExpectCursor(5, 4);
}

TEST_F(ConsoleTest, PrintTextWritesTheUtf8CharactersOfANameOrKeyWhole) {
  SetCursor(session_, 1, 0);
  PrintText(session_, "Enter key %s!", "Ελλάδα&東京");
  std::string row;
  for (int c = 0; c < 24; ++c) row += CellText(session_.screen.cell(1, c));
  EXPECT_EQ(row, "Enter key Ελλάδα&東京!  ");
  // Columns taken: 10 for "Enter key ", 6 Greek letters, 1 for the ampersand, 2 for each of the
  // two wide characters and 1 for the exclamation mark, 22 in all.
  ExpectCursor(1, 22);
}

TEST_F(ConsoleTest, PrinterWriteReturnsStatusAndByte) {
  t_.printer.SetReady(1, false);
  EXPECT_EQ(PrinterWrite(session_, 0, 'A'), kPrinterReady << 8 | 'A');
  // The byte comes back in the low half even though the port refused it: 0x3042 here.
  EXPECT_EQ(PrinterWrite(session_, 1, 'B'), kPrinterNotReady << 8 | 'B');
  EXPECT_EQ(t_.printer.printed(0), "A");
  EXPECT_EQ(t_.printer.printed(1), "");
}

}  // namespace
}  // namespace fich
