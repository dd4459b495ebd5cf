#include "console/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "session.h"
#include "testing/test_session.h"

namespace fich {

void PrintTo(KeyPress key, std::ostream* os) {
  if (key.IsExtended()) {
    *os << "extended " << static_cast<int>(key.scan());
  } else {
    *os << "character U+" << std::hex << static_cast<uint32_t>(key.character());
  }
}

namespace {

using namespace std::string_literals;

TEST(ReadKeyPressTest, GivesOneValuePerKeyPress) {
  struct Case {
    std::string bytes;
    std::vector<KeyPress> presses;
  };
  const Case cases[] = {
      {"q\r\x1b\b",
       {KeyPress::Character('q'), KeyPress::Character(kKeyEnter), KeyPress::Character(kKeyEsc),
        KeyPress::Character(kKeyBackspace)}},
      // Both bytes of an extended key make one press, whatever its scan code
      // equals as a byte: Down is not P, and 13 is not Enter.
      {"\0P\0\x04\0\r"s,
       {KeyPress::Extended(kScanDown), KeyPress::Extended(kScanCtrlPgUp),
        KeyPress::Extended(static_cast<ScanCode>(kKeyEnter))}},
      // Bytes arrive masked to 7 bits, a scan code too (Ctrl-PgDn's 246).
      {"\xE1\0\xF6"s, {KeyPress::Character('a'), KeyPress::Extended(kScanCtrlPgDn)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    testing::TestSession t;
    t.keys.Add(c.bytes);
    for (const KeyPress& expected : c.presses) EXPECT_EQ(ReadKeyPress(t.session), expected);
    EXPECT_EQ(t.keys.remaining(), 0u);
  }
}

// A character typed beyond ASCII is one press; GetKey, which has no byte
// for it, passes it over.
TEST(ReadKeyPressTest, GivesACharacterBeyondAsciiAsOnePress) {
  const std::string typed =
      "\xc3\xa9\xe6\x9d\xb1\xf0\x9f\x98\x80"
      "a\0H"s;
  testing::TestSession t;
  t.keys.Add(typed);
  for (const KeyPress& expected : {KeyPress::Character(U'\u00e9'), KeyPress::Character(U'\u6771'),
                                   KeyPress::Character(U'\U0001F600'), KeyPress::Character('a'),
                                   KeyPress::Extended(kScanUp)}) {
    EXPECT_EQ(ReadKeyPress(t.session), expected);
  }
  EXPECT_EQ(t.keys.remaining(), 0u);

  testing::TestSession bytes;
  bytes.keys.Add(typed);
  EXPECT_EQ(GetKey(bytes.session), 'a');
  EXPECT_EQ(GetKey(bytes.session), 0);
  EXPECT_EQ(GetKey(bytes.session), kScanUp);
}

TEST(ReadKeyPressTest, EndsTheProgramWhenTheKeysEnd) {
  testing::TestSession t;
  // The input ends between an extended key's two bytes.
  t.keys.Add("\0"s);
  EXPECT_THROW(ReadKeyPress(t.session), testing::ProgramEnded);
}

TEST(KeyPressTest, TellsCharactersFromExtendedKeys) {
  const KeyPress down = KeyPress::Extended(kScanDown);
  EXPECT_TRUE(down.Is(kScanDown));
  EXPECT_FALSE(down.Is('P'));
  EXPECT_EQ(down.character(), 0u);
  const KeyPress p = KeyPress::Character('P');
  EXPECT_TRUE(p.Is('P'));
  EXPECT_FALSE(p.Is(kScanDown));
  EXPECT_EQ(p.scan(), 0);
  // Any scalar value is carried whole.
  for (char32_t ch : {U'\u00E9', U'\u0416', U'\U0010FFFF'}) {
    EXPECT_TRUE(KeyPress::Character(ch).Is(ch));
    EXPECT_EQ(KeyPress::Character(ch).character(), ch);
    EXPECT_EQ(KeyPress::Character(ch).Folded(), KeyPress::Character(ch));
  }
}

TEST(KeyPressTest, FoldsOnlyTypedLowerCaseLetters) {
  EXPECT_EQ(KeyPress::Character('y').Folded(), KeyPress::Character('Y'));
  EXPECT_EQ(KeyPress::Character('Y').Folded(), KeyPress::Character('Y'));
  EXPECT_EQ(KeyPress::Character('{').Folded(), KeyPress::Character('{'));
  // An extended key's scan code of 104 is no 'h'.
  const KeyPress scan104 = KeyPress::Extended(static_cast<ScanCode>('h'));
  EXPECT_EQ(scan104.Folded(), scan104);
}

}  // namespace
}  // namespace fich
