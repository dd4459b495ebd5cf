/*
 * Runs the field editor and its helpers on scripted keys and checks what a caller can observe: the
 * answer left in the buffer, the returned code, the cells drawn, the cursor, the bell count and
 * the auto-input position. Most tests walk a table of cases through one session, so what a case
 * leaves behind reaches the next one. For that reason rows are marked with '#' before a run, bells
 * are compared as differences, and many loops check that no key is left over. The two number
 * helpers at the end need no session and are tested on their own.
 */
#include "dialog/field_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "session.h"
#include "testing/editor_keys.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::MarkRow;
using namespace testing::editor_keys;
using testing::ScriptedKeys;

// Plain fields start at row 1 column 10.
constexpr int kFieldRow = 1;
// The cursor columns in the case tables are absolute, so they count from here: 13 means position 3
// of the field, as after typing "abc".
constexpr int kFieldCol = 10;

// Gives each test a session of its own with a key script attached, and one way to run a field from
// its set-up to its return. GoogleTest builds a new fixture for each test, so a changed encoding,
// slot or auto-input state does not pass from one test to another, though it does pass between the
// cases of one test.
class FieldInputTest : public ::testing::Test {
 protected:
  // A descriptor padded with blanks, as long as the editor's.
  static std::string Descriptor(const char* head) {
    std::string d(head);
    // The editor reads its options by position and copies the first 21, so a short head such as
    // "S" must be filled up. Blanks select none of the special options, so a case spells out just
    // the positions it is about.
    d.resize(48, ' ');
    return d;
  }

  // Runs a plain field on `buffer` with `keys` queued.
  int RunPlain(const char* head, int lastPos, const char* initial, const std::string& keyBytes,
               char* buffer) {
    // Kept in a local string because the editor takes a writable pointer and goes back to the
    // caller's own string for position 4, so the characters must live until the call returns.
    std::string d = Descriptor(head);
    // The old text is put in even where the field is to start empty. That is how a case with "old"
    // shows that the editor itself clears the buffer.
    std::strcpy(buffer, initial);
    keys.Add(keyBytes);
    // The editor takes the cursor as the field's first column, and the run before left it wherever
    // that field ended, so it has to be set anew for each run.
    SetCursor(session, kFieldRow, kFieldCol);
    return InputField(session, lastPos, d.data(), buffer);
  }

  // Must stay declared before the two references below, which bind to its members. Members are
  // initialized in the order of their declaration.
  testing::TestSession t;
  ScriptedKeys& keys = t.keys;
  Session& session = t.session;
};

// One run and its expected end. The text and the column are checked apart because they can differ:
// Backspace on a filled last position shortens the text but leaves the cursor where it is.
struct PlainCase {
  const char* name;
  const char* descriptor;
  int lastPos;
  const char* initial;
  std::string keys;
  const char* text;
  int code;
  int column;  // of the screen cursor on return
};

