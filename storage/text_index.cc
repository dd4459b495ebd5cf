#include "storage/text_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/control_bytes.h"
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
  char indexName[kIndexNameSize];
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

// The threads that mark a run's sectors at most, the build's own included.
constexpr int kMarkingThreads = 4;
// The source bytes a run needs before its marking is shared out: below
// them starting a thread costs more than it saves.
constexpr int64_t kThreadedRunBytes = 64 * 1024;

// Marks records `from` to `to` of the run whose source bytes, from record
// `first` on, are in `b`, each in its own sector's image (the run's first
// sector that of `group`). Touches no state but those images, so that
// parts of whole sectors may be marked at the same time.
void MarkRunPart(Session& s, int slot, RunBuffers& b, int64_t group, int32_t first, int32_t from,
                 int32_t to) {
  const FileSlot& f = s.storage.slots[slot];
  const bool text = f.fileType == FileType::kTextFile;
  // A card record ends at the end of its slot, as its own read leaves it.
  uint8_t card[kMappedCardBytes + 1];
  const int cardBytes = std::min<int>(f.recordLength, kMappedCardBytes);
  card[cardBytes] = 0;
  for (int32_t n = from; n <= to; ++n) {
    const uint8_t* record = b.source.data() + static_cast<int64_t>(n - first) * f.recordLength;
    if (!text) {
      std::memcpy(card, record, cardBytes);
      record = card;
    }
    const int64_t sector = n / kRecordsPerSector - group;
    MarkRecordTrigrams(s, slot, n % kRecordsPerSector, record,
                       b.sectors.data() + sector * kMapSectorSize);
  }
}

// Marks records `first` to `last` of the run in `b` (`runBytes` source
// bytes), sharing whole sectors out to a few threads when the run is large
// enough. A thread the system cannot give leaves its part to this one.
void MarkRun(Session& s, int slot, RunBuffers& b, int64_t group, int32_t first, int32_t last,
             int64_t runBytes) {
  const int64_t runSectors = last / kRecordsPerSector - group + 1;
  const unsigned processors = std::thread::hardware_concurrency();
  int64_t parts =
      std::min<int64_t>({kMarkingThreads, std::max<unsigned>(processors, 1), runSectors});
  if (runBytes < kThreadedRunBytes) parts = 1;
  // The first record of part p is that of its first sector.
  auto partFirst = [&](int64_t p) {
    const int64_t sector = group + runSectors * p / parts;
    return static_cast<int32_t>(std::max<int64_t>(sector * kRecordsPerSector, first));
  };
  std::array<std::thread, kMarkingThreads> workers;
  for (int64_t p = 1; p < parts; ++p) {
    try {
      workers[p] = std::thread(MarkRunPart, std::ref(s), slot, std::ref(b), group, first,
                               partFirst(p), p + 1 < parts ? partFirst(p + 1) - 1 : last);
    } catch (const std::system_error&) {
      // Its part is marked here once the others are started.
    }
  }
  MarkRunPart(s, slot, b, group, first, first, parts > 1 ? partFirst(1) - 1 : last);
  for (int64_t p = 1; p < parts; ++p) {
    if (workers[p].joinable()) {
      workers[p].join();
    } else {
      MarkRunPart(s, slot, b, group, first, partFirst(p),
                  p + 1 < parts ? partFirst(p + 1) - 1 : last);
    }
  }
}

// Leaves record `n` of the run in the record buffer, with its byte count,
// as its own read of `readSize` bytes leaves it (`got` bytes of the run
// were read).
void LeaveRunRecord(Session& s, int slot, const RunBuffers& b, int32_t first, int32_t n,
                    int readSize, int64_t got) {
  FileSlot& f = s.storage.slots[slot];
  const int64_t at = static_cast<int64_t>(n - first) * f.recordLength;
  s.storage.recordBytesRead = static_cast<int>(std::clamp<int64_t>(got - at, 0, readSize));
  std::memcpy(s.storage.recordBuffer, b.source.data() + at, readSize);
  s.storage.recordBuffer[readSize] = 0;
  f.currentRecord = n;
}

