#include "storage/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/journal_format.h"
#include "storage/record_access.h"

namespace fich {
namespace {

// The index header's version bytes ("1.0"), as the index mark has them.
constexpr int64_t kVersionAt = kIndexMajorAt;
constexpr int kVersionBytes = kIndexMinorAt - kIndexMajorAt + 1;

// Reads `count` bytes at `offset` of `h` into `out`. False when the read
// failed or fell short.
bool ReadBytes(FileServices& files, FileHandle h, int64_t offset, int64_t count, std::string* out) {
  out->assign(static_cast<size_t>(count), '\0');
  if (count == 0) return true;
  return files.Seek(h, offset, SeekOrigin::kStart) == offset &&
         files.Read(h, out->data(), count) == count;
}

// Adds to `j` the old bytes of `h` from `from` up to `to`, cut to the
// file's old `size`: bytes past it are appended and need none.
bool AddRange(FileServices& files, FileHandle h, JournalFile file, int64_t from, int64_t to,
              int64_t size, Journal* j) {
  to = std::min(to, size);
  if (to <= from) return true;
  JournalRange r;
  r.file = file;
  r.offset = from;
  if (!ReadBytes(files, h, from, to - from, &r.bytes)) return false;
  j->ranges.push_back(std::move(r));
  return true;
}

// The journal of a change of records first to last of `f`, read from the
// pair as it is. False when a read failed.
bool MakeJournal(Session& s, const FileSlot& f, int32_t first, int32_t last, Journal* j) {
  FileServices& files = *s.dev.files;
  const char* own = NameWithoutDrive(f.fileName);
  j->sourceName.assign(own, strnlen(own, kIndexSourceNameSize - 1));
  j->sourceSize = files.Seek(f.sourceHandle, 0, SeekOrigin::kEnd);
  if (j->sourceSize < 0) return false;
  j->firstRecord = first;
  j->lastRecord = last;
  if (!AddRange(files, f.sourceHandle, JournalFile::kSource, RecordPosition(f, first),
                RecordPosition(f, last + 1), j->sourceSize, j)) {
    return false;
  }
  if (f.indexHandle == kNoHandle) return true;
  j->indexSize = files.Seek(f.indexHandle, 0, SeekOrigin::kEnd);
  if (j->indexSize < 0) return false;
  const int64_t firstSector =
      f.mapBase + static_cast<int64_t>(first / kRecordsPerSector) * kMapSectorSize;
  const int64_t endSector =
      f.mapBase + static_cast<int64_t>(last / kRecordsPerSector + 1) * kMapSectorSize;
  if (!AddRange(files, f.indexHandle, JournalFile::kIndex, firstSector, endSector, j->indexSize,
                j)) {
    return false;
  }
  if (j->indexSize < kVersionAt + kVersionBytes) return true;
  // The version the pair as it is now deserves: the one on disk when no
  // command has marked it, the one the mark took off while the records
  // and map agree, and none (the mark) once they may not.
  JournalRange version;
  version.file = JournalFile::kIndex;
  version.offset = kVersionAt;
  if (f.indexMark == IndexMark::kNone) {
    if (!ReadBytes(files, f.indexHandle, kVersionAt, kVersionBytes, &version.bytes)) return false;
  } else if (f.indexMark == IndexMark::kMarked) {
    version.bytes.assign(reinterpret_cast<const char*>(f.versionBytes), kVersionBytes);
  } else {
    version.bytes.assign(kVersionBytes, '\0');
  }
  j->ranges.push_back(std::move(version));
  return true;
}

// Closes the slot's journal file, should it be open.
void CloseJournalFile(FileServices& files, FileSlot& f) {
  if (f.journalHandle != kNoHandle) files.Close(f.journalHandle);
  f.journalHandle = kNoHandle;
}

// Writes the encoded journal into the slot's journal file `name` and puts
// it on disk: a new file, its folder entry put on disk too, or the one
// kept from the command's last run, rewritten in place from its start and
// cut to its new size (its entry is on disk already). The file stays
// open. False when a step failed, the file then closed and removed.
bool WriteJournalFile(FileServices& files, FileSlot& f, const char* name,
                      const std::string& bytes) {
  const bool kept = f.journalHandle != kNoHandle;
  if (!kept) f.journalHandle = files.Create(name);
  const FileHandle h = f.journalHandle;
  if (h == kNoHandle) return false;
  const int64_t size = static_cast<int64_t>(bytes.size());
  const bool written = (!kept || files.Seek(h, 0, SeekOrigin::kStart) == 0) &&
                       files.Write(h, bytes.data(), size) == size &&
                       (!kept || files.Truncate(h, size)) && files.Flush(h);
  if (written && (kept || files.FlushFolderOf(name))) return true;
  // A journal left in part is dropped by the next Open in any case.
  CloseJournalFile(files, f);
  files.Remove(name);
  return false;
}

// Marks the slot's open journal done in place, once the pair is on disk:
// zeroes its magic and its checksum and puts that on disk, so that it is
// taken for no journal. False when a step failed.
bool MarkJournalDone(FileServices& files, const FileSlot& f) {
  const FileHandle h = f.journalHandle;
  const char zeros[8] = {};
  const int64_t size = files.Seek(h, 0, SeekOrigin::kEnd);
  const int64_t checksumAt = size - kJournalChecksumSize;
  return checksumAt >= 0 && files.Seek(h, 0, SeekOrigin::kStart) == 0 &&
         files.Write(h, zeros, sizeof zeros) == static_cast<int64_t>(sizeof zeros) &&
         files.Seek(h, checksumAt, SeekOrigin::kStart) == checksumAt &&
         files.Write(h, zeros, kJournalChecksumSize) == kJournalChecksumSize && files.Flush(h);
}

// Reads the journal `name` into *j. 1 when it is whole; 0 when there is
// none or it is not whole (`*torn` true); -1 when it cannot be read.
int ReadJournalFile(FileServices& files, const char* name, Journal* j, bool* torn) {
  *torn = false;
  const FileHandle h = files.OpenForReading(name);
  if (h == kNoHandle) return files.LastError() == FileError::kNotFound ? 0 : -1;
  const int64_t size = files.Seek(h, 0, SeekOrigin::kEnd);
  std::string bytes;
  const bool read = size >= 0 && ReadBytes(files, h, 0, size, &bytes);
  files.Close(h);
  if (!read) return -1;
  if (DecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), size, j)) return 1;
  *torn = true;
  return 0;
}