// Covers typing, movement, deletion and the ending keys. With lastPos 2, overtyping "abcd" gives
// "abd", since the cursor stays on position 2 and 'd' replaces 'c'; in insert mode the same keys
// give "ab", since an insert field takes one character less. For "abc", two Backspaces and 'x',
// the first removes 'c' in place, the second removes 'b' and moves to column 11, and 'x' gives
// "ax" with the cursor on column 12.
TEST_F(FieldInputTest, PlainFieldEditsAndEnds) {
  // Position 6 is 'D', which turns the form keys into ending keys. The case of keys without
  // meaning sends several of the same keys to a field lacking it and expects them to be passed
  // over.
  const std::string kForm = "CNMBT D";
  const PlainCase cases[] = {
      {"typed text ends with Enter", "S", 9, "", "abc\r", "abc", 13, 13},
      {"the default descriptor starts empty", "S", 9, "old", "x\r", "x", 13, 11},
      {"kept text is overwritten from its start", "COMBT", 9, "abc", "X\r", "Xbc", 13, 11},
      {"a T descriptor is read as its own options", "TOMBT", 9, "abc", "X\r", "Xbc", 13, 11},
      {"lastPos 0 replaces its one character", "S", 0, "", "abc\r", "c", 13, 10},
      {"overtype takes lastPos+1 and keeps overwriting the last", "S", 2, "", "abcd\r", "abd", 13,
       12},
      {"insert takes only lastPos characters", "S", 2, "", kIns + "abcd\r", "ab", 13, 12},
      {"insert in the middle", "COMBT", 9, "ac", kRight + kIns + "b\r", "abc", 13, 12},
      {"Right passes the text; overtype appends at its end", "COMBT", 5, "ab",
       Repeat(kRight, 4) + "x\r", "abx", 13, 13},
      {"Right passes the text; insert appends at its end", "COMBT", 5, "ab",
       Repeat(kRight, 4) + kIns + "x\r", "abx", 13, 13},
      {"Right stops on the last position", "COMBT", 2, "ab", Repeat(kRight, 5) + "x\r", "abx", 13,
       12},
      {"Left from beyond the text goes to its end", "COMBT", 5, "ab",
       Repeat(kRight, 4) + kLeft + kLeft + "x\r", "ax", 13, 12},
      {"Home", "COMBT", 9, "abc", kEnd + kHome + "X\r", "Xbc", 13, 11},
      {"End stops at the end of the text", "COMBT", 9, "abc", kEnd + "d\r", "abcd", 13, 14},
      {"Backspace at column 0 changes nothing", "COMBT", 9, "ab", "\b\r", "ab", 13, 10},
      {"Backspace removes the character before the cursor", "COMBT", 9, "abc", kRight + "\b\r",
       "bc", 13, 10},
      {"Backspace on a filled last position removes it in place", "S", 2, "", "abc\b\r", "ab", 13,
       12},
      {"a second Backspace there moves left", "S", 2, "", "abc\b\bx\r", "ax", 13, 12},
      {"Del removes the character under the cursor", "COMBT", 9, "abc", kDel + "\r", "bc", 13, 10},
      {"Del at the end does nothing", "COMBT", 9, "abc", kEnd + kDel + "\r", "abc", 13, 13},
      {"Esc ends and keeps what was typed", "S", 9, "", "ab\x1b", "ab", 27, 12},
      {"keys without meaning are ignored", "S", 9, "",
       "\t" + kUp + kPgDn + kCtrlPgUp + kCtrlPgDn + kF3 + kShiftTab + "\x01" + Ext(59) + "a\r", "a",
       13, 11},
      {"F3 ends when position 13 is Y", "CNMBT     MYYYY", 9, "", "a" + kF3, "a", 61, 11},
      {"F4 ends when position 14 is Y", "CNMBT     MYYYY", 9, "", "a" + kF4, "a", 62, 11},
      {"F3 and F4 are ignored when N", "COMBT     MNNNNNNNNNN", 9, "", kF3 + kF4 + "\r", "", 13,
       10},
      {"the default replaces position 13 but keeps 14", "S             Y", 9, "", kF3 + kF4, "", 62,
       10},
      {"form: Tab", kForm.c_str(), 9, "", "\t", "", 9, 10},
      {"form: Shift-Tab", kForm.c_str(), 9, "", kShiftTab, "", 15, 10},
      {"form: Up", kForm.c_str(), 9, "", kUp, "", 72, 10},
      {"form: Down", kForm.c_str(), 9, "", kDown, "", 80, 10},
      {"form: PgUp", kForm.c_str(), 9, "", kPgUp, "", 73, 10},
      {"form: PgDn", kForm.c_str(), 9, "", kPgDn, "", 81, 10},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[82];
    EXPECT_EQ(RunPlain(c.descriptor, c.lastPos, c.initial, c.keys, buffer), c.code);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(session.screen.cursorRow(), kFieldRow);
    EXPECT_EQ(session.screen.cursorCol(), c.column);
    // A field that ended too early would leave keys behind, and the next case would read them as
    // its own and fail in a misleading way.
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

// The expected cells use '#' for a cell the editor did not write, which tells an untouched cell
// from one that was overwritten with a blank.
struct EchoCase {
  const char* name;
  const char* descriptor;
  int lastPos;
  const char* initial;
  std::string keys;
  const char* shown;  // the cells from the field's first column
};

// Checks what is drawn rather than what is stored. Typing "abc" and Backspace with a blank fill
// gives "ab ###": the third cell was written again, the last three never. An emptied field stays
// "######", so the editor does not blank its cells on entry.
TEST_F(FieldInputTest, PlainFieldShowsItsText) {
  const EchoCase cases[] = {
      {"kept text is shown", "COMBT", 5, "abc", "\r", "abc###"},
      {"an emptied field shows nothing", "S", 5, "old", "\r", "######"},
      {"typed text", "S", 5, "", "ab\r", "ab####"},
      {"Backspace leaves a blank fill", "S", 5, "", "abc\b\r", "ab ###"},
      {"Backspace leaves a dot fill", "CNMDT", 5, "", "abc\b\r", "ab.###"},
      {"Backspace leaves a line fill", "CNMLT", 5, "", "abc\b\r", "ab_###"},
      {"Backspace in the middle redraws the rest", "COMLT", 5, "abc", kRight + "\b\r", "bc_###"},
      {"Backspace on the last position fills it", "CNMDT", 2, "", "abc\b\r", "ab.###"},
      {"Del leaves a blank whatever the fill", "COMDT", 5, "abc", kDel + "\r", "bc ###"},
      {"insert redraws the rest", "COMBT", 5, "ac", kRight + kIns + "b\r", "abc ##"},
      {"a refused key shows nothing", "CNMBI", 5, "", "1x\r", "1#####"},
  };
  for (const EchoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Done before every run, as the cells drawn for the case before would otherwise pass for this
    // one's output.
    MarkRow(session, kFieldRow);
    char buffer[82];
    RunPlain(c.descriptor, c.lastPos, c.initial, c.keys, buffer);
    EXPECT_EQ(t.Row(kFieldRow, kFieldCol, 6), c.shown);
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

// Of the keys "1a2 -3", the letter and the minus sign are refused, which makes two bells and
// leaves "12 3". The blank is accepted like a digit. The answer is not shifted on exit because it
// ends well before position 9.
TEST_F(FieldInputTest, IntegerFieldRefusesOtherKeysWithTheBell) {
  struct Case {
    const char* name;
    const char* descriptor;
  } cases[] = {
      {"integer field", "CNMBI"},
      {"position 4 is read from the caller's string", "S   I"},
  };
  // The second descriptor begins with 'S' and so gets the default options, whose position 4 is
  // 'T'. It still acts as an integer field because that position is taken from the caller's
  // string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session's bell counter runs on through the cases, so each one compares with the count at
    // its own start.
    uint64_t bells = session.screen.bellCount();
    char buffer[82];
    EXPECT_EQ(RunPlain(c.descriptor, 9, "", "1a2 -3\r", buffer), 13);
    EXPECT_STREQ(buffer, "12 3");
    EXPECT_EQ(session.screen.bellCount() - bells, 2u);
  }
}

// Text moves only when the last position holds a blank. With lastPos 4, "ab" and three blanks
// becomes three blanks and "ab", while "ab" and two blanks stays as it is, because position 4 then
// holds the terminator. An answer without any character but blanks is left alone too.
TEST_F(FieldInputTest, RightJustifiesOnExit) {
  struct Case {
    const char* name;
    const char* descriptor;
    int lastPos;
    const char* initial;
    std::string keys;
    const char* text;
  } cases[] = {
      {"text field R", "COMBR", 4, "ab   ", "\r", "   ab"},
      {"integer field I", "COMBI", 4, "12   ", "\r", "   12"},
      {"typed up to a blank in the last position", "CNMBI", 3, "", "12  \r", "  12"},
      {"ended by Esc as well", "COMBR", 4, "ab   ", "\x1b", "   ab"},
      {"a character in the last position", "COMBR", 4, "a   b", "\r", "a   b"},
      {"the terminator in the last position", "COMBR", 4, "ab  ", "\r", "ab  "},
      {"all blank", "COMBR", 4, "     ", "\r", "     "},
      {"a plain text field", "COMBT", 4, "ab   ", "\r", "ab   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[82];
    RunPlain(c.descriptor, c.lastPos, c.initial, c.keys, buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

// A field takes script text from the current position up to a NUL and leaves the position on that
// NUL. From position 2 of "FOCARDS", a NUL and 'X', it takes "CARDS" and stops at 7. Text that is
// too long is still passed over whole: with lastPos 2, "ABCDEF" gives "ABC" but moves the position
// to 6. Ctrl-Z or the end of the bytes also ends the text, and turns auto-input off.
TEST_F(FieldInputTest, AutoInputFillsTheField) {
  struct Case {
    const char* name;
    const char* descriptor;
    int lastPos;
    std::string script;
    int start;
    std::string keys;  // none: the field must not read a key
    const char* text;
    int position;
    char active;
  } cases[] = {
      {"up to the NUL, which stays unread", "CNMBT     M", 9, std::string("FOCARDS\0X", 9), 2, "",
       "CARDS", 7, 'Y'},
      {"old text is replaced", "COMBT     M", 9, std::string("AB\0", 3), 0, "", "AB", 2, 'Y'},
      {"a NUL at the position gives an empty field", "CNMBT     M", 9, std::string("\0AB", 3), 0,
       "", "", 0, 'Y'},
      {"Ctrl-Z ends auto-input", "CNMBT     M", 9, "AB\032CD", 0, "", "AB", 2, 'N'},
      {"the end of the bytes read ends auto-input", "CNMBT     M", 9, "ABC", 0, "", "ABC", 3, 'N'},
      {"text longer than the field is cut", "CNMBT     M", 2, std::string("ABCDEF\0", 7), 0, "",
       "ABC", 6, 'Y'},
      {"a field without M reads keys", "CNMBT     N", 9, std::string("AB\0", 3), 0, "x\r", "x", 0,
       'Y'},
      {"the default descriptor reads keys", "S         M", 9, std::string("AB\0", 3), 0, "x\r", "x",
       0, 'Y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoInput& a = session.autoInput;
    // A script of its own: no field of an earlier case came before.
    a = AutoInput{};
    // Copied by length because the scripts contain NUL bytes, at which a string copy would stop.
    // The table builds them with an explicit size for the same reason.
    std::memcpy(a.buffer, c.script.data(), c.script.size());
    a.length = static_cast<int>(c.script.size());
    a.position = c.start;
    a.active = YesNo::kYes;
    MarkRow(session, kFieldRow);
    char buffer[82];
    // The field counts as ended by Enter even when no key was read. The buffer starts as "old" in
    // each case, so an empty answer from the script must really clear it.
    EXPECT_EQ(RunPlain(c.descriptor, c.lastPos, "old", c.keys, buffer), 13);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(a.position, c.position);
    EXPECT_EQ(a.active, static_cast<YesNo>(c.active));
    EXPECT_EQ(keys.remaining(), 0u);
    // A field filled from the script is not echoed, so its marked cells stay as they were. The
    // cases that read keys do echo and are left out here.
    if (c.keys.empty()) {
      EXPECT_EQ(t.Row(kFieldRow, kFieldCol, 5), "#####");
    }
  }
}

// A field asked again does not get the same script text twice. From position 1 of "Sab" and a NUL,
// the first field takes "ab" and stops at 3, the second finds the NUL there and takes the empty
// text, and the third, still at 3, turns to the keyboard. Without that last step a prompt that
// rejects the empty answer would be given it forever.
TEST_F(FieldInputTest, AFieldTheScriptCannotAnswerReadsTheKeyboard) {
  struct Case {
    const char* name;
    std::string script;
    int start;
    std::vector<std::string> fromScript;  // what the field takes, asked again
    const char* typed;                    // then, from the keyboard
    int position;
    char active;
  } cases[] = {
      {"the script ends right before the field", "FO", 2, {}, "NOTES", 2, 'N'},
      {"a Ctrl-Z as the field's first byte", "FO\x1aX", 2, {}, "NOTES", 2, 'N'},
      {"asked again after a text: the empty text once, then the keyboard",
       std::string("Sab\0", 4),
       1,
       {"ab", ""},
       "NOTES",
       3,
       'Y'},
      {"asked again at a NUL: the keyboard", std::string("S\0", 2), 1, {""}, "NOTES", 1, 'Y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoInput& a = session.autoInput;
    a = AutoInput{};
    std::memcpy(a.buffer, c.script.data(), c.script.size());
    a.length = static_cast<int>(c.script.size());
    a.position = c.start;
    a.active = YesNo::kYes;
    char buffer[82];
    // These runs queue no keys, so their answers have to come from the script. They also bring the
    // auto-input to the state that the keyboard run below depends on.
    for (const std::string& text : c.fromScript) {
      EXPECT_EQ(RunPlain("CNMBT     M", 9, "old", "", buffer), 13);
      EXPECT_EQ(buffer, text);
    }
    // Marked after the scripted runs, so that the echo checked below belongs to the typed answer
    // alone.
    MarkRow(session, kFieldRow);
    EXPECT_EQ(RunPlain("CNMBT     M", 9, "old", "NOTES\r", buffer), 13);
    EXPECT_STREQ(buffer, c.typed);
    EXPECT_EQ(keys.remaining(), 0u);
    // Typed, so echoed.
    EXPECT_EQ(t.Row(kFieldRow, kFieldCol, 6), "NOTES#");
    EXPECT_EQ(a.position, c.position);
    EXPECT_EQ(a.active, static_cast<YesNo>(c.active));
  }
}

// Keys that bring a termination request at the first poll and no key.
class TerminationAsked : public KeySource {
 public:
  KeyRead ReadKey(const ScreenModel&) override { return KeyRead{KeyEvent::kInputEnded, 0, 0}; }
  // The 15 is the number of SIGTERM, which the test below expects back as part of the exit status.
  KeyRead PollTermination() override { return KeyRead{KeyEvent::kSignal, 0, 15}; }
};

// A prompt answered from the script reads no key, so a termination request has to be noticed by
// polling. The test expects the program to end with status 143, the usual 128 plus the signal
// number, instead of the field returning.
TEST_F(FieldInputTest, AFieldFilledFromTheScriptEndsOnATerminationSignal) {
  TerminationAsked signalled;
  // Replaces the scripted keys as the session's key source. It has to be in place before the field
  // runs.
  session.dev.keys = &signalled;
  AutoInput& a = session.autoInput;
  // Three bytes, so that the literal's terminating NUL is copied too and ends the field's text.
  std::memcpy(a.buffer, "AB", 3);
  a.length = 3;
  a.active = YesNo::kYes;
  char buffer[82];
  testing::ProgramEnded end =
      t.RunUntilEnd([&](Session&) { RunPlain("CNMBT     M", 9, "", "", buffer); });
  EXPECT_EQ(end.status, 128 + 15);
}

// The script holds an answer and the descriptor allows auto-input, but the inactive flag alone
// must send the field to the keyboard and leave the position at 0.
TEST_F(FieldInputTest, InactiveAutoInputIsNotRead) {
  AutoInput& a = session.autoInput;
  std::memcpy(a.buffer, "AB", 3);
  a.length = 3;
  a.active = YesNo::kNo;
  char buffer[82];
  EXPECT_EQ(RunPlain("CNMBT     M", 9, "", "x\r", buffer), 13);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(a.position, 0);
}

// The mark appears when the count passes the record length, not when it reaches it: with length
// 10, a count of 10 shows a blank and 11 shows '*'. A delta of -1 at 0 stays at 0, and a delta of
// 5 is ignored though the count is still drawn.
TEST_F(FieldInputTest, ShowCharCountCountsAndMarksExcess) {
  struct Case {
    int count;
    int delta;
    int after;
    const char* shown;
  } cases[] = {
      {0, -1, 0, "   0 "}, {3, -1, 2, "   2 "},  {3, 1, 4, "   4 "},   {3, 0, 3, "   3 "},
      {3, 5, 3, "   3 "},  {10, 0, 10, "  10 "}, {10, 1, 11, "  11*"}, {1234, 0, 1234, "1234*"},
  };
  // Slot 1 bounds the count; slot 0 would mark every count.
  session.storage.slots[1].recordLength = 10;
  for (const auto& c : cases) {
    // Joins count and delta into one number to label the case, so a failure labelled 101 is count
    // 10 with delta 1.
    SCOPED_TRACE(c.count * 10 + c.delta);
    session.fieldInput.charCount = c.count;
    // A place away from the counter's row, so the checks below can tell that the cursor was put
    // back.
    SetCursor(session, 5, 7);
    ShowCharCount(session, 1, c.delta);
    EXPECT_EQ(session.fieldInput.charCount, c.after);
    // Five cells: four for the number and one for the mark.
    EXPECT_EQ(t.Row(22, 50, 5), c.shown);
    EXPECT_EQ(session.screen.cursorRow(), 5);
    EXPECT_EQ(session.screen.cursorCol(), 7);
  }
}

// The steps build on each other and must keep their order, since each is compared with the state
// shown last. The first 'O' writes nothing, so a new session already counts 'O' as shown. Going
// from 'E' to 'O' writes the blanks again although the cells would look the same.
TEST_F(FieldInputTest, ShowInsertStateWritesOnlyChanges) {
  struct Step {
    char state;
    const char* shown;
  } steps[] = {
      {'O', "######"}, {'I', "Insert"}, {'I', "######"},
      {'E', "      "}, {'O', "      "}, {'I', "Insert"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    // Marked before each step, so "######" proves that this step wrote nothing rather than that
    // the old word is still there.
    MarkRow(session, 22);
    SetCursor(session, 5, 7);
    ShowInsertState(session, step.state);
    EXPECT_EQ(t.Row(22, 0, 6), step.shown);
    EXPECT_EQ(session.fieldInput.lastInsertShown, step.state);
    EXPECT_EQ(session.screen.cursorRow(), 5);
    EXPECT_EQ(session.screen.cursorCol(), 7);
  }
}

// `count` cells of row `row` from column `col` as UTF-8 text, each cell
// as CellText gives it (a wide character's right half adds nothing).
std::string CellsText(const Session& s, int row, int col, int count) {
  std::string text;
  // The count is in cells, not characters or bytes: six cells with two wide characters and two
  // marks give two characters of three bytes each and "##".
  for (int c = col; c < col + count; ++c) text += CellText(s.screen.cell(row, c));
  return text;
}

// Serves both encodings. The text is compared as stored bytes and the cells as UTF-8, so for a
// code page field the two differ: the byte 0x82 is shown as é.
struct EncodedCase {
  const char* name;
  const char* descriptor;
  int lastPos;
  int bufferSize;  // 0: the field's own, lastPos + 2
  const char* initial;
  std::string keys;
  const char* text;
  int column;  // of the screen cursor on return
  int bells;
  const char* shown;  // six cells from the field's first column
};

// Cells and bytes limit a field separately. With lastPos 2 there are three cells: after "ab" a
// wide character needs two and is refused with the bell. With size 5 there are four bytes for
// text, so two é fill them and a three-byte character is refused although cells are free.
TEST_F(FieldInputTest, AUtf8FieldTakesWholeCharactersInItsCells) {
  const std::string kMark = "\xcc\x81";  // U+0301, the combining acute
  // The size of 16 lets the cell limit decide alone: "a" and a wide character need four bytes,
  // more than the three that lastPos 2 would allow by default. Literals are split before a 'b'
  // because a hex escape would take that letter as a further digit.
  const EncodedCase cases[] = {
      {"é is typed as its UTF-8", "S", 9, 0, "", "caf\xc3\xa9\r", "caf\xc3\xa9", 14, 0,
       "caf\xc3\xa9##"},
      {"a wide character takes two cells", "S", 9, 0, "", "\xe6\x9d\xb1\xe4\xba\xac\r",
       "\xe6\x9d\xb1\xe4\xba\xac", 14, 0, "\xe6\x9d\xb1\xe4\xba\xac##"},
      {"a typed mark joins the character before it", "S", 9, 0, "", "e" + kMark + "x\r",
       "e\xcc\x81x", 12, 0, "e\xcc\x81x####"},
      {"a mark typed over the text joins the character before the cursor", "COMBT", 9, 0, "ex",
       kRight + kMark + "\r", "e\xcc\x81x", 11, 0, "e\xcc\x81x####"},
      {"Backspace takes a base with its mark", "S", 9, 0, "", "ae" + kMark + "\b\r", "a", 11, 0,
       "a ####"},
      {"Backspace takes a wide character's two cells", "CNMDT", 9, 0, "", "a\xe6\x9d\xb1\b\r", "a",
       11, 0, "a..###"},
      {"Del takes the wide character under the cursor", "COMBT", 9, 0, "\xe6\x9d\xb1\xe4\xba\xac",
       kDel + "\r", "\xe4\xba\xac", 10, 0, "\xe4\xba\xac  ##"},
      {"Right steps over a wide character", "COMBT", 9, 0, "\xe6\x9d\xb1\xe4\xba\xac",
       kRight + "x\r", "\xe6\x9d\xb1x", 13, 0, "\xe6\x9d\xb1x ##"},
      {"Left steps back over one, insert goes before it", "COMBT", 9, 0, "\xe6\x9d\xb1\xe4\xba\xac",
       kEnd + kLeft + kIns + "x\r", "\xe6\x9d\xb1x\xe4\xba\xac", 13, 0,
       "\xe6\x9d\xb1x\xe4\xba\xac#"},
      {"a wide character the last cell cannot hold is refused", "S", 2, 0, "", "ab\xe6\x9d\xb1\r",
       "ab", 12, 1, "ab####"},
      {"a full field keeps typing over its last character", "S", 2, 16, "",
       "a\xe6\x9d\xb1\xc3\xa9\r", "a\xc3\xa9", 12, 0, "a\xc3\xa9 ###"},
      {"C1 controls are refused", "S", 9, 0, "",
       "a\xc2\x85\xc2\x9b"
       "b\r",
       "ab", 12, 2, "ab####"},
      {"a character past the buffer's bytes is refused", "S", 9, 5, "",
       "\xc3\xa9\xc3\xa9\xe6\x9d\xb1\r", "\xc3\xa9\xc3\xa9", 12, 1, "\xc3\xa9\xc3\xa9####"},
      {"kept text is cut to the cells at a whole character", "COMBT", 2, 16,
       "a\xe6\x9d\xb1\xe4\xba\xac", "\r", "a\xe6\x9d\xb1", 10, 0, "a\xe6\x9d\xb1###"},
  };
  // Set once for the whole table. The session belongs to this test, so it need not be put back.
  session.fieldInput.encoding = TextEncoding::kUtf8;
  for (const EncodedCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarkRow(session, kFieldRow);
    const uint64_t bells = session.screen.bellCount();
    char buffer[82];
    std::string d = Descriptor(c.descriptor);
    std::strcpy(buffer, c.initial);
    keys.Add(c.keys);
    SetCursor(session, kFieldRow, kFieldCol);
    // RunPlain cannot pass a buffer size, so its steps are repeated here. Without a size of its
    // own, a case gets the least the editor accepts.
    const int size = c.bufferSize > 0 ? c.bufferSize : c.lastPos + 2;
    EXPECT_EQ(InputField(session, c.lastPos, d.data(), buffer, size), 13);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(session.screen.cursorCol(), c.column);
    EXPECT_EQ(session.screen.bellCount() - bells, static_cast<uint64_t>(c.bells));
    EXPECT_EQ(CellsText(session, kFieldRow, kFieldCol, 6), c.shown);
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

// Keys arrive as UTF-8 and are stored as single code page 437 bytes, so é becomes 0x82. The
// smiling face has a glyph in that code page, but its byte is the control code 1, so it is refused
// like the characters the code page lacks. The encoding is not set here, so the test relies on the
// session starting with the code page.
TEST_F(FieldInputTest, ACodePageFieldTakesTheBytesOfItsGlyphs) {
  const EncodedCase cases[] = {
      {"é is its byte, shown as its glyph", "S", 9, 0, "", "caf\xc3\xa9\r", "caf\x82", 14, 0,
       "caf\xc3\xa9##"},
      {"box drawing and ß are bytes too", "S", 9, 0, "", "\xe2\x95\x90\xc3\x9f\r", "\xcd\xe1", 12,
       0, "\xe2\x95\x90\xc3\x9f####"},
      {"a character the code page lacks is refused", "S", 9, 0, "",
       "a\xe6\x9d\xb1\xc5\x82"
       "b\r",
       "ab", 12, 2, "ab####"},
      {"so is a combining mark", "S", 9, 0, "", "e\xcc\x81\r", "e", 11, 1, "e#####"},
      {"a glyph of a control byte is refused", "S", 9, 0, "", "\xe2\x98\xba\r", "", 10, 1,
       "######"},
      {"C1 controls are refused", "S", 9, 0, "", "\xc2\x85\r", "", 10, 1, "######"},
      {"a kept byte above 127 shows as its glyph", "COMBT", 9, 0, "M\x81ller", "\r", "M\x81ller",
       10, 0, "M\xc3\xbcller"},
  };
  for (const EncodedCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarkRow(session, kFieldRow);
    const uint64_t bells = session.screen.bellCount();
    char buffer[82];
    RunPlain(c.descriptor, c.lastPos, c.initial, c.keys, buffer);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(session.screen.cursorCol(), c.column);
    EXPECT_EQ(session.screen.bellCount() - bells, static_cast<uint64_t>(c.bells));
    EXPECT_EQ(CellsText(session, kFieldRow, kFieldCol, 6), c.shown);
    EXPECT_EQ(keys.remaining(), 0u);
  }
}

// Blanks are accepted around the number but not inside it, and a sign is refused even before a
// digit.
TEST(ReadFieldNumberTest, OnlyOneWholeNumber) {
  const struct {
    const char* answer;
    bool read;
    int64_t number;
  } cases[] = {
      {"7", true, 7},     {"12345", true, 12345},     {"0007", true, 7},
      {" 12 ", true, 12}, {"9999999", true, 9999999}, {"0", true, 0},
      {"", false, 0},     {"   ", false, 0},          {"ab", false, 0},
      {"1 2", false, 0},  {"12a", false, 0},          {"-3", false, 0},
      {"+3", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Starts at a value that no accepted answer can give, so a call that reports success without
    // storing a number fails. After a refusal the number is not checked, as the function promises
    // nothing about it.
    int64_t number = -1;
    EXPECT_EQ(ReadFieldNumber(c.answer, &number), c.read);
    if (c.read) {
      EXPECT_EQ(number, c.number);
    }
  }
}

// The cases sit on both sides of each step: 999999 still takes six digits and 1000000 takes seven.
// The last value is one more than a signed 32-bit integer holds, so the count has to be made in 64
// bits.
TEST(RecordNumberDigitsTest, SixAtTheLeastThenAsManyAsTheNumberHas) {
  const struct {
    int64_t largest;
    int digits;
  } cases[] = {
      {0, 6},       {5, 6},        {999999, 6},      {1000000, 7},
      {9999999, 7}, {10000000, 8}, {2147483647, 10}, {2147483648, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.largest);
    EXPECT_EQ(RecordNumberDigits(c.largest), c.digits);
  }
}

}  // namespace
}  // namespace fich