// Maps the records of map sectors `group` onwards, up to `last`, in one
// read of their source bytes and one write of their sectors; the counter
// shows the run's last record. The marking may be shared out to a few
// threads. A termination seen at the look after a record ends the program
// with the sectors of the records up to it written, as a record-by-record
// build leaves them. A failed read or write is done
// again record by record, so the failure reports at its own record. False
// after such a report.
bool MapRun(Session& s, int slot, RunBuffers& b, int64_t group, int32_t last) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  const int32_t first = static_cast<int32_t>(std::max<int64_t>(group * kRecordsPerSector, 1));
  const int readSize = f.fileType == FileType::kTextFile ? kTextReadSize : f.recordLength;
  const int64_t wanted = static_cast<int64_t>(last - first) * f.recordLength + readSize;
  int64_t got = -1;
  if (files.Seek(f.sourceHandle, RecordPosition(f, first), SeekOrigin::kStart) >= 0) {
    got = files.Read(f.sourceHandle, b.source.data(), wanted);
  }
  if (got < 0) return MapRecordByRecord(s, slot, first, last);
  std::memset(b.source.data() + got, 0, wanted - got);

  std::memset(b.sectors.data(), 0, b.sectors.size());
  MarkRun(s, slot, b, group, first, last, wanted);
  // One look for a termination per record, as a record-by-record build
  // looks; the run's last record looks with the display's refresh.
  for (int32_t n = first; n < last; ++n) {
    if (s.dev.keys->PollTermination().event == KeyEvent::kByte) continue;
    // Ends the program once the records up to this one are on disk: the
    // later records of its sector are left out of what is written.
    LeaveRunRecord(s, slot, b, first, n, readSize, got);
    const int64_t sector = n / kRecordsPerSector - group;
    uint8_t* image = b.sectors.data() + sector * kMapSectorSize;
    std::array<uint8_t, kMapSectorSize> whole;
    std::memcpy(whole.data(), image, kMapSectorSize);
    const int32_t sectorLast =
        std::min<int32_t>(last, (n / kRecordsPerSector + 1) * kRecordsPerSector - 1);
    for (int32_t later = n + 1; later <= sectorLast; ++later) {
      ClearRecordBits(later % kRecordsPerSector, image);
    }
    WriteRunSectors(s, f, b, group, group + sector + 1);
    KeepDisplayCurrent(s);
    std::memcpy(image, whole.data(), kMapSectorSize);
  }
  LeaveRunRecord(s, slot, b, first, last, readSize, got);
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
  RunBuffers b =
      MakeRunBuffers(f, f.fileType == FileType::kTextFile ? kTextReadSize : f.recordLength);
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

int DefaultBlockEnd(Session& s, const FileSlot& f, int kind) {
  if (kind == kWordPerfectKind) return kLineFeed;
  FileServices& files = *s.dev.files;
  uint8_t sample[kLineEndSample];
  int64_t got = -1;
  if (files.Seek(f.sourceHandle, 0, SeekOrigin::kStart) == 0) {
    got = files.Read(f.sourceHandle, sample, kLineEndSample);
  }
  if (got < 0) return -1;
  if (got == 0) return kCarriageReturn;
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

uint8_t TranslateSlotTextByte(const Session& s, const FileSlot& f, uint8_t byte) {
  if (f.encoding == TextEncoding::kUtf8 && byte >= 0x80) return byte;
  return TranslateTextByte(s, f.textKind, byte);
}

int AskTextFileKind(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  ShowOnRow(s, 2, "File type:  1.ASCII    2.WordStar    3.WordPerfect ");
  SetCursor(s, 2, 66);
  int key;
  for (;;) {
    key = static_cast<int>(ReadKeyPress(s).character());
    if (key == kKeyEsc) return kKeyEsc;
    if (key >= '1' && key <= '3') break;
  }
  f.textKind = static_cast<int16_t>(key - '0');

  const int byDefault = DefaultBlockEnd(s, f, f.textKind);
  if (byDefault < 0) {
    // Enter would take a guess for the file's own line end.
    ReportFileFailure(s, "Error reading text file");
    return 0;
  }
  ClearRow(s, 2);
  PrintText(
      s, "End of Block Character (press <enter> for %s): ", byDefault == kLineFeed ? "LF" : "CR");
  SetCursor(s, 2, 69);
  // An extended key, read whole, gives 0.
  key = static_cast<int>(ReadAsciiKeyPress(s).character());
  if (key == kKeyEnter) key = byDefault;
  f.blockEnd = static_cast<int16_t>(key);
  return 1;
}

int IndexSourceFile(Session& s, int slot, uint8_t* image) {
  FileSlot& f = s.storage.slots[slot];
  // A card file's own record length, whatever the caller set.
  if (f.fileType != FileType::kTextFile && ReadHeaders(s, slot, HeadersToRead::kSource) == 0)
    return 0;
  if (OpenIndexFile(s, IndexOpen::kBuild, slot) == 0) return 0;
  // The map on disk first, then the header that makes it valid.
  bool built = WritePlaceholderHeader(s, f, image) && MapEveryRecord(s, slot) &&
               CommitSlotWrites(s, slot) == 1 && FlushIndexEntry(s, f) &&
               WriteHeaders(s, HeadersToWrite::kIndex, slot, image) == 1 &&
               CommitSlotWrites(s, slot) == 1;
  CloseIndex(s, f);
  return built ? 1 : 0;
}

}  // namespace fich
