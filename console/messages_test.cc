/*
 * Runs the message helpers against scripted keys and the session's screen model. Tests queue key
 * bytes, call a helper, then look at the rows, the cursor and the count of keys left unread. The
 * keys must be queued before the call, since a helper that runs out of them ends the program, seen
 * here as a ProgramEnded exception. A helper that clears its rows on return leaves nothing to look
 * at, so those tests record a screen at each key read and check the message there.
 */
#include "console/messages.h"

#include <gtest/gtest.h>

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

  // Must stay declared before session_, which binds to a member of it.
  testing::TestSession t_;
  Session& session_ = t_.session;
};

// Esc, Space, a letter, Up and Down arrows, Ctrl-PgUp.
const std::string kNotEnter =
    "\x1b"
    " a\0H\0P\0\x04"s;

TEST_F(MessagesTest, WaitForEnterIgnoresEveryOtherKey) {
  t_.keys.Add(kNotEnter + "\r" + "z");
  SetCursor(session_, 22, 0);
  WaitForEnter(session_);
  EXPECT_EQ(t_.keys.remaining(), 1u);
  EXPECT_EQ(t_.Row(22), Padded("Press <enter> to continue "));
  // Hiding parks the cursor at column 0 of kHiddenRow, so its position shows that it is hidden.
  ExpectCursor(kHiddenRow, 0);
}

TEST_F(MessagesTest, WaitForEnterTakesNoScanCodeForEnter) {
  // An extended key whose scan code is 13 is read whole and is no Enter.
  t_.keys.Add("\0\r\rz"s);
  WaitForEnter(session_);
  // The first \r goes with the 0 before it and the second ends the wait, leaving z. Taking the
  // scan code for Enter would leave two keys.
  EXPECT_EQ(t_.keys.remaining(), 1u);
}

TEST_F(MessagesTest, WaitForEnterDoesNotEndWithoutEnter) {
  t_.keys.Add(kNotEnter);
  EXPECT_THROW(WaitForEnter(session_), testing::ProgramEnded);
  EXPECT_EQ(t_.keys.remaining(), 0u);
}

TEST_F(MessagesTest, ReadYesNoTakesYNAndEscForNo) {
  struct Case {
    std::string keys;
    int answer;
    size_t left;  // keys not read
  };
  const Case cases[] = {
      {"y!", 'Y', 1},
      {"N!", 'N', 1},
      {"\x1b!", 'N', 1},
      // Other keys are passed over; an extended key is read whole, so its
      // scan code is no answer.
      {" a\r\0N\0yY!"s, 'Y', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    t_.keys.Add(c.keys);
    EXPECT_EQ(ReadYesNo(session_), c.answer);
    EXPECT_EQ(t_.keys.remaining(), c.left);
    // The '!' is still queued; this wait passes over it and takes the Enter, so the next case
    // starts with no keys left.
    t_.keys.Add("\r");
    WaitForEnter(session_);
  }
}

TEST_F(MessagesTest, AMessageAndItsPromptNeverWrap) {
  const std::string prompt = "Press <enter> to continue ";
  // The prompt has 26 characters, so this text has 54 and the two fill the 80 columns exactly, the
  // longest pair kept on one row. The text below has 63, and 63 + 26 = 89 sends the prompt to the
  // next row.
  const std::string fits(80 - prompt.size(), 'f');
  const std::string longer = "Record is longer than the file's records! Shorten it or Abort  ";
  struct Case {
    const char* what;
    void (*show)(Session&, const char*);
    int row;
    std::string text;
    std::vector<std::string> rows;  // from `row` on, at the wait
  };
  const Case cases[] = {
      {"status, short", ShowStatusMessage, 22, "Short!  ", {"Short!  " + prompt, "", ""}},
      {"status, just fits", ShowStatusMessage, 22, fits, {fits + prompt, "", ""}},
      {"status, prompt below", ShowStatusMessage, 22, longer, {longer, prompt, ""}},
      {"menu rows, short", ShowMenuRowsMessage, 1, "Short!  ", {"Short!  " + prompt, ""}},
      {"menu rows, prompt below", ShowMenuRowsMessage, 1, longer, {longer, prompt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t_.keys.Add("\r");
    t_.keys.RecordScreens(true);
    c.show(session_, c.text.c_str());
    // The latest screen recorded is the one at this case's wait, whatever earlier cases left in
    // the list.
    const std::string& screen = t_.keys.screens().back();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(testing::DumpRow(screen, c.row + static_cast<int>(i)), Padded(c.rows[i])) << i;
    }
    // The rows are cleared after the wait.
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(t_.Row(c.row + static_cast<int>(i)), Padded("")) << i;
    }
  }
}

TEST_F(MessagesTest, WaitForEnterHidesTheCursorBeforeReading) {
  t_.keys.Add("\r");
  t_.keys.RecordScreens(true);
  SetCursor(session_, 1, 10);
  WaitForEnter(session_);
  ASSERT_EQ(t_.keys.screens().size(), 1u);
  const std::string& shown = t_.keys.screens()[0];
  // The prompt starts at column 10, where the cursor stood: WaitForEnter does not choose a place
  // itself.
  EXPECT_EQ(testing::DumpRow(shown, 1),
            Padded(std::string(10, ' ') + "Press <enter> to continue "));
  EXPECT_EQ(testing::DumpRow(shown, 51), "cursor 25 0");
}

struct RowTwoCase {
  const char* name;
  void (*show)(Session&);
  const char* message;
};

class RowTwoMessageTest : public MessagesTest, public ::testing::WithParamInterface<RowTwoCase> {};

TEST_P(RowTwoMessageTest, ShowsTheMessageAndLeavesRowTwoBlank) {
  const RowTwoCase& c = GetParam();
  // Rows 1 and 3 are filled too, so that a clear reaching past row 2 would show. The attribute
  // 0x70 differs from the 0x02 expected later, which proves that clearing resets colours as well
  // as characters.
  for (int r = 1; r <= 3; ++r) {
    SetCursor(session_, r, 0);
    WriteCells(session_, kScreenCols, 'x', 0x70);
  }
  SetCursor(session_, 10, 10);
  // Esc does not end the wait, so there are two reads and two screens, the first taken before any
  // key was handled.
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
    ASSERT_EQ(t_.Attr(2, col), 0x02) << "col " << col;
  }
  // The last ClearRow brings the cursor back from its hidden place.
  ExpectCursor(2, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowTwoMessageTest,
    ::testing::Values(RowTwoCase{"NoFileOpen", ShowNoFileOpen, "No Fich file opened!  "},
                      RowTwoCase{"FileNotOpened", ShowFileNotOpened, "File not opened!  "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fich
