#include "storage/text_index.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/record_access.h"

namespace fich {
namespace {

constexpr int kAsciiKind = 1;
constexpr int kWordPerfectKind = 3;
constexpr uint8_t kDropped = 1;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
// The bytes at the start of a text file that tell its line end.
constexpr int kLineEndSample = 4096;

// Fills the index file's header with zero bytes, so that an index whose
// building did not end (a failure, the program killed) is never taken for
// a whole one: its header has no version and the next Open offers to index
// again. The real header goes in last. True on success; else reported as
// a failed header write.
bool WritePlaceholderHeader(Session& s, const FileSlot& f, uint8_t* image) {
  FileServices& files = *s.dev.files;
  std::memset(image, 0, kIndexHeaderSize);
  if (files.Seek(f.indexHandle, 0, SeekOrigin::kStart) == 0 &&
      files.Write(f.indexHandle, image, kIndexHeaderSize) == kIndexHeaderSize) {
    return true;
  }
  ShowOnRow(s, 2, "ERROR in storing index file header!  ");
  WaitForEnter(s);
  s.storage.storageError = kHeaderWriteFailed;
  return false;
}

// Closes the slot's index file.
void CloseIndex(Session& s, FileSlot& f) {
  s.dev.files->Close(f.indexHandle);
  f.indexHandle = kNoHandle;
}

// Puts the folder entry of the slot's new index file on disk. False after
// the message.
bool FlushIndexEntry(Session& s, const FileSlot& f) {
  char indexName[16];
  MakeIndexFileName(f.fileName, indexName);
  if (s.dev.files->FlushFolderOf(indexName)) return true;
  ReportFileFailure(s, "Error saving to disk");
  return false;
}

// Maps every record of the slot into the open index file, showing the
// counter. False when a record or a sector transfer failed (reported).
bool MapEveryRecord(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  s.storage.storageError = kStorageOk;
  int32_t count = RecordCount(s, slot);
  if (s.storage.storageError != kStorageOk) {
    // An index of no records would pass for a whole one.
    ReportFileFailure(s, "Error reading source file");
    return false;
  }
  ShowOnRow(s, 2, "Indexing Record:");
  for (int32_t n = 1; n <= count; ++n) {
    f.currentRecord = n;
    if (ReadRecord(s, slot) == 0) return false;
    SetCursor(s, 2, 19);
    PrintText(s, "%ld", static_cast<long>(n));
    if (BuildRecordMap(s, slot, n) == 0) return false;
    // Only here is the record's map whole, so the program may end.
    KeepDisplayCurrent(s);
  }
  return true;
}

// The end of block that Enter gives for the slot's text file of `kind`:
// WordPerfect's own paragraph end, the line feed; for the others the line
// feed when the file's first 4,096 bytes hold line feeds and no carriage
// return (a Unix file), else the carriage return.
uint8_t DefaultBlockEnd(Session& s, const FileSlot& f, int kind) {
  if (kind == kWordPerfectKind) return kLineFeed;
  FileServices& files = *s.dev.files;
  uint8_t sample[kLineEndSample];
  int64_t got = -1;
  if (files.Seek(f.sourceHandle, 0, SeekOrigin::kStart) == 0) {
    got = files.Read(f.sourceHandle, sample, kLineEndSample);
  }
  // A file that cannot be read keeps the usual default.
  if (got <= 0) return kCarriageReturn;
  const uint8_t* begin = sample;
  const uint8_t* end = sample + got;
  bool lineFeedsOnly =
      std::find(begin, end, kLineFeed) != end && std::find(begin, end, kCarriageReturn) == end;
  return lineFeedsOnly ? kLineFeed : kCarriageReturn;
}

}  // namespace

void FillControlTranslation(Session& s) {
  for (int kind = 1; kind <= kWordPerfectKind; ++kind) {
    uint8_t* row = s.storage.controlTranslation[kind];
    for (int c = 0; c < 32; ++c) row[c] = kDropped;
    row[kLineFeed] = kLineFeed;
    row[kCarriageReturn] = kCarriageReturn;
  }
  // WordPerfect ends its paragraphs with a line feed and wraps with a
  // carriage return: the other way round.
  s.storage.controlTranslation[kWordPerfectKind][kLineFeed] = kCarriageReturn;
  s.storage.controlTranslation[kWordPerfectKind][kCarriageReturn] = kLineFeed;
}

uint8_t TranslateTextByte(const Session& s, int textKind, uint8_t byte) {
  uint8_t c = byte & 0x7F;
  // A kind outside 1-3 never comes from the questions; read it as ASCII.
  if (textKind < kAsciiKind || textKind > kWordPerfectKind) textKind = kAsciiKind;
  return c < 32 ? s.storage.controlTranslation[textKind][c] : c;
}

int AskTextFileKind(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  ShowOnRow(s, 2, "File type:  1.ASCII    2.WordStar    3.WordPerfect ");
  SetCursor(s, 2, 66);
  int key;
  for (;;) {
    key = ReadWholeKey(s);
    if (key == kKeyEsc) return kKeyEsc;
    if (key >= '1' && key <= '3') break;
  }
  f.textKind = static_cast<int16_t>(key - '0');

  const uint8_t byDefault = DefaultBlockEnd(s, f, f.textKind);
  ClearRow(s, 2);
  PrintText(
      s, "End of Block Character (press <enter> for %s): ", byDefault == kLineFeed ? "LF" : "CR");
  SetCursor(s, 2, 69);
  key = ReadWholeKey(s);
  if (key == kKeyEnter) key = byDefault;
  f.blockEnd = static_cast<int16_t>(key);
  return 1;
}

int IndexSourceFile(Session& s, int slot, uint8_t* image) {
  FileSlot& f = s.storage.slots[slot];
  // A card file's own record length, whatever the caller set.
  if (f.fileType != 'F' && ReadHeaders(s, slot, 'S') == 0) return 0;
  if (OpenIndexFile(s, 'B', slot) == 0) return 0;
  // The map on disk first, then the header that makes it valid.
  bool built = WritePlaceholderHeader(s, f, image) && MapEveryRecord(s, slot) &&
               CommitSlotWrites(s, slot) == 1 && FlushIndexEntry(s, f) &&
               WriteHeaders(s, 'M', slot, image) == 1 && CommitSlotWrites(s, slot) == 1;
  CloseIndex(s, f);
  return built ? 1 : 0;
}

}  // namespace fich
