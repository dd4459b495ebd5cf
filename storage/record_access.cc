#include "storage/record_access.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/journal.h"

namespace fich {
namespace {

// Bytes a record read transfers: a text file's block and the one after it.
int ReadSize(const FileSlot& f) {
  return f.fileType == FileType::kTextFile ? kTextReadSize : f.recordLength;
}

// Where the index header holds its version ("1.0"), and the bytes of it
// that the mark of an index not yet whole zeroes, as a build's placeholder
// header has them.
constexpr int64_t kVersionAt = kIndexMajorAt;
constexpr int kVersionBytes = kIndexMinorAt - kIndexMajorAt + 1;
constexpr int kMajorByte = 0;
constexpr int kMinorByte = kIndexMinorAt - kIndexMajorAt;

// Writes the three version bytes `bytes` into the slot's index header and
// puts them on disk. False when a step failed.
bool WriteVersionBytes(Session& s, const FileSlot& f, const uint8_t* bytes) {
  FileServices& files = *s.dev.files;
  return files.Seek(f.indexHandle, kVersionAt, SeekOrigin::kStart) == kVersionAt &&
         files.Write(f.indexHandle, bytes, kVersionBytes) == kVersionBytes &&
         files.Flush(f.indexHandle);
}

}  // namespace

FileHandle OpenForReadingOnly(Session& s, const char* name) {
  FileServices& files = *s.dev.files;
  FileHandle h = files.OpenForReading(name);
  if (h == kNoHandle) return kNoHandle;
  // A folder opens for reading too, but yields no byte.
  uint8_t byte;
  if (files.Read(h, &byte, 1) < 0) {
    files.Close(h);
    return kNoHandle;
  }
  return h;
}

void ReportFileFailure(Session& s, const char* what) {
  ClearRow(s, 2);
  PrintText(s, "%s: %s  ", what, FileErrorText(s.dev.files->LastError()));
  WaitForEnter(s);
  ClearRow(s, 2);
}

int OpenIndexFile(Session& s, IndexOpen mode, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  s.storage.storageError = kStorageOk;
  if (f.indexHandle != kNoHandle) files.Close(f.indexHandle);
  char name[kIndexNameSize];
  MakeIndexFileName(f.fileName, name);
  f.indexHandle = mode == IndexOpen::kBuild ? files.Create(name) : files.Open(name);
  if (f.indexHandle == kNoHandle && mode != IndexOpen::kBuild &&
      files.LastError() == FileError::kNoPermission) {
    // A map that may not be written still serves the search; the records
    // it maps are then never written either.
    f.indexHandle = OpenForReadingOnly(s, name);
    if (f.indexHandle != kNoHandle) f.readOnly = true;
  }
  f.indexMark = IndexMark::kNone;
  if (f.indexHandle == kNoHandle) {
    ClearRow(s, 2);
    PrintText(s, "Unable to open index file!  ");
    s.storage.storageError = kIndexUnusable;
    WaitForEnter(s);
    ClearRow(s, 2);
    return 0;
  }
  if (mode != IndexOpen::kBuild) {
    const int64_t size = files.Seek(f.indexHandle, 0, SeekOrigin::kEnd);
    if (size < 0) {
      // Not known to be empty: never offered for a rebuild.
      s.storage.storageError = kTransferFailed;
      ReportFileFailure(s, "Error reading index file");
      files.Close(f.indexHandle);
      f.indexHandle = kNoHandle;
      return 0;
    }
    int64_t sectors = size / kMapSectorSize - 1;
    if (sectors < 0) {
      files.Close(f.indexHandle);
      f.indexHandle = kNoHandle;
      SetCursor(s, 2, 0);
      PrintText(s, "Index file is empty!! ");
      WaitForEnter(s);
      s.storage.storageError = kIndexUnusable;
      return 0;
    }
    f.mapSectorCount = static_cast<int32_t>(sectors > std::numeric_limits<int32_t>::max()
                                                ? std::numeric_limits<int32_t>::max()
                                                : sectors);
  }
  f.mapBase = kIndexHeaderSize;
  return 1;
}

void CloseSlotFiles(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  if (f.indexHandle != kNoHandle) s.dev.files->Close(f.indexHandle);
  if (f.sourceHandle != kNoHandle) s.dev.files->Close(f.sourceHandle);
  f.indexHandle = kNoHandle;
  f.sourceHandle = kNoHandle;
  f.readOnly = false;
  f.indexMark = IndexMark::kNone;
  // A journal kept by a command's runs is marked done and goes (should it
  // stay, the next Open drops it); one left on disk is the next Open's to
  // roll back.
  if (f.journalHandle != kNoHandle) s.dev.files->Close(f.journalHandle);
  f.journalHandle = kNoHandle;
  if (f.journal == JournalState::kKept) RemoveStaleJournal(s, f.fileName);
  f.journal = JournalState::kNone;
  // Bytes read ahead from the closed file must not serve a later one.
  SourceReadAhead& a = s.storage.readAhead;
  if (a.slot == slot) {
    a.slot = -1;
    a.count = a.taken = 0;
  }
}

bool RefusedAsReadOnly(Session& s, const FileSlot& f) {
  if (!f.readOnly && f.fileType != FileType::kTextFile) return false;
  ShowRowTwoMessage(s, "File is read only!  ");
  s.storage.storageError = kReadOnly;
  return true;
}

int32_t RecordCount(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  int64_t size = s.dev.files->Seek(f.sourceHandle, 0, SeekOrigin::kEnd);
  int64_t count = 0;
  if (size < 0) {
    s.storage.storageError = kTransferFailed;
  } else if (f.fileType == FileType::kTextFile) {
    // The last block counts even when it is not full.
    if (size > 0) count = (size + kTextBlockSize - 1) / kTextBlockSize;
  } else if (size > kSourceHeaderSize && f.recordLength > 0) {
    count = (size - kSourceHeaderSize) / f.recordLength;
  }
  return static_cast<int32_t>(
      count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : count);
}

int64_t RecordPosition(const FileSlot& f, int32_t record) {
  return f.recordBase + static_cast<int64_t>(record - 1) * f.recordLength;
}

int ReadRecord(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  char* buffer = s.storage.recordBuffer;
  const int size = ReadSize(f);
  s.storage.storageError = kStorageOk;
  int64_t got = -1;
  if (f.currentRecord >= 1 &&
      files.Seek(f.sourceHandle, RecordPosition(f, f.currentRecord), SeekOrigin::kStart) >= 0) {
    got = files.Read(f.sourceHandle, buffer, size);
  }
  // Nothing of an earlier record stays behind a short or failed read.
  s.storage.recordBytesRead = static_cast<int>(got > 0 ? got : 0);
  std::memset(buffer + s.storage.recordBytesRead, 0, size + 1 - s.storage.recordBytesRead);
  if (got < 0) {
    s.storage.storageError = kTransferFailed;
    ReportFileFailure(s, "Error reading record");
    return 0;
  }
  return 1;
}

int WriteRecord(Session& s, int slot, const char* old) {
  const FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  s.storage.storageError = kStorageOk;
  if (RefusedAsReadOnly(s, f)) return 0;
  if (!MarkIndexUnwritten(s, slot)) {
    ReportFileFailure(s, "Error writing index file");
    return 0;
  }
  // Even a failed write may have changed the file.
  ++s.storage.writeCount;
  const int64_t position = RecordPosition(f, f.currentRecord);
  if (f.currentRecord >= 1 &&
      files.Seek(f.sourceHandle, position, SeekOrigin::kStart) == position &&
      files.Write(f.sourceHandle, s.storage.recordBuffer, f.recordLength) == f.recordLength) {
    return 1;
  }
  // A record written in part is put back as it was; one that cannot be
  // leaves its map bits unsure.
  const bool restored = old != nullptr && f.currentRecord >= 1 &&
                        files.Seek(f.sourceHandle, position, SeekOrigin::kStart) == position &&
                        files.Write(f.sourceHandle, old, f.recordLength) == f.recordLength;
  if (!restored) {
    KeepIndexMark(s, slot);
    // Torn in place: the change is undone whole from its journal.
    if (old != nullptr) MarkJournalUnsure(s, slot);
  }
  s.storage.storageError = kTransferFailed;
  ReportFileFailure(s, "Error writing record");
  return 0;
}

int AppendRecord(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  // A count that could not be learnt would put the record over record 1.
  if (s.storage.storageError != kStorageOk) {
    ReportFileFailure(s, "Error writing record");
    return 0;
  }
  f.currentRecord = count + 1;
  const bool keptBefore = f.indexMark == IndexMark::kKept;
  if (WriteRecord(s, slot) == 0) {
    // A write cut short leaves part of a record at the end: cut back to the
    // whole records, records and map agree again.
    if (s.storage.storageError != kTransferFailed) return 0;
    if (!s.dev.files->Truncate(f.sourceHandle, RecordPosition(f, f.currentRecord))) {
      // Part of a record stays at the end: a journal cuts it off.
      MarkJournalUnsure(s, slot);
    } else if (!keptBefore && f.indexMark == IndexMark::kKept) {
      f.indexMark = IndexMark::kMarked;
    }
    return 0;
  }
  return UpdateRecordMap(s, slot, f.currentRecord);
}

namespace {

// Reads one byte at the file position of `a`'s slot, as ReadSourceByte
// reports it; a failure forgets the read-ahead.
int ReadOneSourceByte(Session& s, FileHandle h, SourceReadAhead& a) {
  uint8_t byte;
  const int64_t got = s.dev.files->Read(h, &byte, 1);
  if (got < 0) {
    a.slot = -1;
    s.storage.storageError = kTransferFailed;
    return -1;
  }
  if (got == 0) return -1;
  ++a.next;
  if (a.byteByByte > 0) --a.byteByByte;
  return byte;
}

// Gives the byte at a.next, the file position, filling `a` with one block
// read first when it may.
int FillReadAhead(Session& s, FileHandle h, SourceReadAhead& a) {
  FileServices& files = *s.dev.files;
  a.count = a.taken = 0;
  if (a.byteByByte == 0) {
    const int64_t size = files.Seek(h, 0, SeekOrigin::kEnd);
    const int64_t want = std::min(size - a.next, SourceReadAhead::kSize);
    if (size >= 0 && want > 0) {
      if (a.bytes.empty()) a.bytes.resize(SourceReadAhead::kSize);
      int64_t got = -1;
      if (files.Seek(h, a.next, SeekOrigin::kStart) >= 0) got = files.Read(h, a.bytes.data(), want);
      if (got == want) {
        a.count = want;
        a.taken = 1;
        a.next += want;
        return a.bytes[0];
      }
      // The same range again byte by byte, so a failure stops at its byte.
      if (files.Seek(h, a.next, SeekOrigin::kStart) < 0) {
        a.slot = -1;
        s.storage.storageError = kTransferFailed;
        return -1;
      }
      a.byteByByte = want;
    } else if (size >= 0 && files.Seek(h, a.next, SeekOrigin::kStart) < 0) {
      a.slot = -1;
      s.storage.storageError = kTransferFailed;
      return -1;
    }
  }
  return ReadOneSourceByte(s, h, a);
}

}  // namespace

int ReadSourceByte(Session& s, int64_t position, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  SourceReadAhead& a = s.storage.readAhead;
  s.storage.storageError = kStorageOk;
  if (position < 0 && a.slot == slot && a.handle == f.sourceHandle) {
    if (a.taken < a.count) return a.bytes[a.taken++];
    return FillReadAhead(s, f.sourceHandle, a);
  }
  // Another slot's handle goes back to where its reading had got to, as
  // if it had been read byte by byte.
  if (a.slot >= 0 && a.slot != slot && a.taken < a.count &&
      s.storage.slots[a.slot].sourceHandle == a.handle) {
    files.Seek(a.handle, a.next - (a.count - a.taken), SeekOrigin::kStart);
  }
  a.slot = -1;
  a.count = a.taken = 0;
  if (position >= 0 && files.Seek(f.sourceHandle, position, SeekOrigin::kStart) < 0) {
    s.storage.storageError = kTransferFailed;
    return -1;
  }
  // Only a text file's source is read ahead: the program never writes it.
  if (position >= 0 && f.fileType == FileType::kTextFile) {
    a.slot = slot;
    a.handle = f.sourceHandle;
    a.next = position;
    a.byteByByte = 0;
    return FillReadAhead(s, f.sourceHandle, a);
  }
  return ReadOneSourceByte(s, f.sourceHandle, a);
}

int64_t TakeReadAhead(Session& s, int slot, const uint8_t** bytes) {
  SourceReadAhead& a = s.storage.readAhead;
  if (a.slot != slot || a.handle != s.storage.slots[slot].sourceHandle || a.taken >= a.count) {
    return 0;
  }
  *bytes = a.bytes.data() + a.taken;
  const int64_t count = a.count - a.taken;
  a.taken = a.count;
  return count;
}

int UpdateRecordMap(Session& s, int slot, int32_t record) {
  if (RefusedAsReadOnly(s, s.storage.slots[slot])) return 0;
  if (!MarkIndexUnwritten(s, slot)) {
    ReportFileFailure(s, "Error writing index file");
    return 0;
  }
  if (BuildRecordMap(s, slot, record) == 1) return 1;
  // The record's text is on disk, its bits are not.
  KeepIndexMark(s, slot);
  return 0;
}

int BuildRecordMap(Session& s, int slot, int32_t record) {
  const FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  uint8_t* sector = s.storage.mapSectorBuffer;
  const int64_t group = record / kRecordsPerSector;
  const int j = record % kRecordsPerSector;
  const int64_t offset = f.mapBase + kMapSectorSize * group;
  const int64_t size = files.Seek(f.indexHandle, 0, SeekOrigin::kEnd);
  // A sector cut short at the end of the file keeps the bits it holds.
  const bool exists = size > offset;
  const bool failed = size < 0;
  std::memset(sector, 0, kMapSectorSize);
  if (!failed && size < offset + kMapSectorSize) {
    SetCursor(s, 23, 0);
    PrintText(s, "Extending index file \n");
  }
  ClearBottomRows(s);
  SetCursor(s, 22, 0);
  int ok = 0;
  if (failed) {
    ReportFileFailure(s, "Error reading index file");
  } else if (exists && (files.Seek(f.indexHandle, offset, SeekOrigin::kStart) < 0 ||
                        files.Read(f.indexHandle, sector, kMapSectorSize) < 0)) {
    // Writing this sector back would wipe the bits of its other records.
    ReportFileFailure(s, "Error reading index file");
  } else {
    ++s.storage.writeCount;
    ClearRecordBits(j, sector);
    MarkRecordTrigrams(s, slot, j, reinterpret_cast<const uint8_t*>(s.storage.recordBuffer),
                       sector);
    if (files.Seek(f.indexHandle, offset, SeekOrigin::kStart) < 0 ||
        files.Write(f.indexHandle, sector, kMapSectorSize) != kMapSectorSize) {
      ReportFileFailure(s, "Error writing index file");
    } else {
      ok = 1;
    }
  }
  SetCursor(s, 22, 0);
  return ok;
}

int ReadMapSector(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  uint8_t* sector = s.storage.mapSectorBuffer;
  s.storage.storageError = kStorageOk;
  std::memset(sector, 0, kMapSectorSize);
  if (files.Seek(f.indexHandle, static_cast<int64_t>(kMapSectorSize) * f.mapSector,
                 SeekOrigin::kStart) < 0 ||
      files.Read(f.indexHandle, sector, kMapSectorSize) < 0) {
    std::memset(sector, 0, kMapSectorSize);
    s.storage.storageError = kSourceUnusable;
    ReportFileFailure(s, "Error reading index file");
    return 0;
  }
  return 1;
}

void ShowRecordCount(Session& s, int row, int col, int slot) {
  SetCursor(s, row, col);
  WriteCells(s, kScreenCols, ' ', s.highlightAttr);
  SetCursor(s, row, col);
  PrintText(s, "Records in file ");
  PrintSlotTag(s, slot);
  const int kept = s.storage.storageError;
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  // A count that cannot be learnt is never shown as 0 records.
  if (s.storage.storageError != kStorageOk) {
    PrintText(s, ":  ?");
  } else {
    PrintText(s, ":  %ld", static_cast<long>(count));
    s.storage.storageError = kept;
  }
}

void ClearBuffer(int count, char* buffer) { std::memset(buffer, 0, count); }

namespace {

// CommitSlotWrites but for the journal kept by a command's runs.
int CommitPair(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  for (FileHandle h : {f.sourceHandle, f.indexHandle}) {
    if (h != kNoHandle && !files.Flush(h)) {
      // The host may have dropped writes it had taken, and a later sync
      // that works does not bring them back: the map is never taken as
      // whole again until it is built anew, and a change under a journal
      // is undone from it.
      KeepIndexMark(s, slot);
      MarkJournalUnsure(s, slot);
      ReportFileFailure(s, "Error saving to disk");
      return 0;
    }
  }
  if (f.indexMark != IndexMark::kMarked && f.indexMark != IndexMark::kTried) return 1;
  // Records and map agree on disk now: the header may say so again.
  if (!WriteVersionBytes(s, f, f.versionBytes)) {
    // The header may hold its version now or not: the next write marks it
    // again.
    f.indexMark = IndexMark::kTried;
    ReportFileFailure(s, "Error saving to disk");
    return 0;
  }
  f.indexMark = IndexMark::kNone;
  return 1;
}

}  // namespace

int CommitSlotWrites(Session& s, int slot) {
  const int committed = CommitPair(s, slot);
  // The journal the command's runs kept, marked done, goes at its end.
  if (s.storage.slots[slot].journal == JournalState::kKept && EndJournal(s, slot) == 0) return 0;
  return committed;
}

bool MarkIndexUnwritten(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  if (f.indexMark == IndexMark::kMarked || f.indexMark == IndexMark::kKept ||
      f.indexHandle == kNoHandle)
    return true;
  // A mark tried before has the version read already.
  if (f.indexMark != IndexMark::kTried &&
      (files.Seek(f.indexHandle, kVersionAt, SeekOrigin::kStart) != kVersionAt ||
       files.Read(f.indexHandle, f.versionBytes, kVersionBytes) != kVersionBytes)) {
    s.storage.storageError = kTransferFailed;
    return false;
  }
  uint8_t marked[kVersionBytes];
  std::memcpy(marked, f.versionBytes, kVersionBytes);
  marked[kMajorByte] = 0;
  marked[kMinorByte] = 0;
  // Once tried, the write may have reached the file: the commit puts the
  // version back, and the next write tries the mark again.
  f.indexMark = IndexMark::kTried;
  if (!WriteVersionBytes(s, f, marked)) {
    s.storage.storageError = kTransferFailed;
    return false;
  }
  f.indexMark = IndexMark::kMarked;
  return true;
}

void KeepIndexMark(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  if (f.indexMark == IndexMark::kMarked) f.indexMark = IndexMark::kKept;
}

}  // namespace fich
