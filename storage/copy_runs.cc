#include "storage/copy_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/journal.h"
#include "storage/record_access.h"
#include "storage/text_conversion.h"
#include "storage/transfer_support.h"

namespace fich {
namespace {

// Notes in `failure` (a row's text) that `what` failed, with the reason the
// file services give, as ReportFileFailure tells it.
void NoteFailure(Session& s, char* failure, const char* what) {
  std::snprintf(failure, kScreenCols + 1, "%s: %s  ", what,
                FileErrorText(s.dev.files->LastError()));
}

// Cuts the source file of `f` back to `size` when a failed write made it
// longer: a record appended in part leaves no partial record at the end of
// the file. Nothing is reported.
void PutSizeBack(FileServices& files, const FileSlot& f, int64_t size) {
  if (size >= 0 && files.Seek(f.sourceHandle, 0, SeekOrigin::kEnd) > size) {
    files.Truncate(f.sourceHandle, size);
  }
}

// Whether a source record of `sourceLength` bytes at `record` holds more
// text than a destination record of `length` bytes takes.
bool CutForDestination(const char* record, int sourceLength, int length) {
  return sourceLength > length && strnlen(record, sourceLength) > static_cast<size_t>(length);
}

// Makes in `copy` (the destination's record length) the copy of the
// source record `record` as the destination takes it: as stored between
// code page 437 files, else its text converted to the destination's
// encoding; cut to the destination's record length either way.
ConvertedRecord CopyForDestination(const Session& s, const Transfer& t, const char* record,
                                   char* copy) {
  const FileSlot& from = s.storage.slots[t.source];
  const FileSlot& to = s.storage.slots[t.destination];
  const int sourceLength = from.recordLength;
  const int length = to.recordLength;
  if (!CopiedAsStored(from.encoding, to.encoding)) {
    const std::string_view text(record, strnlen(record, sourceLength));
    return ConvertRecordText(text, from.encoding, to.encoding, length, copy);
  }
  // A shorter source record is followed by zero bytes up to the length.
  std::memset(copy, 0, length);
  std::memcpy(copy, record, std::min(sourceLength, length));
  ConvertedRecord made;
  made.cut = CutForDestination(record, sourceLength, length);
  return made;
}

// Whether the copy of source record `record` was cut for the destination,
// so that a move keeps the record in its source.
bool CutForCopy(const Session& s, const Transfer& t, const char* record) {
  const FileSlot& from = s.storage.slots[t.source];
  const FileSlot& to = s.storage.slots[t.destination];
  if (CopiedAsStored(from.encoding, to.encoding)) {
    return CutForDestination(record, from.recordLength, to.recordLength);
  }
  char copy[kMaxRecordLength];
  return CopyForDestination(s, t, record, copy).cut;
}

// Copies source record i to destination record a: read, progress line,
// write, map update, and the copy read back and compared with what was
// written. A record longer than the destination's record length is cut
// there, and counted in `*cut`; the characters a conversion replaced are
// added to `*replaced`. A copy appended in part is cut off again. 1 on
// success; 0 after a message when a step failed.
int CopyOneRecord(Session& s, const Transfer& t, int32_t i, int32_t a, long* cut,
                  int64_t* replaced) {
  StorageState& st = s.storage;
  FileSlot& from = st.slots[t.source];
  FileSlot& to = st.slots[t.destination];
  const int sourceLength = from.recordLength;
  const int length = to.recordLength;
  // The target as it was, to put back should its write fall short; one
  // past the end has nothing to put back.
  to.currentRecord = a;
  if (ReadRecord(s, t.destination) == 0) return 0;
  char old[kMaxRecordLength];
  const bool inPlace = st.recordBytesRead == length;
  std::memcpy(old, st.recordBuffer, length);
  // A shorter source record is followed by zero bytes up to the length.
  ClearBuffer(sourceLength > length ? sourceLength : length, st.recordBuffer);
  from.currentRecord = i;
  if (ReadRecord(s, t.source) == 0) return 0;
  char converted[kMaxRecordLength];
  const ConvertedRecord made = CopyForDestination(s, t, st.recordBuffer, converted);
  if (!CopiedAsStored(from.encoding, to.encoding)) std::memcpy(st.recordBuffer, converted, length);
  ClearRow(s, 2);
  PrintText(s, t.move ? "Moving " : "Copying ");
  PrintText(s, "record %ld  to record %ld ", static_cast<long>(i), static_cast<long>(a));
  // The map is marked up to the text's end, which is the record's end here.
  st.recordBuffer[length] = 0;
  char written[kMaxRecordLength];
  std::memcpy(written, st.recordBuffer, length);
  to.currentRecord = a;
  FileServices& files = *s.dev.files;
  const int64_t size = inPlace ? -1 : files.Seek(to.sourceHandle, 0, SeekOrigin::kEnd);
  if (WriteRecord(s, t.destination, inPlace ? old : nullptr) == 0) {
    PutSizeBack(files, to, size);
    return 0;
  }
  if (UpdateRecordMap(s, t.destination, a) == 0) return 0;
  if (ReadRecord(s, t.destination) == 0) return 0;
  if (std::memcmp(written, st.recordBuffer, length) != 0) {
    ShowRowTwoMessage(s, "Record %ld did not read back as written!  ", static_cast<long>(a));
    return 0;
  }
  if (made.cut) ++*cut;
  *replaced += made.replaced;
  return 1;
}

// Whether source record i of a move lies in the target range, where the
// copy has put another record.
bool InTargetRange(const StorageState& st, const Transfer& t, int32_t i) {
  return t.withinFile && i >= st.rangeAt && i - st.rangeAt <= st.rangeTo - st.rangeFrom;
}

// Reads `bytes` bytes at `offset` of `h` into `into`, those past the end
// of the file as zero. False when the read failed.
bool ReadSpan(FileServices& files, FileHandle h, int64_t offset, char* into, int64_t bytes) {
  if (bytes <= 0) return true;
  if (files.Seek(h, offset, SeekOrigin::kStart) < 0) return false;
  const int64_t got = files.Read(h, into, bytes);
  if (got < 0) return false;
  std::memset(into + got, 0, bytes - got);
  return true;
}

// Writes `bytes` bytes of `from` at `offset` of `h`; nothing at all for no
// bytes. False when the write failed or fell short.
bool WriteSpan(FileServices& files, FileHandle h, int64_t offset, const char* from, int64_t bytes) {
  if (bytes <= 0) return true;
  return files.Seek(h, offset, SeekOrigin::kStart) >= 0 && files.Write(h, from, bytes) == bytes;
}

// Puts a file back as it was before a run wrote `span` bytes at `offset`:
// the bytes of `before` that lay inside its old `size` written again, and
// the file cut back to that size, also when the write back failed, so that
// what the run appended goes in any case. False when either failed.
bool PutSpanBack(FileServices& files, FileHandle h, int64_t offset, const char* before,
                 int64_t size, int64_t span) {
  const bool rewritten =
      WriteSpan(files, h, offset, before, std::clamp<int64_t>(size - offset, 0, span));
  return files.Truncate(h, size) && rewritten;
}

// The work area of a range copy in runs, allocated once for the whole
// copy: the source records of a run, their copies as the destination
// takes them (or the emptied sources of a move), the records and the map
// sectors written as they were before (to undo a failed run) and as the
// run makes them, and the targets read back; and what the whole copy met.
struct CopyRun {
  int32_t capacity = 0;  // records a run copies at most
  std::vector<char> sources;
  std::vector<char> copies;
  std::vector<char> before;
  std::vector<char> readBack;
  std::vector<char> sectors;
  std::vector<char> sectorsBefore;
  // The first failure of a run that the record-by-record copy then got
  // over, as row 2 tells it once the command has gone as far as it can;
  // empty when none.
  char overcome[kScreenCols + 1] = {};
  long cut = 0;  // records cut for the destination's shorter records
  // Characters that had no code page 437 byte in the copies made.
  int64_t replaced = 0;
  // What the run being copied cut and replaced, counted once it is done.
  long runCut = 0;
  int64_t runReplaced = 0;
};

CopyRun MakeCopyRun(const Session& s, const Transfer& t) {
  const int sourceLength = s.storage.slots[t.source].recordLength;
  const int length = s.storage.slots[t.destination].recordLength;
  CopyRun run;
  run.capacity = RunRecordCount(std::max(sourceLength, length));
  const size_t records = static_cast<size_t>(run.capacity);
  run.sources.resize(records * sourceLength);
  // The emptied sources of a move take the same room.
  const size_t widest = static_cast<size_t>(std::max(sourceLength, length));
  run.copies.resize(records * widest);
  run.before.resize(records * widest);
  run.readBack.resize(records * length);
  // A run may begin and end in part-filled sectors.
  run.sectors.resize((records / kRecordsPerSector + 2) * kMapSectorSize);
  run.sectorsBefore.resize(run.sectors.size());
  return run;
}

// Reads the `bytes` of map sectors at `at` of the index file `index` into
// the run's sectorsBefore and sectors, and gives the index file's size;
// -1 after noting "Error reading index file" in `failure`.
int64_t ReadRunSectors(Session& s, FileHandle index, int64_t at, int64_t bytes, CopyRun& run,
                       char* failure) {
  FileServices& files = *s.dev.files;
  const int64_t indexSize = files.Seek(index, 0, SeekOrigin::kEnd);
  if (indexSize < 0 || !ReadSpan(files, index, at, run.sectorsBefore.data(), bytes)) {
    NoteFailure(s, failure, "Error reading index file");
    return -1;
  }
  std::memcpy(run.sectors.data(), run.sectorsBefore.data(), bytes);
  return indexSize;
}

// How a run of a copy or of an emptying ended.
enum class RunEnd {
  kDone,     // every record written (and, for a copy, read back as written)
  kUndone,   // a step failed; the files are as they were before the run
  kWritten,  // a write failed and could not be undone: the run's records
             // are left written in part, and the index mark is kept
};

// Copies the `count` source records from `first` on to their targets from
// `at` on in one run: the sources read, their targets and map sectors read,
// the copies and their sectors written, and the copies read back and
// compared. A failed step is noted in `failure` (row 2's text), and any
// write the run made is undone; nothing is reported.
RunEnd CopyInOneRun(Session& s, const Transfer& t, CopyRun& run, int32_t first, int32_t at,
                    int32_t count, char* failure) {
  StorageState& st = s.storage;
  const FileSlot& from = st.slots[t.source];
  const FileSlot& to = st.slots[t.destination];
  FileServices& files = *s.dev.files;
  const int sourceLength = from.recordLength;
  const int length = to.recordLength;
  const int64_t targetAt = RecordPosition(to, at);
  const int64_t copyBytes = static_cast<int64_t>(count) * length;
  const int64_t firstGroup = at / kRecordsPerSector;
  const int64_t groups = (at + count - 1) / kRecordsPerSector - firstGroup + 1;
  const int64_t sectorAt = to.mapBase + firstGroup * kMapSectorSize;
  const int64_t sectorBytes = groups * kMapSectorSize;
  const int64_t sourceSize = files.Seek(to.sourceHandle, 0, SeekOrigin::kEnd);
  if (sourceSize < 0 ||
      !ReadSpan(files, from.sourceHandle, RecordPosition(from, first), run.sources.data(),
                static_cast<int64_t>(count) * sourceLength) ||
      !ReadSpan(files, to.sourceHandle, targetAt, run.before.data(), copyBytes)) {
    NoteFailure(s, failure, "Error reading record");
    return RunEnd::kUndone;
  }
  const int64_t indexSize = ReadRunSectors(s, to.indexHandle, sectorAt, sectorBytes, run, failure);
  if (indexSize < 0) return RunEnd::kUndone;
  char text[kMaxRecordLength + 1];
  run.runCut = 0;
  run.runReplaced = 0;
  for (int32_t k = 0; k < count; ++k) {
    char* copy = run.copies.data() + static_cast<int64_t>(k) * length;
    const ConvertedRecord made =
        CopyForDestination(s, t, run.sources.data() + static_cast<int64_t>(k) * sourceLength, copy);
    if (made.cut) ++run.runCut;
    run.runReplaced += made.replaced;
    std::memcpy(text, copy, length);
    text[length] = 0;
    const int32_t a = at + k;
    uint8_t* sector = reinterpret_cast<uint8_t*>(run.sectors.data()) +
                      (a / kRecordsPerSector - firstGroup) * kMapSectorSize;
    ClearRecordBits(a % kRecordsPerSector, sector);
    MarkRecordTrigrams(s, t.destination, a % kRecordsPerSector,
                       reinterpret_cast<const uint8_t*>(text), sector);
  }
  if (!MarkIndexUnwritten(s, t.destination)) {
    NoteFailure(s, failure, "Error writing index file");
    return RunEnd::kUndone;
  }
  // Even a failed write may have changed a file.
  st.writeCount += 2;
  bool copied = WriteSpan(files, to.sourceHandle, targetAt, run.copies.data(), copyBytes);
  if (!copied) {
    NoteFailure(s, failure, "Error writing record");
  } else if (!(copied =
                   WriteSpan(files, to.indexHandle, sectorAt, run.sectors.data(), sectorBytes))) {
    NoteFailure(s, failure, "Error writing index file");
  } else if (!(copied =
                   ReadSpan(files, to.sourceHandle, targetAt, run.readBack.data(), copyBytes))) {
    NoteFailure(s, failure, "Error reading record");
  } else {
    for (int32_t k = 0; k < count && copied; ++k) {
      const int64_t offset = static_cast<int64_t>(k) * length;
      copied = std::memcmp(run.readBack.data() + offset, run.copies.data() + offset, length) == 0;
      if (!copied) {
        std::snprintf(failure, kScreenCols + 1, "Record %ld did not read back as written!  ",
                      static_cast<long>(at + k));
      }
    }
  }
  if (copied) return RunEnd::kDone;
  // What existed goes back, and what the run added is cut off.
  ++st.writeCount;
  const bool undone =
      PutSpanBack(files, to.sourceHandle, targetAt, run.before.data(), sourceSize, copyBytes) &&
      PutSpanBack(files, to.indexHandle, sectorAt, run.sectorsBefore.data(), indexSize,
                  sectorBytes);
  if (undone) return RunEnd::kUndone;
  KeepIndexMark(s, t.destination);
  MarkJournalUnsure(s, t.destination);
  return RunEnd::kWritten;
}

// Copies the `count` records of the range from step `low` on (steps count
// from the first source record and its target): in one run, or when that
// fails and was undone, record by record as CopyOneRecord copies, so that
// a failure reports at its own record; the run's failure is kept in
// run.overcome when the record-by-record copy gets over it. A run that
// could not be undone is never written again. Record by record goes in
// ascending order, which reads every source before it is overwritten: a
// run ahead covers none of its own sources. 0 on success; else the source
// record where the copy stopped, after its message. (The journal around
// it is CopySteps'.)
int32_t CopyStepsJournaled(Session& s, const Transfer& t, CopyRun& run, int32_t low, int32_t count,
                           bool descending) {
  StorageState& st = s.storage;
  const int32_t first = st.rangeFrom + low;
  const int32_t at = st.rangeAt + low;
  char failure[kScreenCols + 1] = {};
  const RunEnd end = CopyInOneRun(s, t, run, first, at, count, failure);
  if (end == RunEnd::kDone) {
    const int length = st.slots[t.destination].recordLength;
    run.cut += run.runCut;
    run.replaced += run.runReplaced;
    // The progress line, the slots and the record buffer as the last copy
    // of the run leaves them.
    const int32_t lastStep = descending ? 0 : count - 1;
    ClearRow(s, 2);
    PrintText(s, t.move ? "Moving " : "Copying ");
    PrintText(s, "record %ld  to record %ld ", static_cast<long>(first + lastStep),
              static_cast<long>(at + lastStep));
    ClearBottomRows(s);
    SetCursor(s, 22, 0);
    std::memcpy(st.recordBuffer, run.copies.data() + static_cast<int64_t>(lastStep) * length,
                length);
    st.recordBuffer[length] = 0;
    st.recordBytesRead = length;
    st.slots[t.source].currentRecord = first + lastStep;
    st.slots[t.destination].currentRecord = at + lastStep;
    KeepDisplayCurrent(s);
    return 0;
  }
  if (end == RunEnd::kWritten) {
    ShowRowTwoMessage(s, "%s", failure);
    return descending ? first + count - 1 : first;
  }
  // So targets past the end are appended one after the other, and a
  // failure leaves no empty records in front of a copy.
  for (int32_t k = 0; k < count; ++k) {
    if (CopyOneRecord(s, t, first + k, at + k, &run.cut, &run.replaced) == 0) return first + k;
    KeepDisplayCurrent(s);
  }
  if (run.overcome[0] == 0) std::memcpy(run.overcome, failure, sizeof failure);
  return 0;
}

// CopyStepsJournaled under a journal of the run's targets: a run cut off
// or written in part and not undone is rolled back whole. Stopped as
// CopyStepsJournaled tells, or at the run's first record when its journal
// could not be written or its change did not stand.
int32_t CopySteps(Session& s, const Transfer& t, CopyRun& run, int32_t low, int32_t count,
                  bool descending) {
  const StorageState& st = s.storage;
  const int32_t first = st.rangeFrom + low;
  const int32_t at = st.rangeAt + low;
  const int32_t runStop = descending ? first + count - 1 : first;
  if (BeginJournal(s, t.destination, at, at + count - 1) == 0) return runStop;
  const int32_t stopped = CopyStepsJournaled(s, t, run, low, count, descending);
  if (EndJournalRun(s, t.destination) == 0 && stopped == 0) return runStop;
  return stopped;
}

// Empties source records `first` to `last` of a move one by one, as
// EmptySources describes, adding those kept to `*kept`. 0 on success; else
// the record where it stopped, after the message of the failure.
int32_t EmptyRecordByRecord(Session& s, const Transfer& t, int32_t first, int32_t last,
                            long* kept) {
  StorageState& st = s.storage;
  FileSlot& from = st.slots[t.source];
  const int sourceLength = from.recordLength;
  for (int32_t i = first; i <= last; ++i) {
    if (InTargetRange(st, t, i)) continue;
    from.currentRecord = i;
    // Read first: a record cut for the destination stays, and an emptying
    // that falls short puts the record back.
    if (ReadRecord(s, t.source) == 0) return i;
    if (CutForCopy(s, t, st.recordBuffer)) {
      ++*kept;
      continue;
    }
    char old[kMaxRecordLength];
    std::memcpy(old, st.recordBuffer, sourceLength);
    ClearBuffer(sourceLength + 1, st.recordBuffer);
    if (WriteRecord(s, t.source, old) == 0 || UpdateRecordMap(s, t.source, i) == 0) return i;
    KeepDisplayCurrent(s);
  }
  return 0;
}

// Empties source records `first` to `last` of a move in one run: the
// records read, those to empty zeroed and their map bits cleared, and the
// records and sectors from the first emptied to the last written in one
// write each. A failed step is noted in `failure`, and any write the run
// made is undone; nothing is reported. Those kept are added to `*kept`
// when done.
RunEnd EmptyInOneRun(Session& s, const Transfer& t, CopyRun& run, int32_t first, int32_t last,
                     long* kept, char* failure) {
  StorageState& st = s.storage;
  FileSlot& from = st.slots[t.source];
  FileServices& files = *s.dev.files;
  const int sourceLength = from.recordLength;
  const int64_t count = last - first + 1;
  const int64_t sourceSize = files.Seek(from.sourceHandle, 0, SeekOrigin::kEnd);
  if (sourceSize < 0 || !ReadSpan(files, from.sourceHandle, RecordPosition(from, first),
                                  run.before.data(), count * sourceLength)) {
    NoteFailure(s, failure, "Error reading record");
    return RunEnd::kUndone;
  }
  std::memcpy(run.copies.data(), run.before.data(), count * sourceLength);
  int32_t firstEmptied = 0;
  int32_t lastEmptied = -1;
  long keptHere = 0;
  for (int32_t i = first; i <= last; ++i) {
    if (InTargetRange(st, t, i)) continue;
    char* record = run.copies.data() + static_cast<int64_t>(i - first) * sourceLength;
    if (CutForCopy(s, t, record)) {
      ++keptHere;
      continue;
    }
    std::memset(record, 0, sourceLength);
    if (lastEmptied < firstEmptied) firstEmptied = i;
    lastEmptied = i;
  }
  if (lastEmptied >= firstEmptied) {
    const int64_t recordAt = RecordPosition(from, firstEmptied);
    const int64_t recordBytes = static_cast<int64_t>(lastEmptied - firstEmptied + 1) * sourceLength;
    const char* records =
        run.copies.data() + static_cast<int64_t>(firstEmptied - first) * sourceLength;
    const int64_t firstGroup = firstEmptied / kRecordsPerSector;
    const int64_t sectorAt = from.mapBase + firstGroup * kMapSectorSize;
    const int64_t sectorBytes = (lastEmptied / kRecordsPerSector - firstGroup + 1) * kMapSectorSize;
    const int64_t indexSize =
        ReadRunSectors(s, from.indexHandle, sectorAt, sectorBytes, run, failure);
    if (indexSize < 0) return RunEnd::kUndone;
    for (int32_t i = firstEmptied; i <= lastEmptied; ++i) {
      const char* record = run.copies.data() + static_cast<int64_t>(i - first) * sourceLength;
      if (InTargetRange(st, t, i) || record[0] != 0) continue;
      ClearRecordBits(i % kRecordsPerSector,
                      reinterpret_cast<uint8_t*>(run.sectors.data()) +
                          (i / kRecordsPerSector - firstGroup) * kMapSectorSize);
    }
    if (!MarkIndexUnwritten(s, t.source)) {
      NoteFailure(s, failure, "Error writing index file");
      return RunEnd::kUndone;
    }
    // Even a failed write may have changed a file.
    st.writeCount += 2;
    bool emptied = WriteSpan(files, from.sourceHandle, recordAt, records, recordBytes);
    if (!emptied) {
      NoteFailure(s, failure, "Error writing record");
    } else if (!(emptied = WriteSpan(files, from.indexHandle, sectorAt, run.sectors.data(),
                                     sectorBytes))) {
      NoteFailure(s, failure, "Error writing index file");
    }
    if (!emptied) {
      ++st.writeCount;
      const bool undone =
          PutSpanBack(files, from.sourceHandle, recordAt,
                      run.before.data() + static_cast<int64_t>(firstEmptied - first) * sourceLength,
                      sourceSize, recordBytes) &&
          PutSpanBack(files, from.indexHandle, sectorAt, run.sectorsBefore.data(), indexSize,
                      sectorBytes);
      if (undone) return RunEnd::kUndone;
      KeepIndexMark(s, t.source);
      MarkJournalUnsure(s, t.source);
      return RunEnd::kWritten;
    }
    ClearBottomRows(s);
    SetCursor(s, 22, 0);
    from.currentRecord = lastEmptied;
    ClearBuffer(sourceLength + 1, st.recordBuffer);
  }
  *kept += keptHere;
  return RunEnd::kDone;
}

// Empties the source records of a move whose copies are on disk, a run at
// a time: those in the target range hold copies now, and those whose text
// was cut for the destination stay whole. A failed run that was undone is
// done again record by record, so that a failure reports at its own
// record (the run's failure kept in run.overcome when that gets over it);
// one that could not be undone stops the emptying. 1 on success; 0 after
// a message when a read or write failed (the records from there on stay).
int EmptySources(Session& s, const Transfer& t, CopyRun& run) {
  const StorageState& st = s.storage;
  long kept = 0;
  if (!MarkIndexUnwritten(s, t.source)) {
    ReportFileFailure(s, "Error writing index file");
    ShowRowTwoMessage(s, "Move stopped: from record %ld on not emptied!  ",
                      static_cast<long>(st.rangeFrom));
    return 0;
  }
  for (int32_t first = st.rangeFrom; first <= st.rangeTo; first += run.capacity) {
    const int32_t last = std::min(first + run.capacity - 1, st.rangeTo);
    char failure[kScreenCols + 1] = {};
    // Each run is emptied under its own journal.
    if (BeginJournal(s, t.source, first, last) == 0) {
      ShowRowTwoMessage(s, "Move stopped: from record %ld on not emptied!  ",
                        static_cast<long>(first));
      CommitSlotWrites(s, t.source);
      return 0;
    }
    const RunEnd end = EmptyInOneRun(s, t, run, first, last, &kept, failure);
    int32_t stopped = 0;
    if (end == RunEnd::kWritten) {
      ShowRowTwoMessage(s, "%s", failure);
      stopped = first;
    } else if (end == RunEnd::kUndone) {
      stopped = EmptyRecordByRecord(s, t, first, last, &kept);
      if (stopped == 0 && run.overcome[0] == 0) std::memcpy(run.overcome, failure, sizeof failure);
    }
    if (EndJournalRun(s, t.source) == 0 && stopped == 0) stopped = first;
    if (stopped != 0) {
      ShowRowTwoMessage(s, "Move stopped: from record %ld on not emptied!  ",
                        static_cast<long>(stopped));
      CommitSlotWrites(s, t.source);
      return 0;
    }
    KeepDisplayCurrent(s);
  }
  if (CommitSlotWrites(s, t.source) == 0) return 0;
  if (kept > 0) ShowRowTwoMessage(s, "Records cut short and kept in source: %ld  ", kept);
  return 1;
}

// The copy loop over the range asked, as CopyRange describes. True when
// it went to its end; false after the message of a failure that stopped
// it.
bool CopyAndEmpty(Session& s, const Transfer& t, CopyRun& run) {
  const StorageState& st = s.storage;
  // The index header is marked once, before the first run.
  if (!MarkIndexUnwritten(s, t.destination)) {
    ReportFileFailure(s, "Error writing index file");
    ShowRowTwoMessage(
        s, t.move ? "Move stopped at record %ld: none emptied!  " : "Copy stopped at record %ld!  ",
        static_cast<long>(st.rangeFrom));
    return false;
  }
  const int32_t last = st.rangeTo - st.rangeFrom;
  const bool descending = t.withinFile && st.rangeAt > st.rangeFrom && st.rangeAt <= st.rangeTo;
  // Ahead within one file, a run's targets end before its first source: a
  // run written in part (a full disk, the program killed in the write)
  // then never covers a source record not yet copied.
  const int32_t runRecords =
      descending ? std::min(run.capacity, st.rangeAt - st.rangeFrom) : run.capacity;
  for (int32_t done = 0; done <= last; done += runRecords) {
    const int32_t count = std::min(runRecords, last - done + 1);
    const int32_t low = descending ? last - done - count + 1 : done;
    const int32_t stopped = CopySteps(s, t, run, low, count, descending);
    if (stopped != 0) {
      if (t.move) {
        ShowRowTwoMessage(s, "Move stopped at record %ld: none emptied!  ",
                          static_cast<long>(stopped));
      } else {
        ShowRowTwoMessage(s, "Copy stopped at record %ld!  ", static_cast<long>(stopped));
      }
      // The copies made so far go on disk.
      CommitSlotWrites(s, t.destination);
      return false;
    }
  }
  if (CommitSlotWrites(s, t.destination) == 0) {
    if (t.move) ShowRowTwoMessage(s, "Move stopped: no record was emptied!  ");
    return false;
  }
  return !t.move || EmptySources(s, t, run) == 1;
}

}  // namespace

void CopyRange(Session& s, const Transfer& t) {
  StorageState& st = s.storage;
  ClearRow(s, 2);
  if (st.rangeFrom > st.rangeTo) return;
  const int slots[] = {t.destination, t.source};
  const IndexMark marks[] = {st.slots[t.destination].indexMark, st.slots[t.source].indexMark};
  CopyRun run = MakeCopyRun(s, t);
  const bool ended = CopyAndEmpty(s, t, run);
  if (!t.move && run.cut > 0) ShowRowTwoMessage(s, "Records cut short: %ld  ", run.cut);
  TellReplacedCharacters(s, run.replaced);
  if (ended && run.overcome[0] != 0) ShowRowTwoMessage(s, "%s", run.overcome);
  for (int k = 0; k < 2; ++k) {
    const FileSlot& f = st.slots[slots[k]];
    if ((k == 0 || slots[1] != slots[0]) && f.indexMark == IndexMark::kKept &&
        marks[k] != IndexMark::kKept) {
      ShowRowTwoMessage(s, "Index of %c[%.*s] must be built again!  ", SlotLetter(slots[k]),
                        kSlotTagNameChars, f.fileName);
    }
  }
}

}  // namespace fich
