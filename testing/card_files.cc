/*
 * Lays out card file bytes by hand, and makes real card files in a session slot through the
 * program's own storage calls, so that a test can hold one against the other. The index header is
 * built from the source header, and the lone index header from that, so a change to the source
 * layout reaches all three.
 */
#include "testing/card_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "session.h"
#include "storage/card_format.h"
#include "storage/record_access.h"

namespace fich::testing {

std::string SourceHeaderBytes(const std::string& name, int recordLength, int margin) {
  std::string h(256, '\0');
  h.replace(0, 16, "Fich Source V1.0");
  h.replace(20, 4, "Text");
  char length[12];
  std::snprintf(length, sizeof length, "%5d", recordLength);
  // The number is padded on the left, so 100 becomes two spaces and 100 in bytes 30 to 34; more
  // than five digits would lengthen the header.
  h.replace(30, 5, length);
  h[50] = 'M';
  h[52] = static_cast<char>(margin);
  h.replace(80, std::min<size_t>(name.size(), 15), name.substr(0, 15));
  return h;
}

std::string IndexHeaderBytes(const std::string& name, int recordLength, int margin) {
  std::string h = SourceHeaderBytes(name, recordLength, margin) + std::string(256, '\0');
  h.replace(0, 16, "Fich Index  V1.0");
  // The name of its file, without the drive, in the second half.
  const std::string own = name.size() > 1 && name[1] == ':' ? name.substr(2) : name;
  h.replace(256, own.size(), own);
  return h;
}

std::string LoneIndexHeaderBytes(const std::string& name, int recordLength, int margin) {
  std::string h = IndexHeaderBytes(name, recordLength, margin);
  h.replace(20, 4, std::string(4, '\0'));
  return h;
}

std::string CardFileBytes(const std::string& name, int recordLength,
                          const std::vector<std::string>& records, int margin) {
  std::string bytes = SourceHeaderBytes(name, recordLength, margin);
  for (const std::string& r : records) {
    bytes += r;
    // Each text must fit in recordLength, as the unsigned difference would wrap; a text of exactly
    // that length gets no padding.
    bytes.append(recordLength - r.size(), '\0');
  }
  return bytes;
}

void OpenNewCardFile(Session& s, int slot, const char* name, int recordLength,
                     const std::vector<std::string>& records) {
  FileSlot& f = s.storage.slots[slot];
  // The slot is filled in before the calls below, which get only its number. The right margin is
  // not set here, so the headers take the one the slot already holds.
  std::strcpy(f.fileName, name);
  f.recordLength = static_cast<int16_t>(recordLength);
  f.fileType = FileType::kTextCard;
  f.recordBase = 256;
  f.status = SlotStatus::kOpen;
  f.sourceHandle = s.dev.files->Create(name);
  ASSERT_NE(f.sourceHandle, kNoHandle) << "cannot create " << name;
  ASSERT_EQ(OpenIndexFile(s, IndexOpen::kBuild, slot), 1);
  uint8_t image[kHeaderImageSize];
  ASSERT_EQ(WriteHeaders(s, HeadersToWrite::kBoth, slot, image), 1);
  for (size_t n = 1; n <= records.size(); ++n) {
    ASSERT_NO_FATAL_FAILURE(StoreCardRecord(s, slot, static_cast<int32_t>(n), records[n - 1]));
  }
}

void StoreCardRecord(Session& s, int slot, int32_t record, const std::string& text) {
  FileSlot& f = s.storage.slots[slot];
  // The byte after the record ends its text, as the commands leave it.
  ClearBuffer(f.recordLength + 1, s.storage.recordBuffer);
  // The text is not cut here, so it must be no longer than the record; at full length the cleared
  // byte after it still ends it.
  std::memcpy(s.storage.recordBuffer, text.data(), text.size());
  f.currentRecord = record;
  ASSERT_EQ(WriteRecord(s, slot), 1);
  ASSERT_EQ(UpdateRecordMap(s, slot, record), 1);
  // As a command leaves it: on disk, the index header whole again.
  ASSERT_EQ(CommitSlotWrites(s, slot), 1);
}

}  // namespace fich::testing
