/*
 * Tests the journal encoding in memory, with no files. Journals are encoded and decoded back, one
 * small journal is compared byte by byte with the layout, and damaged copies of a sample must be
 * refused. The damage comes in two kinds: some copies keep the old checksum, others get a fresh
 * one so that the length checks themselves are reached. The last test covers the naming of the
 * journal file.
 */
#include "storage/journal_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/card_format.h"

namespace fich {
namespace {

// A journal of two source ranges and an index range, with bytes of every
// value.
Journal Sample() {
  Journal j;
  j.sourceName = "CARDS.fic";
  j.sourceSize = 256 + 64 * 30;
  j.indexSize = 1024;
  j.firstRecord = 12;
  j.lastRecord = 14;
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // With 64-byte records after 256 bytes, record 12 starts at 256 + 64 * 11 = 960, and records 12
  // to 14 take 3 * 64 = 192 bytes.
  j.ranges.push_back({JournalFile::kSource, 256 + 64 * 11, all.substr(0, 192)});
  j.ranges.push_back({JournalFile::kIndex, 512, all + all});
  j.ranges.push_back({JournalFile::kIndex, 13, std::string("1.0")});
  return j;
}

bool Decodes(const std::string& bytes, Journal* j) {
  return DecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<int64_t>(bytes.size()), j);
}

TEST(JournalFormatTest, AJournalReadsBackAsWritten) {
  const struct {
    const char* name;
    Journal journal;
  } cases[] = {
      {"ranges of both files", Sample()},
      {"appends only: no range", Journal{"CARDS.fic", 256, 512, 31, 31, {}}},
      {"a pair without an index",
       Journal{"", 256 + 64, -1, 1, 1, {{JournalFile::kSource, 256, "x"}}}},
      {"sizes past 4 GiB",
       Journal{"big.fic", int64_t{5} << 32, int64_t{3} << 32, 900000, 900010, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = EncodeJournal(c.journal);
    Journal back;
    ASSERT_TRUE(Decodes(bytes, &back));
    EXPECT_EQ(back.sourceName, c.journal.sourceName);
    EXPECT_EQ(back.sourceSize, c.journal.sourceSize);
    EXPECT_EQ(back.indexSize, c.journal.indexSize);
    EXPECT_EQ(back.firstRecord, c.journal.firstRecord);
    EXPECT_EQ(back.lastRecord, c.journal.lastRecord);
    // An ASSERT, since the loop below indexes both vectors by the same r.
    ASSERT_EQ(back.ranges.size(), c.journal.ranges.size());
    for (size_t r = 0; r < back.ranges.size(); ++r) {
      EXPECT_EQ(back.ranges[r].file, c.journal.ranges[r].file);
      EXPECT_EQ(back.ranges[r].offset, c.journal.ranges[r].offset);
      EXPECT_EQ(back.ranges[r].bytes, c.journal.ranges[r].bytes);
    }
  }
}

TEST(JournalFormatTest, TheLayoutIsTheDocumentedOne) {
  const std::string bytes =
      EncodeJournal(Journal{"C.fic", 0x0102, -1, 7, 9, {{JournalFile::kIndex, 13, "ab"}}});
  // 40 + 5 + 16 + 2 + 4 = 67 bytes.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kJournalHeaderSize + 5 + kJournalRangeHeadSize + 2 +
                                              kJournalChecksumSize));
  EXPECT_EQ(bytes.substr(0, 8), std::string("FICHJNL\x1a"));
  // The explicit length is needed because a string built from the literal alone would stop at its
  // first zero byte.
  EXPECT_EQ(bytes.substr(8, 8), std::string("\x02\x01\0\0\0\0\0\0", 8));
  EXPECT_EQ(bytes.substr(16, 8), std::string(8, '\xff'));
  EXPECT_EQ(bytes.substr(24, 8), std::string("\x07\0\0\0\x09\0\0\0", 8));
  EXPECT_EQ(bytes.substr(32, 8), std::string("\x01\0\0\0\x05\0\0\0", 8));
  EXPECT_EQ(bytes.substr(40, 5), "C.fic");
  // File 1 with its three zeros, length 2, then offset 13 (0x0d) in eight bytes.
  EXPECT_EQ(bytes.substr(45, 16), std::string("\x01\0\0\0\x02\0\0\0\x0d\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(bytes.substr(61, 2), "ab");
  // The CRC-32 of zip: "123456789" gives CBF43926.
  EXPECT_EQ(JournalChecksum(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

// A journal cut off while it was written, or damaged, is never taken.
TEST(JournalFormatTest, AJournalNotWholeIsRefused) {
  const std::string whole = EncodeJournal(Sample());
  Journal j;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(Decodes(whole.substr(0, cut), &j));
    // Cut at a sector boundary and the rest zero, as a power cut leaves
    // an extended file.
    std::string zeroed = whole;
    // At the last cut only the final checksum byte is zeroed, so the sample's checksum must not
    // end in a zero byte, or the copy would equal the whole journal. Keep that in mind when
    // changing Sample().
    std::memset(zeroed.data() + cut, 0, zeroed.size() - cut);
    EXPECT_FALSE(Decodes(zeroed, &j));
  }
  for (size_t at = 0; at < whole.size(); at += 7) {
    std::string flipped = whole;
    // Flips one bit. A CRC-32 catches every single-bit change, whether it falls in the body or in
    // the checksum itself.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    EXPECT_FALSE(Decodes(flipped, &j)) << at;
  }
  EXPECT_FALSE(Decodes(whole + "x", &j));
  // A range that claims more bytes than follow, with a checksum that agrees.
  std::string overlong = whole.substr(0, whole.size() - kJournalChecksumSize);
  const size_t head = kJournalHeaderSize + Sample().sourceName.size();
  // The first range's head starts at 40 + 9 = 49, its length at 53. The low two bytes turn 192
  // into 0x7f7f = 32639, far more than the 739 bytes that follow the head.
  overlong[head + 4] = '\x7f';
  overlong[head + 5] = '\x7f';
  const uint32_t c = JournalChecksum(reinterpret_cast<const uint8_t*>(overlong.data()),
                                     static_cast<int64_t>(overlong.size()));
  // Appended low byte first, as the encoder does, so the checksum test passes and the refusal
  // comes from the range's length.
  for (int k = 0; k < 4; ++k) overlong.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
  EXPECT_FALSE(Decodes(overlong, &j));
  // A name that claims more bytes than follow.
  std::string longName = whole.substr(0, whole.size() - kJournalChecksumSize);
  // The second byte of the name length at 36: 9 becomes 0x7f09 = 32521, where only 764 bytes
  // follow the header.
  longName[37] = '\x7f';
  const uint32_t n = JournalChecksum(reinterpret_cast<const uint8_t*>(longName.data()),
                                     static_cast<int64_t>(longName.size()));
  for (int k = 0; k < 4; ++k) longName.push_back(static_cast<char>((n >> (8 * k)) & 0xFF));
  EXPECT_FALSE(Decodes(longName, &j));
}

TEST(JournalFormatTest, TheJournalIsNamedByTheIndexStemRule) {
  const struct {
    const char* source;
    const char* journal;
  } cases[] = {
      {"CARDS.fic", "CARDS.jnl"},           {"b:CARDS.fic", "b:CARDS.jnl"},
      {"a.long.name.fic", "a.jnl"},         {"NOEXT", "NOEXT.jnl"},
      {"dir/notes.cards", "dir/notes.jnl"},
  };
  for (const auto& c : cases) {
    char name[kIndexNameSize];
    MakeJournalFileName(c.source, name);
    EXPECT_STREQ(name, c.journal) << c.source;
  }
}

}  // namespace
}  // namespace fich
