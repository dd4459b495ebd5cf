#include "console/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "session.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::Padded;
using namespace std::string_literals;

class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest() {
    InitWindowTable(session_);
    ChooseAttributes(session_);
  }

  void ExpectCursor(int row, int col) const {
    EXPECT_EQ(session_.screen.cursorRow(), row);
    EXPECT_EQ(session_.screen.cursorCol(), col);
  }

  testing::TestSession t_;
  Session& session_ = t_.session;
};

// Esc, Space, a letter, Up and Down arrows, Ctrl-PgUp.
const std::string kNotEnter = "\x1b" " a\0H\0P\0\x04"s;

TEST_F(MessagesTest, WaitForEnterIgnoresEveryOtherKey) {
  t_.keys.Add(kNotEnter + "\r" + "z");
  SetCursor(session_, 22, 0);
  WaitForEnter(session_);
  EXPECT_EQ(t_.keys.remaining(), 1u);
  EXPECT_EQ(t_.Row(22), Padded("Press <enter> to continue "));
  ExpectCursor(kHiddenRow, 0);
}

TEST_F(MessagesTest, WaitForEnterDoesNotEndWithoutEnter) {
  t_.keys.Add(kNotEnter);
  EXPECT_THROW(WaitForEnter(session_), testing::ProgramEnded);
  EXPECT_EQ(t_.keys.remaining(), 0u);
}

TEST_F(MessagesTest, WaitForEnterHidesTheCursorBeforeReading) {
  t_.keys.Add("\r");
  t_.keys.RecordScreens(true);
  SetCursor(session_, 1, 10);
  WaitForEnter(session_);
  ASSERT_EQ(t_.keys.screens().size(), 1u);
  const std::string& shown = t_.keys.screens()[0];
  EXPECT_EQ(testing::DumpRow(shown, 1), Padded(std::string(10, ' ') + "Press <enter> to continue "));
  EXPECT_EQ(testing::DumpRow(shown, 51), "cursor 25 0");
}

struct RowTwoCase {
  const char* name;
  void (*show)(Session&);
  const char* message;
};

class RowTwoMessageTest : public MessagesTest,
                          public ::testing::WithParamInterface<RowTwoCase> {};

TEST_P(RowTwoMessageTest, ShowsTheMessageAndLeavesRowTwoBlank) {
  const RowTwoCase& c = GetParam();
  for (int r = 1; r <= 3; ++r) {
    SetCursor(session_, r, 0);
    WriteCells(session_, kScreenCols, 'x', 0x70);
  }
  SetCursor(session_, 10, 10);
  t_.keys.Add("\x1b\r");
  t_.keys.RecordScreens(true);
  c.show(session_);

  ASSERT_EQ(t_.keys.screens().size(), 2u);
  const std::string& shown = t_.keys.screens()[0];
  EXPECT_EQ(testing::DumpRow(shown, 2), Padded(c.message + "Press <enter> to continue "s));
  EXPECT_EQ(testing::DumpRow(shown, 51), "cursor 25 0");

  EXPECT_EQ(t_.Row(1), std::string(80, 'x'));
  EXPECT_EQ(t_.Row(2), std::string(80, ' '));
  EXPECT_EQ(t_.Row(3), std::string(80, 'x'));
  for (int col = 0; col < kScreenCols; ++col) {
    ASSERT_EQ(session_.screen.cell(2, col).attr, 0x02) << "col " << col;
  }
  ExpectCursor(2, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowTwoMessageTest,
    ::testing::Values(RowTwoCase{"NoFileOpen", ShowNoFileOpen, "No Fich file opened!  "},
                      RowTwoCase{"FileNotOpened", ShowFileNotOpened, "File not opened!  "}),
    [](const auto& info) { return std::string(info.param.name); });

struct SlotTagCase {
  int slot;
  const char* fileName;
  const char* tag;
};

class SlotTagTest : public MessagesTest,
                    public ::testing::WithParamInterface<SlotTagCase> {};

TEST_P(SlotTagTest, WritesLetterAndName) {
  const SlotTagCase& c = GetParam();
  std::strcpy(session_.storage.slots[c.slot].fileName, c.fileName);
  SetCursor(session_, 5, 10);
  PrintSlotTag(session_, c.slot);
  const std::string tag = c.tag;
  EXPECT_EQ(t_.Row(5), Padded(std::string(10, ' ') + tag));
  ExpectCursor(5, 10 + static_cast<int>(tag.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotTagTest,
                         ::testing::Values(SlotTagCase{0, "B:CARDS.FIC", "P[B:CARDS.FIC]"},
                                           SlotTagCase{1, "C:ABCDEFGH.FIC", "S[C:ABCDEFGH.FIC]"},
                                           SlotTagCase{2, "", "T[]"},
                                           SlotTagCase{3, "", " []"}));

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

TEST_F(MessagesTest, GetKeyDeliversExtendedKeysAsTwoBytes) {
  t_.keys.Add("\0Hq\0\x04"s);
  EXPECT_EQ(GetKey(session_), 0);
  EXPECT_EQ(GetKey(session_), kScanUp);
  EXPECT_EQ(GetKey(session_), 'q');
  EXPECT_EQ(GetKey(session_), 0);
  EXPECT_EQ(GetKey(session_), kScanCtrlPgUp);
  EXPECT_THROW(GetKey(session_), testing::ProgramEnded);
}

TEST_F(MessagesTest, GetKeyMasksToSevenBitsAndShowsEverythingFirst) {
  // Ctrl-PgUp's scan code 132 and a byte with the high bit set.
  ProbeKeys probe({0, 132, 0xE1}, t_.printer, t_.display);
  session_.dev.keys = &probe;
  EXPECT_EQ(GetKey(session_), 0);
  EXPECT_EQ(GetKey(session_), 4);
  EXPECT_EQ(GetKey(session_), 'a');
  EXPECT_EQ(probe.flushesSeen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(probe.refreshesSeen, (std::vector<int>{1, 2, 3}));
}

TEST_F(MessagesTest, PrintTextWritesNewlineAsCarriageReturnAndLineFeed) {
  SetCursor(session_, 4, 30);
  PrintText(session_, "Record # %ld \nnext", 12L);
  EXPECT_EQ(t_.Row(4), Padded(std::string(30, ' ') + "Record # 12 "));
  EXPECT_EQ(t_.Row(5), Padded("next"));
  ExpectCursor(5, 4);
}

TEST_F(MessagesTest, PrinterWriteReturnsStatusAndByte) {
  t_.printer.SetReady(1, false);
  EXPECT_EQ(PrinterWrite(session_, 0, 'A'), kPrinterReady << 8 | 'A');
  EXPECT_EQ(PrinterWrite(session_, 1, 'B'), kPrinterNotReady << 8 | 'B');
  EXPECT_EQ(t_.printer.printed(0), "A");
  EXPECT_EQ(t_.printer.printed(1), "");
}

}  // namespace
}  // namespace fich
