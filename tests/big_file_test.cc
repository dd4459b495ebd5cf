// Card files past what a 32-bit file position reaches, as sparse files on
// disk: records at the last start a signed and an unsigned 32-bit position
// can hold, one past each, and at 5 GiB, with sentinel records where their
// positions would land if they wrapped. A search, an edit, a copy and a
// delete there change only what they address.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/menus.h"
#include "edit/record_commands.h"
#include "platform/host_threads.h"
#include "platform/posix_file_services.h"
#include "search/search.h"
#include "session.h"
#include "shell/start_up.h"
#include "storage/range_commands.h"
#include "storage/record_access.h"
#include "storage/transfers.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::TestSession;

constexpr int kLength = 4800;
constexpr int64_t kHeader = 256;
constexpr int64_t kSigned32 = (int64_t{1} << 31) - 1;
constexpr int64_t kUnsigned32 = (int64_t{1} << 32) - 1;
constexpr int64_t kFiveGiB = int64_t{5} << 30;

// The last record that starts at or before `position`.
int32_t RecordAt(int64_t position) {
  return static_cast<int32_t>((position - kHeader) / kLength + 1);
}

int64_t StartOf(int32_t record) { return kHeader + int64_t{record - 1} * kLength; }

// Whether the folder's file system keeps a file with a 6 GiB hole small.
bool HoldsSparseFiles(const std::string& dir) {
  const std::string probe = dir + "/probe";
  const int fd = open(probe.c_str(), O_CREAT | O_RDWR, 0600);
  if (fd < 0) return false;
  bool sparse = pwrite(fd, "x", 1, int64_t{6} << 30) == 1;
  struct stat info;
  sparse = sparse && fstat(fd, &info) == 0 && info.st_blocks * 512 < (int64_t{1} << 24);
  close(fd);
  unlink(probe.c_str());
  return sparse;
}

class BigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fich-big-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    if (!HoldsSparseFiles(dir_)) GTEST_SKIP() << "the temporary folder cannot hold sparse files";
    disk_ = std::make_unique<PosixFileServices>([this](const char* name) -> const char* {
      return std::strcmp(name, "FICH_DRIVE_A") == 0 ? dir_.c_str() : nullptr;
    });
    InitialiseState(s);
    s.dev.files = disk_.get();
    // The map is read ahead on the host's threads, as the program reads it.
    s.dev.threads = &threads_;
    ASSERT_NO_FATAL_FAILURE(testing::OpenNewCardFile(s, 0, "a:BIG.fic", kLength));
    // The far records, and sentinels where each far start would land cut
    // to 32 bits (unsigned, and signed as a wrap to below 2 GiB).
    for (int64_t edge : {kSigned32, kUnsigned32, kFiveGiB}) {
      for (int32_t r : {RecordAt(edge), RecordAt(edge) + 1}) {
        far_.push_back(r);
        for (int64_t wrapped : {StartOf(r) % (int64_t{1} << 32), StartOf(r) % (int64_t{1} << 31)}) {
          if (wrapped >= kHeader) sentinels_.push_back(RecordAt(wrapped));
        }
      }
    }
    sentinels_.push_back(1);
    for (int32_t r : sentinels_) Store(r, "sentinel " + std::to_string(r) + "\r");
    for (int32_t r : far_) Store(r, "far record " + std::to_string(r) + " zanzibar\r");
    // The last far record ends the file.
    ASSERT_EQ(RecordCount(s, 0), RecordAt(kFiveGiB) + 1);
    ShowFilesLine(s);
  }

  void TearDown() override {
    if (!dir_.empty()) {
      CloseSlotFiles(s, 0);
      ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
  }

  void Store(int32_t record, const std::string& text) {
    testing::StoreCardRecord(s, 0, record, text);
    texts_[record] = text;
  }

  // Record `record` as stored, up to its first zero byte.
  std::string Stored(int32_t record) {
    FileSlot& f = s.storage.slots[0];
    f.currentRecord = record;
    EXPECT_EQ(ReadRecord(s, 0), 1);
    return s.storage.recordBuffer;
  }

  // Runs `body` on `keys`, which it must read to their end.
  template <typename Body>
  void OnKeys(const std::string& keys, Body body) {
    t.RunReadingEveryKey(keys, body);
  }

  // Every record stored but `changed` reads as it was stored.
  void ExpectOthersAsStored(const std::vector<int32_t>& changed) {
    for (const auto& [record, text] : texts_) {
      if (std::find(changed.begin(), changed.end(), record) != changed.end()) continue;
      EXPECT_EQ(Stored(record), text) << "record " << record;
    }
  }

  std::string dir_;
  std::unique_ptr<PosixFileServices> disk_;
  HostThreads threads_;
  TestSession t;
  Session& s = t.session;
  std::vector<int32_t> far_;
  std::vector<int32_t> sentinels_;
  std::map<int32_t, std::string> texts_;
};

