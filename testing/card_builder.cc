#include "testing/card_builder.h"

#include <cstdio>
#include <cstring>

#include "session.h"
#include "storage/card_create.h"
#include "storage/card_format.h"
#include "storage/open_file.h"
#include "storage/record_access.h"

namespace fich::testing {

bool MakeCardFile(Session& s, int slot, const char* name, int recordLength, int margin) {
  FileSlot& f = s.storage.slots[slot];
  std::snprintf(f.fileName, sizeof f.fileName, "%s", name);
  // The create never empties a file that holds bytes: what was there goes
  // first, as a new file replaces it.
  char indexName[kIndexNameSize];
  MakeIndexFileName(f.fileName, indexName);
  s.dev.files->Remove(f.fileName);
  s.dev.files->Remove(indexName);
  uint8_t image[kHeaderImageSize];
  // The create takes the margin as asked, one more than the headers carry.
  return BuildCardFile(s, slot, recordLength, margin + 1, image) == 1 &&
         OpenWithoutAsking(s, slot) == 1;
}

bool PutCardRecord(Session& s, int slot, int32_t record, const std::string& text) {
  FileSlot& f = s.storage.slots[slot];
  const size_t length = static_cast<size_t>(f.recordLength);
  // The byte after the record ends its text, as the commands leave it.
  ClearBuffer(f.recordLength + 1, s.storage.recordBuffer);
  std::memcpy(s.storage.recordBuffer, text.data(), text.size() < length ? text.size() : length);
  f.currentRecord = record;
  return WriteRecord(s, slot) == 1 && UpdateRecordMap(s, slot, record) == 1;
}

}  // namespace fich::testing
