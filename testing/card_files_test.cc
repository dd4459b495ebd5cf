#include "testing/card_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "testing/test_session.h"

namespace fich::testing {
namespace {

// The bytes the tests lay on disk are the ones the program writes: a card
// file made in a slot, and its index header then rewritten alone.
TEST(CardFilesTest, TheBytesAreThoseTheProgramWrites) {
  const struct {
    const char* name;
    const char* indexName;
    int recordLength;
    int margin;
    std::vector<std::string> records;
  } cases[] = {
      {"CARDS.fic", "CARDS.map", 256, kNewCardMargin, {}},
      {"b:NOTES.fic", "b:NOTES.map", 64, 60, {"The cat\r", "", std::string(64, 'x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSession t;
    InitialiseState(t.session);
    t.session.storage.slots[1].rightMargin = static_cast<int16_t>(c.margin);
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(t.session, 1, c.name, c.recordLength, c.records));
    EXPECT_EQ(t.files.FileContents(c.name),
              CardFileBytes(c.name, c.recordLength, c.records, c.margin));
    EXPECT_EQ(t.files.FileContents(c.indexName).substr(0, kIndexHeaderSize),
              IndexHeaderBytes(c.name, c.recordLength, c.margin));
    uint8_t image[kHeaderImageSize];
    ASSERT_EQ(WriteHeaders(t.session, HeadersToWrite::kIndex, 1, image), 1);
    EXPECT_EQ(t.files.FileContents(c.indexName).substr(0, kIndexHeaderSize),
              LoneIndexHeaderBytes(c.name, c.recordLength, c.margin));
  }
}

}  // namespace
}  // namespace fich::testing