TEST_F(BigFileTest, ASearchFindsTheFarRecordsAndWritesNothing) {
  t.keys.RecordScreens(true);
  // Each hit waits in the browse menu: Search goes on; Esc ends the key
  // prompt.
  std::string keys = "zanzibar\r";
  for (size_t i = 0; i < far_.size(); ++i) keys += "S";
  OnKeys(keys + "\x1b", [](Session& x) { SearchCommand(x, 0, SearchScope::kThisFile); });
  std::vector<std::string> hits;
  for (const std::string& screen : t.keys.screens()) {
    const std::string row = testing::DumpRow(screen, 2);
    const size_t at = row.find("Record # ");
    if (at != std::string::npos && (hits.empty() || hits.back() != row.substr(at))) {
      hits.push_back(row.substr(at));
    }
  }
  std::vector<std::string> expected;
  for (int32_t r : far_) expected.push_back("Record # " + std::to_string(r));
  for (std::string& hit : hits) hit = hit.substr(0, hit.find_last_not_of(' ') + 1);
  EXPECT_EQ(hits, expected);
  ExpectOthersAsStored({});
}

TEST_F(BigFileTest, EditCopyAndDeleteTouchOnlyWhatTheyAddress) {
  // The prompts take the seven digits of the records past 4.5 GiB.
  const int32_t edited = RecordAt(kFiveGiB) + 1;
  const int32_t copied = RecordAt(kSigned32) + 1;
  const int32_t target = RecordAt(kUnsigned32) + 1;
  const int32_t deleted = RecordAt(kUnsigned32);
  // Edit: the editor types over, so "moved " replaces "far re".
  OnKeys(std::to_string(edited) +
             "\rmoved \x1b"
             "E",
         [](Session& x) { EditRecordCommand(x, EditMode::kAskNumber, 0); });
  EXPECT_EQ(Stored(edited), "moved cord " + std::to_string(edited) + " zanzibar\r");
  // Copy: the record just past 2 GiB over the one just past 4 GiB.
  const std::string from = std::to_string(copied) + "\r";
  OnKeys(from + from + std::to_string(target) + "\r",
         [](Session& x) { TransferWithinFile(x, TransferOperation::kCopy, 0); });
  EXPECT_EQ(Stored(target), texts_[copied]);
  // Delete: the last record that starts before 4 GiB.
  const std::string record = std::to_string(deleted) + "\r";
  OnKeys(record + record, [](Session& x) { DeleteRecordRange(x, 0); });
  EXPECT_EQ(Stored(deleted), "");
  // Copy: the last record, past 5 GiB, to the append position after it.
  const std::string last = std::to_string(edited) + "\r";
  OnKeys(last + last + std::to_string(edited + 1) + "\r",
         [](Session& x) { TransferWithinFile(x, TransferOperation::kCopy, 0); });
  EXPECT_EQ(Stored(edited + 1), Stored(edited));
  EXPECT_EQ(RecordCount(s, 0), edited + 1);
  ExpectOthersAsStored({edited, target, deleted});
}

}  // namespace
}  // namespace fich
