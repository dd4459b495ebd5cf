#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>

#include <string>
#include <vector>

namespace fich {
namespace {

// One piece of terminal input: raw characters, a curses key code, or a
// moment in which nothing followed.
struct Input {
  // Selects which Feed call Decode makes; chars is read only for kChars and code only for kCode.
  enum Kind { kChars, kCode, kIdle } kind;
  std::u32string chars;
  int code = 0;
};

// Takes a std::string so that a NUL can be part of the input, given an explicit length. The cast
// through unsigned char keeps byte 0xC1 as 0xC1; where char is signed, it would otherwise widen to
// 0xFFFFFFC1.
Input Chars(const std::string& bytes) {
  std::u32string chars;
  for (char c : bytes) chars += static_cast<char32_t>(static_cast<unsigned char>(c));
  return Input{Input::kChars, chars, 0};
}
// For characters above 0xFF, which Chars cannot produce from single bytes.
Input Wide(char32_t ch) { return Input{Input::kChars, std::u32string(1, ch), 0}; }
Input Code(int code) { return Input{Input::kCode, {}, code}; }
Input Idle() { return Input{Input::kIdle, {}, 0}; }

// A key as the tables write it: a key byte, or a character key above 127
// as its scalar value.
int Key(const KeyRead& read) {
  return read.event == KeyEvent::kCharacter ? static_cast<int>(read.character) : read.byte;
}

std::vector<int> Drain(KeyDecoder& decoder) {
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(Key(decoder.NextKey()));
  return keys;
}

std::vector<int> Decode(KeyDecoder& decoder, const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    switch (input.kind) {
      case Input::kChars:
        for (char32_t ch : input.chars) decoder.FeedChar(ch);
        break;
      case Input::kCode:
        decoder.FeedKeyCode(input.code);
        break;
      case Input::kIdle:
        decoder.FeedIdle();
        break;
    }
  }
  return Drain(decoder);
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<Input> inputs;
  std::vector<int> expected;
};

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, DeliversPcBytes) {
  KeyDecoder decoder;
  EXPECT_EQ(Decode(decoder, GetParam().inputs), GetParam().expected);
  // The decoder must end in its ground state, so a row whose input stops at Esc or inside a
  // sequence needs a closing Idle().
  EXPECT_FALSE(decoder.AwaitsEscapeFollower());
  EXPECT_FALSE(decoder.InSequence());
}