// Writes the journal's old bytes back into the pair open as `source` and
// `index` (kNoHandle: no index to put back), cuts both to their old sizes
// and puts them on disk. False when a step failed.
bool PutOldBytesBack(FileServices& files, const Journal& j, FileHandle source, FileHandle index) {
  for (const JournalRange& r : j.ranges) {
    const FileHandle h = r.file == JournalFile::kSource ? source : index;
    if (h == kNoHandle) continue;
    const int64_t n = static_cast<int64_t>(r.bytes.size());
    if (files.Seek(h, r.offset, SeekOrigin::kStart) != r.offset ||
        files.Write(h, r.bytes.data(), n) != n) {
      return false;
    }
  }
  if (!files.Truncate(source, j.sourceSize) || !files.Flush(source)) return false;
  return index == kNoHandle || j.indexSize < 0 ||
         (files.Truncate(index, j.indexSize) && files.Flush(index));
}

// Removes the journal `name` and puts its folder entry on disk.
bool RemoveJournalFile(FileServices& files, const char* name) {
  return (files.Remove(name) || files.LastError() == FileError::kNotFound) &&
         files.FlushFolderOf(name);
}

// Whether the journal puts a version back on the index header that says
// the index is whole.
bool RestoresWholeIndex(const Journal& j) {
  for (const JournalRange& r : j.ranges) {
    if (r.file == JournalFile::kIndex && r.offset == kVersionAt &&
        r.bytes.find_first_not_of('\0') != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Whether journal `j`, found beside the slot's file, is another file's of
// the same stem, by the rule that tells another file's index.
bool IsAnotherFilesJournal(Session& s, int slot, const Journal& j) {
  uint8_t header[kIndexHeaderSize] = {};
  std::memcpy(header + kIndexSourceNameAt, j.sourceName.data(),
              std::min<size_t>(j.sourceName.size(), kIndexSourceNameSize - 1));
  return IsAnotherFilesIndex(s, slot, header);
}

// Rolls the slot's change back from its journal on disk, through the
// slot's open handles. True when the pair is as before and the journal
// gone; the slot's index mark then tells what the header holds again.
bool RollBackOpenSlot(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  CloseJournalFile(files, f);
  char name[kIndexNameSize];
  MakeJournalFileName(f.fileName, name);
  Journal j;
  bool torn = false;
  const int found = ReadJournalFile(files, name, &j, &torn);
  if (found < 0) return false;
  if (found == 1 && !PutOldBytesBack(files, j, f.sourceHandle, f.indexHandle)) return false;
  if (!RemoveJournalFile(files, name)) return false;
  if (found == 1 && f.indexHandle != kNoHandle) {
    f.indexMark = RestoresWholeIndex(j) ? IndexMark::kNone : IndexMark::kKept;
  }
  return true;
}

}  // namespace

int BeginJournal(Session& s, int slot, int32_t first, int32_t last) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  if (f.readOnly || f.fileType == FileType::kTextFile || f.sourceHandle == kNoHandle ||
      s.storage.journalOff) {
    return 1;
  }
  if (f.journal == JournalState::kLeft) {
    if (!RollBackOpenSlot(s, slot)) {
      s.storage.storageError = kTransferFailed;
      ReportFileFailure(s, "Error writing journal file");
      return 0;
    }
    f.journal = JournalState::kNone;
  }
  Journal j;
  char name[kIndexNameSize];
  MakeJournalFileName(f.fileName, name);
  if (!MakeJournal(s, f, std::max(first, 1), std::max(last, first), &j) ||
      !WriteJournalFile(files, f, name, EncodeJournal(j))) {
    // A kept journal that could not be rewritten is gone.
    if (f.journalHandle == kNoHandle) f.journal = JournalState::kNone;
    s.storage.storageError = kTransferFailed;
    ReportFileFailure(s, "Error writing journal file");
    return 0;
  }
  f.journal = JournalState::kOpen;
  return 1;
}

void MarkJournalUnsure(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  if (f.journal == JournalState::kOpen) f.journal = JournalState::kUnsure;
}

namespace {

// Puts the pair of a change under way on disk, or rolls the change back
// when it is marked unsure or a sync fails. True when the change stands.
bool PutChangeOnDisk(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  bool stands = f.journal == JournalState::kOpen;
  for (FileHandle h : {f.sourceHandle, f.indexHandle}) {
    if (stands && h != kNoHandle && !files.Flush(h)) {
      KeepIndexMark(s, slot);
      ReportFileFailure(s, "Error saving to disk");
      stands = false;
    }
  }
  if (!stands) f.journal = RollBackOpenSlot(s, slot) ? JournalState::kNone : JournalState::kLeft;
  return stands;
}

}  // namespace

int EndJournal(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  if (f.journal == JournalState::kNone || f.journal == JournalState::kLeft) return 1;
  if (f.journal != JournalState::kKept && !PutChangeOnDisk(s, slot)) return 0;
  f.journal = JournalState::kNone;
  CloseJournalFile(files, f);
  char name[kIndexNameSize];
  MakeJournalFileName(f.fileName, name);
  if (!RemoveJournalFile(files, name)) {
    ReportFileFailure(s, "Error writing journal file");
    return 0;
  }
  return 1;
}

int EndJournalRun(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  if (f.journal == JournalState::kNone || f.journal == JournalState::kLeft ||
      f.journal == JournalState::kKept) {
    return 1;
  }
  if (!PutChangeOnDisk(s, slot)) return 0;
  // The pair is on disk: only now may the journal stop counting.
  if (MarkJournalDone(*s.dev.files, f)) {
    f.journal = JournalState::kKept;
    return 1;
  }
  // Not known to be marked: removed as a single change's journal is.
  ReportFileFailure(s, "Error writing journal file");
  f.journal = JournalState::kKept;
  EndJournal(s, slot);
  return 0;
}

int RollBackInterruptedChange(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  if (f.fileType == FileType::kTextFile) return 1;
  char name[kIndexNameSize];
  MakeJournalFileName(f.fileName, name);
  Journal j;
  bool torn = false;
  const int found = ReadJournalFile(files, name, &j, &torn);
  if (found == 0) {
    // Cut off before its change began: nothing to undo.
    if (torn) RemoveJournalFile(files, name);
    return 1;
  }
  if (found < 0) {
    ReportFileFailure(s, "Error reading journal file");
    return 0;
  }
  if (IsAnotherFilesJournal(s, slot, j)) return 1;
  if (f.readOnly) {
    ShowMenuRowsMessage(s, "An interrupted change cannot be undone: file is read only!  ");
    return 0;
  }
  char indexName[kIndexNameSize];
  MakeIndexFileName(f.fileName, indexName);
  const FileHandle index = files.Open(indexName);
  if (index == kNoHandle && files.LastError() == FileError::kNoPermission) {
    ShowMenuRowsMessage(s, "An interrupted change cannot be undone: file is read only!  ");
    return 0;
  }
  // An index that is gone has nothing to put back; Open offers to build it.
  const bool undone =
      PutOldBytesBack(files, j, f.sourceHandle, index) && RemoveJournalFile(files, name);
  if (index != kNoHandle) files.Close(index);
  if (!undone) {
    ReportFileFailure(s, "Error undoing a change");
    return 0;
  }
  // Longer than row 2 takes with its prompt: on row 1, the prompt below.
  char told[kScreenCols + 1];
  if (j.firstRecord == j.lastRecord) {
    std::snprintf(told, sizeof told, "An interrupted change was undone: record %ld as before  ",
                  static_cast<long>(j.firstRecord));
  } else {
    std::snprintf(told, sizeof told,
                  "An interrupted change was undone: records %ld to %ld as before  ",
                  static_cast<long>(j.firstRecord), static_cast<long>(j.lastRecord));
  }
  ShowMenuRowsMessage(s, told);
  return 1;
}

void RemoveStaleJournal(Session& s, const char* sourceName) {
  char name[kIndexNameSize];
  MakeJournalFileName(sourceName, name);
  if (s.dev.files->Remove(name)) s.dev.files->FlushFolderOf(name);
}

}  // namespace fich
