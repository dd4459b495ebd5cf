#include "storage/text_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/record_access.h"

namespace fich {
namespace {

constexpr int kAsciiKind = kAsciiText;
constexpr int kWordPerfectKind = kWordPerfectText;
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

// The bytes of source records one run of the index build reads at most.
constexpr int64_t kRunBytes = 256 * 1024;

// Maps records `first` to `last` of the slot one at a time, each read and
// its sector read and written on its own, showing the counter. False when
// a record or a sector transfer failed (reported).
bool MapRecordByRecord(Session& s, int slot, int32_t first, int32_t last) {
  FileSlot& f = s.storage.slots[slot];
  for (int32_t n = first; n <= last; ++n) {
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

// The work area of an index build in runs: the source bytes of a run and
// the map sectors of its records, allocated once for the whole build.
struct RunBuffers {
  int32_t groupsPerRun = 0;  // map sectors a run fills
  std::vector<uint8_t> source;
  std::vector<uint8_t> sectors;
};

// Sizes the run buffers for the slot: whole map sectors per run, so that a
// run never shares a sector with another and no sector is read back.
RunBuffers MakeRunBuffers(const FileSlot& f, int readSize) {
  RunBuffers b;
  const int64_t perRun = kRunBytes / std::max<int64_t>(f.recordLength, 1) / kRecordsPerSector;
  b.groupsPerRun = static_cast<int32_t>(std::max<int64_t>(perRun, 1));
  const int64_t records = static_cast<int64_t>(b.groupsPerRun) * kRecordsPerSector;
  // A record read reaches past the record's own slot in a text file.
  b.source.resize(records * f.recordLength + readSize);
  b.sectors.resize(static_cast<size_t>(b.groupsPerRun) * kMapSectorSize);
  return b;
}

// Writes the run's map sectors, from the one of `runGroup` up to that of
// `toGroup` (excluded). False when the write failed or fell short.
bool WriteRunSectors(Session& s, const FileSlot& f, const RunBuffers& b, int64_t runGroup,
                     int64_t toGroup) {
  FileServices& files = *s.dev.files;
  const int64_t bytes = (toGroup - runGroup) * kMapSectorSize;
  ++s.storage.writeCount;
  return files.Seek(f.indexHandle, f.mapBase + runGroup * kMapSectorSize, SeekOrigin::kStart) >=
             0 &&
         files.Write(f.indexHandle, b.sectors.data(), bytes) == bytes;
}

// Maps the records of map sectors `group` onwards, up to `last`, in one
// read of their source bytes and one write of their sectors; the counter
// shows the run's last record. A termination asked for during the marking
// ends the program with the sectors of the records marked so far written,
// as a record-by-record build leaves them. A failed read or write is done
// again record by record, so the failure reports at its own record. False
// after such a report.
bool MapRun(Session& s, int slot, RunBuffers& b, int64_t group, int32_t last) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  const int32_t first = static_cast<int32_t>(std::max<int64_t>(group * kRecordsPerSector, 1));
  const int readSize = f.fileType == 'F' ? kTextReadSize : f.recordLength;
  const int64_t wanted = static_cast<int64_t>(last - first) * f.recordLength + readSize;
  int64_t got = -1;
  if (files.Seek(f.sourceHandle, RecordPosition(f, first), SeekOrigin::kStart) >= 0) {
    got = files.Read(f.sourceHandle, b.source.data(), wanted);
  }
  if (got < 0) return MapRecordByRecord(s, slot, first, last);
  std::memset(b.source.data() + got, 0, wanted - got);

  std::memset(b.sectors.data(), 0, b.sectors.size());
  char* record = s.storage.recordBuffer;
  for (int32_t n = first; n <= last; ++n) {
    // The record buffer holds each record as its own read leaves it.
    const int64_t at = static_cast<int64_t>(n - first) * f.recordLength;
    s.storage.recordBytesRead = static_cast<int>(std::clamp<int64_t>(got - at, 0, readSize));
    std::memcpy(record, b.source.data() + at, readSize);
    record[readSize] = 0;
    f.currentRecord = n;
    const int64_t sector = n / kRecordsPerSector - group;
    MarkRecordTrigrams(s, slot, n % kRecordsPerSector, reinterpret_cast<const uint8_t*>(record),
                       b.sectors.data() + sector * kMapSectorSize);
    // One look for a termination per record, as a record-by-record build
    // looks; the run's last record looks with the display's refresh.
    if (n < last && s.dev.keys->PollTermination().event != KeyEvent::kByte) {
      // Ends the program once what is mapped is on disk.
      WriteRunSectors(s, f, b, group, group + sector + 1);
      KeepDisplayCurrent(s);
    }
  }
  if (!WriteRunSectors(s, f, b, group, last / kRecordsPerSector + 1)) {
    return MapRecordByRecord(s, slot, first, last);
  }
  SetCursor(s, 2, 19);
  PrintText(s, "%ld", static_cast<long>(last));
  ClearBottomRows(s);
  SetCursor(s, 22, 0);
  KeepDisplayCurrent(s);
  return true;
}

// Maps every record of the slot into the open index file in runs, showing
// the counter. False when a record or a sector transfer failed (reported).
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
  if (count == 0) return true;
  RunBuffers b = MakeRunBuffers(f, f.fileType == 'F' ? kTextReadSize : f.recordLength);
  const int64_t lastGroup = count / kRecordsPerSector;
  for (int64_t group = 0; group <= lastGroup; group += b.groupsPerRun) {
    const int64_t end = (group + b.groupsPerRun) * kRecordsPerSector - 1;
    if (!MapRun(s, slot, b, group, static_cast<int32_t>(std::min<int64_t>(end, count)))) {
      return false;
    }
  }
  return true;
}

}  // namespace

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
