/*
 * Types scripted keys into PromptRecordRange and checks what comes out: the code returned, the
 * numbers stored in the session and the text left on the prompt's row. Two tables of cases run on
 * a fresh bench per case, one over a file of five records, where a field takes six digits, and one
 * over a million records, where it takes seven. A last test follows the message for a first record
 * past the end, and Esc.
 */
#include "storage/range_prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/card_files.h"
#include "testing/test_session.h"
#include "testing/transfer_bench.h"

namespace fich {
namespace {

using testing::AtWaits;
using testing::kEsc;
using testing::kP;
using testing::Padded;
using Bench = testing::TransferBench;

// The file has five records, so a last record of 999999 is stored as 5 and a target of 9 as 6, the
// append position.
TEST(RangePromptTest, RangeFieldsReadWholeNumbers) {
  struct Case {
    const char* name;
    char which;
    const char* keys;
    int32_t first;  // rangeFrom or rangeAt
    int32_t last;   // rangeTo
    const char* shown;
  };
  const Case cases[] = {
      {"a range", 'S', "2\r4\r", 2, 4, "2 to 4"},
      {"0 and letters asked again", 'S', "0\rab\r2\r0\rx\r3\r", 2, 3, "2 to 3"},
      {"leading blanks and zeros", 'S', "  003\r0005 \r", 3, 5, "3 to 5"},
      // Six digits of it would be 123456 and touch other records.
      {"seven digits asked again", 'S', "1234567\r1\r1234567\r2\r", 1, 2, "1 to 2"},
      {"a to past the end is the last", 'S', "2\r999999\r", 2, 5, "2 to 5"},
      {"from above to", 'S', "5\r3\r", 5, 3, "5 to 3"},
      {"Esc at to asks from again", 'S',
       "4\r\x1b"
       "1\r2\r",
       1, 2, "1 to 2"},
      {"a target", 'D', "3\r", 3, 0, "3"},
      {"a target past the end appends", 'D', "9\r", 6, 0, "6"},
      {"a target of 0 or seven digits asked again", 'D', "0\r1234567\r5\r", 5, 0, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open(kP));
    // Zeroed first, so that a last record the prompt failed to store cannot pass.
    b.s.storage.rangeTo = 0;
    SetCursor(b.s, 1, 10);
    int code = 0;
    b.Run(c.keys,
          [&](Session& x) { code = PromptRecordRange(x, static_cast<RangeAsked>(c.which), 0); });
    // 13 is Enter, which ended the last field; an Esc earlier in the keys must not show here.
    EXPECT_EQ(code, 13);
    if (c.which == 'S') {
      EXPECT_EQ(b.s.storage.rangeFrom, c.first);
      EXPECT_EQ(b.s.storage.rangeTo, c.last);
    } else {
      EXPECT_EQ(b.s.storage.rangeAt, c.first);
    }
    // The row shows the stored numbers, not the typed ones: keys 2 and 999999 leave "2 to 5", with
    // nothing behind it from refused input.
    EXPECT_EQ(b.t.Row(1), Padded(std::string(10, ' ') + c.shown));
  }
}

TEST(RangePromptTest, RangeFieldsTakeTheDigitsOfTheFilesCount) {
  // A million (empty) records of 32 bytes: the last one and the append
  // position after it have seven digits; eight are asked again.
  constexpr int32_t kCount = 1000000;
  struct Case {
    const char* name;
    char which;
    const char* keys;
    int32_t first;  // rangeFrom or rangeAt
    int32_t last;   // rangeTo
    const char* shown;
  };
  // The number after the last record is 1000001, seven digits, so 9999999 is accepted and brought
  // down to the end, while 10000000 is asked again.
  const Case cases[] = {
      {"the last records", 'S', "999999\r1000000\r", 999999, kCount, "999999 to 1000000"},
      {"a to past the end is the last", 'S', "1000000\r9999999\r", kCount, kCount,
       "1000000 to 1000000"},
      {"eight digits asked again", 'S', "10000000\r1\r12345678\r2\r", 1, 2, "1 to 2"},
      {"the append position", 'D', "1000001\r", kCount + 1, 0, "1000001"},
      {"a target past the end appends", 'D', "9999999\r", kCount + 1, 0, "1000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    ASSERT_NO_FATAL_FAILURE(b.Open({}, {}, 32));
    b.files->PutFile("P.fic", b.files->FileContents("P.fic") + std::string(kCount * 32, '\0'));
    SetCursor(b.s, 1, 10);
    int code = 0;
    b.Run(c.keys,
          [&](Session& x) { code = PromptRecordRange(x, static_cast<RangeAsked>(c.which), 0); });
    EXPECT_EQ(code, 13);
    if (c.which == 'S') {
      EXPECT_EQ(b.s.storage.rangeFrom, c.first);
      EXPECT_EQ(b.s.storage.rangeTo, c.last);
    } else {
      EXPECT_EQ(b.s.storage.rangeAt, c.first);
    }
    EXPECT_EQ(b.t.Row(1), Padded(std::string(10, ' ') + c.shown));
  }
}

TEST(RangePromptTest, AFirstRecordPastTheEndIsNotPresent) {
  Bench b;
  ASSERT_NO_FATAL_FAILURE(b.Open(kP));
  ShowRecordCount(b.s, 2, 0, 0);
  SetCursor(b.s, 1, 0);
  // 6 is past the five records; the bare Enter answers the message's wait, and 2 and 3 then fill
  // the fields asked again.
  b.Run("6\r\r2\r3\r", [](Session& x) { PromptRecordRange(x, RangeAsked::kSource, 0); });
  EXPECT_EQ(b.WaitRows(), AtWaits({"Record not present in file!  "}));
  EXPECT_EQ(b.s.storage.rangeFrom, 2);
  EXPECT_EQ(b.s.storage.rangeTo, 3);
  // The count drawn on row 2 before the prompt must stand there again once the message is gone.
  EXPECT_EQ(b.t.Row(2, 0, 31), "Records in file P[P.fic]:  5   ");

  // Esc at the from field gives 27 and leaves the range as it was.
  SetCursor(b.s, 1, 0);
  int code = 0;
  b.Run(kEsc, [&](Session& x) { code = PromptRecordRange(x, RangeAsked::kSource, 0); });
  EXPECT_EQ(code, 27);
  EXPECT_EQ(b.s.storage.rangeFrom, 2);
}

}  // namespace
}  // namespace fich
