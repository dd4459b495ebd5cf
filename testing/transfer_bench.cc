/*
 * Works out what card files and wait rows should hold after a transfer, and builds a card file
 * whose map is out of step with its records.
 */
#include "testing/transfer_bench.h"

#include "storage/record_access.h"

namespace fich::testing {

std::vector<std::string> RecordsOf(const std::string& bytes, int length) {
  std::vector<std::string> records;
  // Records start at byte 256, and an incomplete one at the end is left out: 456 bytes with a
  // length of 100 give two.
  for (size_t at = 256; at + length <= bytes.size(); at += length) {
    std::string record = bytes.substr(at, length);
    // Without a zero byte the whole record is kept.
    records.push_back(record.substr(0, record.find('\0')));
  }
  return records;
}

std::string MapOf(const char* name, int length, const std::vector<std::string>& records) {
  TestSession fresh;
  InitialiseState(fresh.session);
  OpenNewCardFile(fresh.session, 0, name, length, records);
  std::string index = name;
  index.replace(index.find('.'), std::string::npos, ".map");
  return fresh.files.FileContents(index);
}

std::vector<std::string> AtWaits(const std::vector<std::string>& messages) {
  std::vector<std::string> rows;
  for (const std::string& m : messages) rows.push_back(Padded(m + kWait));
  return rows;
}

void OpenWornCardFile(Session& s, int length, const std::vector<std::string>& kept, int stale) {
  std::vector<std::string> all = kept;
  for (int n = 1; n <= stale; ++n) all.push_back("gone record " + std::to_string(n));
  ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 1, "S.fic", length, all));
  const FileSlot& f = s.storage.slots[1];
  // Cuts at the start of the first stale record: with 3 kept, where record 4 begins.
  ASSERT_TRUE(s.dev.files->Truncate(f.sourceHandle,
                                    RecordPosition(f, static_cast<int32_t>(kept.size()) + 1)));
}

}  // namespace fich::testing