const Case kCases[] = {
    // Plain keys and the control keys the program reads.
    {"Typed", {Chars("aZ9 !~")}, {'a', 'Z', '9', ' ', '!', '~'}},
    {"EnterTab", {Chars("\r\t")}, {13, 9}},
    {"CtrlCAndCtrlZ", {Chars("\x03\x1a")}, {3, 26}},
    {"BackspaceAsDel", {Chars("\x7f")}, {8}},
    {"BackspaceAsCtrlH", {Chars("\x08")}, {8}},
    {"BackspaceKeyCode", {Code(KEY_BACKSPACE)}, {8}},
    {"KeypadEnterCode", {Code(KEY_ENTER)}, {13}},
    {"SuspendCodeIsCtrlZ", {Code(KEY_SUSPEND)}, {26}},
    {"NulIsCtrlAt", {Chars(std::string(1, '\0'))}, {0, 3}},
    {"LoneEsc", {Chars("\033"), Idle()}, {27}},
    {"EscEsc", {Chars("\033\033"), Idle()}, {27, 27}},
    // Key codes curses decoded.
    {"CursesArrows",
     {Code(KEY_UP), Code(KEY_DOWN), Code(KEY_LEFT), Code(KEY_RIGHT)},
     {0, 72, 0, 80, 0, 75, 0, 77}},
    {"CursesEditing",
     {Code(KEY_HOME), Code(KEY_END), Code(KEY_PPAGE), Code(KEY_NPAGE), Code(KEY_IC), Code(KEY_DC)},
     {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
    {"CursesFunctionKeys", {Code(KEY_F(3)), Code(KEY_F(4)), Code(KEY_BTAB)}, {0, 61, 0, 62, 0, 15}},
    {"ShiftedCodesArePlain", {Code(KEY_SR), Code(KEY_SNEXT)}, {0, 72, 0, 81}},
    {"UnknownCodeDropped", {Code(KEY_MOUSE), Chars("a")}, {'a'}},
    {"AltPgUpAsEscPrefix", {Chars("\033"), Code(KEY_PPAGE)}, {0, 4}},
    {"AltPgDnAsEscPrefix", {Chars("\033"), Code(KEY_NPAGE)}, {0, 118}},
    {"AltArrowSwallowed", {Chars("\033"), Code(KEY_UP), Chars("x")}, {'x'}},
    // Raw sequences curses left undecoded.
    {"CsiArrows", {Chars("\033[A\033[B\033[D\033[C")}, {0, 72, 0, 80, 0, 75, 0, 77}},
    {"Ss3Arrows", {Chars("\033OA\033OB\033OD\033OC")}, {0, 72, 0, 80, 0, 75, 0, 77}},
    {"HomeEndForms",
     {Chars("\033[H\033[F\033OH\033OF\033[1~\033[4~\033[7~\033[8~")},
     {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
    {"InsDelPages", {Chars("\033[2~\033[3~\033[5~\033[6~")}, {0, 82, 0, 83, 0, 73, 0, 81}},
    {"F3F4Forms",
     {Chars("\033OR\033OS\033[13~\033[14~\033[[C\033[[D")},
     {0, 61, 0, 62, 0, 61, 0, 62, 0, 61, 0, 62}},
    {"ShiftTab", {Chars("\033[Z")}, {0, 15}},
    {"CtrlPages", {Chars("\033[5;5~\033[6;5~")}, {0, 4, 0, 118}},
    {"AltPages", {Chars("\033[5;3~\033[6;3~")}, {0, 4, 0, 118}},
    {"RxvtCtrlPages", {Chars("\033[5^\033[6^")}, {0, 4, 0, 118}},
    {"ShiftModifierIsPlain", {Chars("\033[1;2A\033[3;2~")}, {0, 72, 0, 83}},
    {"KeypadApplicationMode", {Chars("\033OM\033Op\033Oy\033Ok")}, {13, '0', '9', '+'}},
    // Sequences that mean nothing are swallowed whole.
    {"UnknownTilde", {Chars("\033[99~x")}, {'x'}},
    {"CtrlArrow", {Chars("\033[1;5Ax")}, {'x'}},
    {"MouseReport", {Chars("\033[<0;12;5Mz")}, {'z'}},
    {"PrivateReply", {Chars("\033[?1;2c")}, {}},
    {"Overlong", {Chars("\033[" + std::string(200, '1') + "~q")}, {'q'}},
    {"CutShortByIdle", {Chars("\033[5"), Idle(), Chars("A")}, {'A'}},
    {"CutShortByControl", {Chars("\033[1\r")}, {13}},
    {"CutShortByKeyCode", {Chars("\033[1"), Code(KEY_UP)}, {0, 72}},
    // Esc typed quickly before a character that starts no sequence (or an
    // Alt key sent as Esc and the character): Esc, then the character.
    {"EscThenLetter", {Chars("\033P")}, {27, 'P'}},
    {"EscThenLowerLetter", {Chars("\033x"), Chars("y")}, {27, 'x', 'y'}},
    {"EscThenDigitAndBlank", {Chars("\0331\033 ")}, {27, '1', 27, ' '}},
    {"EscThenEnter", {Chars("\033\r")}, {27, 13}},
    {"EscThenBackspace", {Chars("\033\x7f")}, {27, 8}},
    {"EscThenCtrlAt", {Chars(std::string("\033\0", 2))}, {27, 0, 3}},
    {"EscThenWide", {Chars("\033"), Wide(0xE9), Chars("a")}, {27, 0xE9, 'a'}},
    {"EscThenLetterThenSequence", {Chars("\033S\033[A")}, {27, 'S', 0, 72}},
    {"EscEscThenLetter", {Chars("\033\033F")}, {27, 27, 'F'}},
    // Esc and an introducer with nothing after it: the two keys Esc, O
    // (or [), whatever ends the wait for more.
    {"EscThenOAlone", {Chars("\033O"), Idle()}, {27, 'O'}},
    {"EscThenBracketAlone", {Chars("\033["), Idle()}, {27, '['}},
    {"EscThenOThenControl", {Chars("\033O\r")}, {27, 'O', 13}},
    {"EscThenOThenEsc", {Chars("\033O\033"), Idle()}, {27, 'O', 27}},
    {"EscThenOThenKeyCode", {Chars("\033O"), Code(KEY_DOWN)}, {27, 'O', 0, 80}},
    // A character beyond ASCII, as curses decoded it, is one character key
    // (never masked into a key byte); what is no Unicode scalar is dropped.
    {"WideIsOneKey",
     {Chars("a"), Wide(0xE9), Wide(0x141), Wide(0x6771), Wide(0x1F600), Chars("b")},
     {'a', 0xE9, 0x141, 0x6771, 0x1F600, 'b'}},
    {"WideEdges", {Wide(0x80), Wide(0xFF), Wide(0x10FFFF)}, {0x80, 0xFF, 0x10FFFF}},
    {"NoScalarDropped", {Wide(0xD800), Wide(0xDFFF), Wide(0x110000), Chars("c")}, {'c'}},
    {"WideEndsASequence", {Chars("\033[1"), Wide(0xFC), Chars("\033[A")}, {0xFC, 0, 72}},
    {"WideAfterAnIntroducer", {Chars("\033["), Wide(0xFC)}, {27, '[', 0xFC}},
    {"WideAfterLinuxIntroducer", {Chars("\033[["), Wide(0xDF)}, {0xDF}},
};

// Keys that come faster than they are taken fill the queue: the ones that
// do not fit are dropped whole, never a 0 without its scan code.
TEST(KeyDecoder, FullQueueDropsWholeKeys) {
  KeyDecoder decoder;
  // One plain byte makes the space left odd. Without it, 32 arrows would fill the 64 bytes exactly
  // and no key would ever meet a single free place.
  decoder.FeedChar('a');
  // 40 arrows need 80 bytes. After 'a', 31 of them fit (63 bytes in all), and the rest are refused
  // although one place is free.
  std::vector<Input> arrows(40, Code(KEY_UP));
  std::vector<int> bytes = Decode(decoder, arrows);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], 'a');
  // Must stop the test on failure: the loop reads bytes[i + 1], which is in range only when whole
  // pairs follow the 'a'.
  ASSERT_EQ(bytes.size() % 2, 1u);
  for (size_t i = 1; i < bytes.size(); i += 2) {
    EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[i + 1], 72) << i;
  }
  // Once taken, the queue has room again.
  EXPECT_EQ(Decode(decoder, {Code(KEY_DOWN)}), (std::vector<int>{0, 80}));
}

// The generator lambda names each test after its row instead of its index.
INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The raw key bytes of the headless input and of scripts, taken whole and
// as they come one at a time (a sequence waits for its rest until the end).
std::vector<int> DecodeBytes(const std::string& bytes, bool oneByOne) {
  std::vector<int> keys;
  std::string held;
  bool scanOwed = false;
  auto take = [&](bool ended) {
    while (!held.empty()) {
      size_t used = 0;
      const KeyRead read = KeyFromBytes(reinterpret_cast<const uint8_t*>(held.data()), held.size(),
                                        ended, scanOwed, &used);
      if (used == 0) return;
      scanOwed = read.event == KeyEvent::kByte && read.byte == 0 && !scanOwed;
      keys.push_back(Key(read));
      held.erase(0, used);
    }
  };
  for (char byte : bytes) {
    held += byte;
    if (oneByOne) take(false);
  }
  take(true);
  return keys;
}

struct BytesCase {
  const char* name;
  std::string bytes;
  std::vector<int> expected;
};

class KeyBytesTable : public ::testing::TestWithParam<BytesCase> {};

TEST_P(KeyBytesTable, GivesCharacterKeysForUtf8) {
  EXPECT_EQ(DecodeBytes(GetParam().bytes, false), GetParam().expected);
  EXPECT_EQ(DecodeBytes(GetParam().bytes, true), GetParam().expected);
}

using namespace std::string_literals;

// A valid UTF-8 sequence is one character key; any other byte is a key
// byte masked to 7 bits, as an 8-bit byte always was.
const BytesCase kBytesCases[] = {
    {"Ascii", "a\r\x1b", {'a', 13, 27}},
    {"TwoBytes", "caf\xc3\xa9", {'c', 'a', 'f', 0xE9}},
    {"ThreeBytes", "\xe6\x9d\xb1\xe4\xba\xac", {0x6771, 0x4EAC}},
    {"FourBytes", "\xf0\x9f\x98\x80", {0x1F600}},
    {"Edges",
     "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
     {0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
    {"InvalidLeads", "\x80\x41\xbf\xc0\xc1\xf5\xff", {0, 'A', 0x3F, 0x40, 0x41, 0x75, 0x7F}},
    {"Overlongs",
     "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf",
     {0x40, 0x2F, 0x60, 0, 0x2F, 0x70, 0, 0, 0x2F}},
    {"Surrogate", "\xed\x9f\xbf\xed\xa0\x80", {0xD7FF, 0x6D, 0x20, 0}},
    {"BeyondUnicode", "\xf4\x90\x80\x80", {0x74, 0x10, 0, 0}},
    {"BadContinuation", "\xc3x\xe6\x9d!", {0x43, 'x', 0x66, 0x1D, '!'}},
    {"CutAtTheEnd", "a\xf0\x9f\x98", {'a', 0x70, 0x1F, 0x18}},
    {"LeadCutAtTheEnd", "\xc3", {0x43}},
    // Escape sequences stay bytes, before and after a character.
    {"MixedWithEscapes",
     "\x1b[A\xc3\xa9\x1b\xc3\xbc\x1bOB"s,
     {27, '[', 'A', 0xE9, 27, 0xFC, 27, 'O', 'B'}},
    // An extended key's scan code is never the lead of a character.
    {"ScanCodeIsNoLead", "\0\xc3\xa9"s, {0, 0x43, 0x29}},
    {"ExtendedThenCharacter", "\0H\xc3\xa9"s, {0, 'H', 0xE9}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyBytesTable, ::testing::ValuesIn(kBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, ReportsOpenSequenceSoTheCallerCanWait) {
  KeyDecoder decoder;
  decoder.FeedChar(27);
  EXPECT_TRUE(decoder.AwaitsEscapeFollower());
  EXPECT_FALSE(decoder.HasKey());
  decoder.FeedChar('[');
  EXPECT_FALSE(decoder.AwaitsEscapeFollower());
  EXPECT_TRUE(decoder.InSequence());
  decoder.FeedChar('5');
  EXPECT_TRUE(decoder.InSequence());
  decoder.FeedChar('~');
  EXPECT_FALSE(decoder.InSequence());
  EXPECT_EQ(Decode(decoder, {}), (std::vector<int>{0, 73}));
}

TEST(KeyDecoder, BoundCodesAndClear) {
  KeyDecoder decoder;
  decoder.BindKeyCode(KEY_MAX + 1000, 4);
  decoder.BindKeyCode(KEY_MAX + 1001, 118);
  EXPECT_EQ(Decode(decoder, {Code(KEY_MAX + 1000), Code(KEY_MAX + 1001)}),
            (std::vector<int>{0, 4, 0, 118}));

  decoder.FeedChar('a');
  decoder.FeedChar(27);
  decoder.FeedChar('[');
  decoder.Clear();
  EXPECT_FALSE(decoder.HasKey());
  EXPECT_FALSE(decoder.InSequence());
  EXPECT_EQ(Decode(decoder, {Chars("A")}), (std::vector<int>{'A'}));
}

}  // namespace
}  // namespace fich
