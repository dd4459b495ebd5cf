/*
 * Checks how the bytes of AUTOFICH answer menus and fields in turn, and what a read-only,
 * overlong, missing or unreadable file leads to. The tests put a file in the test session's store,
 * read the script, then inspect its state or ask questions that draw on it.
 */
#include "shell/start_up.h"

#include <gtest/gtest.h>

#include <string>

#include "console/menu_engine.h"
#include "dialog/field_input.h"
#include "dialog/menus.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::TestSession;

class StartupScriptTest : public ::testing::Test {
 protected:
  // Builds the menus that Menu() passes on; the script is read later, once a test has put its file
  // in place.
  StartupScriptTest() { InitialiseState(t.session); }

  int Menu(Menu& m) { return SelectMenu(t.session, m.line, 0, 1, 0, m.help); }

  TestSession t;
};

TEST_F(StartupScriptTest, AnswersMenusAndFieldsInTurn) {
  // The explicit length keeps the bytes after the NUL. F and O answer two menus, CARDS the field,
  // then the NUL at index 7 and the x two more menus.
  t.files.PutFile("AUTOFICH", std::string("FOCARDS\0x\x1a", 10));
  ReadStartupScript(t.session);
  ASSERT_EQ(t.session.autoInput.active, YesNo::kYes);
  EXPECT_EQ(Menu(t.session.menus.mainBar), 'F');
  EXPECT_EQ(Menu(t.session.menus.files), 'O');
  char descriptor[] = "CNMBT     MYYYY                      ";
  char name[16] = "OLD";
  // The 13 passed in is one less than the field's width; the 13 returned is the ending key,
  // carriage return.
  EXPECT_EQ(InputField(t.session, 13, descriptor, name), 13);
  EXPECT_STREQ(name, "CARDS");
  // The field leaves its terminator for the next question.
  EXPECT_EQ(Menu(t.session.menus.mainBar), 0);
  EXPECT_EQ(Menu(t.session.menus.mainBar), 'x');
  EXPECT_EQ(t.keys.remaining(), 0u);
  // No file handle is left open.
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(StartupScriptTest, AFieldAskedAgainReadsTheKeyboardUntilAMenuAnswer) {
  t.files.PutFile("AUTOFICH", std::string("Sab\0Sxyz\0", 10));
  ReadStartupScript(t.session);
  char descriptor[] = "CNMBT     MYYYYYY                ";
  char key[16];
  EXPECT_EQ(Menu(t.session.menus.mainBar), 'S');
  EXPECT_EQ(InputField(t.session, 13, descriptor, key), 13);
  EXPECT_STREQ(key, "ab");
  // This field starts on the NUL at index 3, so it takes an empty text and the position stays put.
  EXPECT_EQ(InputField(t.session, 13, descriptor, key), 13);
  EXPECT_STREQ(key, "");
  // At the position the field before took its text from: the keyboard.
  t.keys.Add("abc\r");
  EXPECT_EQ(InputField(t.session, 13, descriptor, key), 13);
  EXPECT_STREQ(key, "abc");
  EXPECT_EQ(t.keys.remaining(), 0u);
  // The script goes on with the next question, and after a menu answer a
  // field takes its text again.
  EXPECT_EQ(Menu(t.session.menus.mainBar), 0);
  EXPECT_EQ(Menu(t.session.menus.mainBar), 'S');
  EXPECT_EQ(InputField(t.session, 13, descriptor, key), 13);
  EXPECT_STREQ(key, "xyz");
  // The text xyz ends at index 7, so two of the ten bytes are still unread.
  EXPECT_EQ(t.session.autoInput.active, YesNo::kYes);
}

TEST_F(StartupScriptTest, AReadOnlyScriptIsRead) {
  t.files.PutFile("AUTOFICH", "FO");
  t.files.SetReadOnly("AUTOFICH");
  ReadStartupScript(t.session);
  EXPECT_EQ(t.session.autoInput.active, YesNo::kYes);
  EXPECT_EQ(t.session.autoInput.length, 2);
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

TEST_F(StartupScriptTest, OnlyTheFirst80BytesCount) {
  t.files.PutFile("AUTOFICH", std::string(100, 'q'));
  ReadStartupScript(t.session);
  EXPECT_EQ(t.session.autoInput.length, 80);
}

TEST_F(StartupScriptTest, AMissingOrUnreadableScriptIsIgnoredSilently) {
  ReadStartupScript(t.session);
  EXPECT_EQ(t.session.autoInput.active, YesNo::kNo);

  t.files.PutFile("AUTOFICH", "FO");
  // Only the read fails, after the file was opened, so the handle must be closed on that path too.
  t.files.FailAfter(testing::FileOp::kRead, 0, FileError::kIo);
  ReadStartupScript(t.session);
  EXPECT_EQ(t.session.autoInput.active, YesNo::kNo);
  EXPECT_TRUE(t.files.OpenHandles().empty());
  // Row 2 is where the message for an empty file would stand.
  EXPECT_EQ(t.Row(2), std::string(80, ' '));
}

}  // namespace
}  // namespace fich
