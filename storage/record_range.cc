#include "storage/record_range.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "storage/text_index.h"

namespace fich {
namespace {

// The most digits a range number takes: those of the largest record
// number and of the append position after it.
constexpr int kMostRangeDigits = 10;
// What the " to " in front of the last field takes on row 1.
constexpr int kToWidth = 4;

// Reads `answer` as one range number: digits with blanks at most around
// them, leading zeros allowed, the value at most `digits` digits long.
// False for anything else, an empty answer included.
bool ReadRangeNumber(const char* answer, int digits, int64_t* number) {
  int64_t value = 0;
  if (!ReadFieldNumber(answer, &value)) return false;
  int64_t largest = 1;
  for (int i = 0; i < digits; ++i) largest *= 10;
  if (value >= largest) return false;
  *number = value;
  return true;
}

// Reads one range field of `digits` digits (and a place more) after
// `label` at (row, col), the rest of the row cleared first, until it holds
// a number of at least 1 or is ended with Esc. The ending code; the number
// in `number`.
int ReadRangeField(Session& s, int row, int col, const char* label, int digits, int64_t* number) {
  char descriptor[] = "S                     ";
  char answer[kMostRangeDigits + 2] = {};
  for (;;) {
    SetCursor(s, row, col);
    ClearLine(s, 0, 0);
    PrintText(s, "%s", label);
    const int code = InputField(s, digits, descriptor, answer);
    if (code == kKeyEsc) return code;
    if (ReadRangeNumber(answer, digits, number) && *number >= 1) return code;
  }
}

}  // namespace

int PromptRecordRange(Session& s, char which, int slot) {
  StorageState& st = s.storage;
  st.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  // Without the count a range would be cut to records that are not asked.
  if (st.storageError != kStorageOk) {
    ReportFileFailure(s, "Error reading record");
    return kKeyEsc;
  }
  // Enough for every record and the append position after the last.
  const int digits = std::min(RecordNumberDigits(int64_t{count} + 1), kMostRangeDigits);
  const int fieldWidth = digits + 1;
  int row = 0;
  int col = 0;
  GetCursor(s, &row, &col);
  int64_t number = 0;
  if (which != 'S') {
    const int code = ReadRangeField(s, row, col, "", digits, &number);
    if (code == kKeyEsc) return code;
    st.rangeAt = number > count ? count + 1 : static_cast<int32_t>(number);
    SetCursor(s, row, col);
    ClearLine(s, 0, fieldWidth);
    PrintText(s, "%ld", static_cast<long>(st.rangeAt));
    return code;
  }
  for (;;) {
    if (ReadRangeField(s, row, col, "", digits, &number) == kKeyEsc) return kKeyEsc;
    if (number > count) {
      ClearRow(s, 2);
      PrintText(s, "Record not present in file!  ");
      WaitForEnter(s);
      // Row 2 held the record count of this slot, which every caller shows.
      ShowRecordCount(s, 2, 0, slot);
      continue;
    }
    st.rangeFrom = static_cast<int32_t>(number);
    SetCursor(s, row, col);
    ClearLine(s, 0, fieldWidth);
    PrintText(s, "%ld", static_cast<long>(st.rangeFrom));
    int toRow = 0;
    int toCol = 0;
    GetCursor(s, &toRow, &toCol);
    const int code = ReadRangeField(s, toRow, toCol, " to ", digits, &number);
    if (code == kKeyEsc) continue;
    st.rangeTo = number > count ? count : static_cast<int32_t>(number);
    // The whole of " to " and the field goes, so no typed digit stays.
    SetCursor(s, toRow, toCol);
    ClearLine(s, 0, kToWidth + fieldWidth);
    PrintText(s, " to %ld", static_cast<long>(st.rangeTo));
    return code;
  }
}

namespace {

// The most records and record bytes an import or a copy handles in one run.
constexpr int32_t kRunRecords = 4096;
constexpr int64_t kRunRecordBytes = 256 * 1024;
// The progress line and the display are brought up to date after this
// many records of a run.
constexpr int32_t kProgressEvery = 64;

// What one transfer of card records works on: the source and destination
// slots, which may hold one file, and whether the sources are emptied.
struct Transfer {
  int source;
  int destination;
  bool move;
  // Source and destination are one file (one slot, or one file in two).
  bool withinFile;
};

// A message, formatted as printf does, on row 2 with the Enter wait; row
// 2 is cleared after.
__attribute__((format(printf, 2, 3))) void ShowRowTwoMessage(Session& s, const char* format, ...) {
  char text[kScreenCols + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ClearRow(s, 2);
  PrintText(s, "%s", text);
  WaitForEnter(s);
  ClearRow(s, 2);
}

// Refuses a transfer that would write the records of `slot` when they are
// never written (a read-only slot, or a text file), before anything is
// asked: "File is read only!  " on row 2 with the Enter wait. True when
// refused.
bool RefusedAsReadOnly(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  if (!f.readOnly && f.fileType != 'F') return false;
  ClearRow(s, 2);
  PrintText(s, "File is read only!  ");
  WaitForEnter(s);
  ClearRow(s, 2);
  return true;
}

// Whether two names are the same but for the case of their letters.
bool SameNameFolded(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (UpperCaseKey(static_cast<unsigned char>(*a)) !=
        UpperCaseKey(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

// The name without its drive ("b:CARDS.FIC" gives "CARDS.FIC").
const char* NameAfterDrive(const char* name) {
  return name[0] != 0 && name[1] == ':' ? name + 2 : name;
}

// What is known of whether two slots hold one file.
enum class OneFile { kYes, kNo, kUnknown };

// Whether slots a and b hold one file. The host's numbers of their open
// source files decide: one file reached under two names, links or drives
// is one, and two files alike in name, size and time are two. Where the
// host gives no numbers, the names do: the same name (either case), or the
// same name after the drive (two drives may stand for one folder) with the
// same size and time of the last change. kUnknown when what decides cannot
// be learnt (the file services tell why).
OneFile HoldOneFile(Session& s, int a, int b) {
  if (a == b) return OneFile::kYes;
  const FileSlot& fa = s.storage.slots[a];
  const FileSlot& fb = s.storage.slots[b];
  FileServices& files = *s.dev.files;
  FileIdentity ia;
  FileIdentity ib;
  if (!files.Identify(fa.sourceHandle, &ia) || !files.Identify(fb.sourceHandle, &ib)) {
    return OneFile::kUnknown;
  }
  if (ia.known && ib.known) {
    return ia.device == ib.device && ia.number == ib.number ? OneFile::kYes : OneFile::kNo;
  }
  if (SameNameFolded(fa.fileName, fb.fileName)) return OneFile::kYes;
  if (!SameNameFolded(NameAfterDrive(fa.fileName), NameAfterDrive(fb.fileName))) {
    return OneFile::kNo;
  }
  const int64_t times[] = {files.ModifiedTime(fa.sourceHandle),
                           files.ModifiedTime(fb.sourceHandle)};
  const int64_t sizes[] = {files.Seek(fa.sourceHandle, 0, SeekOrigin::kEnd),
                           files.Seek(fb.sourceHandle, 0, SeekOrigin::kEnd)};
  if (times[0] < 0 || times[1] < 0 || sizes[0] < 0 || sizes[1] < 0) return OneFile::kUnknown;
  return times[0] == times[1] && sizes[0] == sizes[1] ? OneFile::kYes : OneFile::kNo;
}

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

// Copies source record i to destination record a: read, progress line,
// write, map update, and the copy read back and compared with what was
// written. A record longer than the destination's record length is cut
// there, and counted in `*cut`. A copy appended in part is cut off again.
// 1 on success; 0 after a message when a step failed.
int CopyOneRecord(Session& s, const Transfer& t, int32_t i, int32_t a, long* cut) {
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
  const bool cutHere = CutForDestination(st.recordBuffer, sourceLength, length);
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
  if (cutHere) ++*cut;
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
};

CopyRun MakeCopyRun(const Session& s, const Transfer& t) {
  const int sourceLength = s.storage.slots[t.source].recordLength;
  const int length = s.storage.slots[t.destination].recordLength;
  CopyRun run;
  run.capacity = static_cast<int32_t>(
      std::clamp<int64_t>(kRunRecordBytes / std::max({sourceLength, length, 1}), 1, kRunRecords));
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
  const int64_t indexSize = files.Seek(to.indexHandle, 0, SeekOrigin::kEnd);
  if (indexSize < 0 ||
      !ReadSpan(files, to.indexHandle, sectorAt, run.sectorsBefore.data(), sectorBytes)) {
    NoteFailure(s, failure, "Error reading index file");
    return RunEnd::kUndone;
  }
  std::memcpy(run.sectors.data(), run.sectorsBefore.data(), sectorBytes);
  char text[kMaxRecordLength + 1];
  for (int32_t k = 0; k < count; ++k) {
    // A shorter source record is followed by zero bytes up to the length.
    char* copy = run.copies.data() + static_cast<int64_t>(k) * length;
    std::memset(copy, 0, length);
    std::memcpy(copy, run.sources.data() + static_cast<int64_t>(k) * sourceLength,
                std::min(sourceLength, length));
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
// record where the copy stopped, after its message.
int32_t CopySteps(Session& s, const Transfer& t, CopyRun& run, int32_t low, int32_t count,
                  bool descending) {
  StorageState& st = s.storage;
  const int32_t first = st.rangeFrom + low;
  const int32_t at = st.rangeAt + low;
  char failure[kScreenCols + 1] = {};
  const RunEnd end = CopyInOneRun(s, t, run, first, at, count, failure);
  if (end == RunEnd::kDone) {
    const int sourceLength = st.slots[t.source].recordLength;
    const int length = st.slots[t.destination].recordLength;
    for (int32_t k = 0; k < count; ++k) {
      if (CutForDestination(run.sources.data() + static_cast<int64_t>(k) * sourceLength,
                            sourceLength, length)) {
        ++run.cut;
      }
    }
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
    if (CopyOneRecord(s, t, first + k, at + k, &run.cut) == 0) return first + k;
    KeepDisplayCurrent(s);
  }
  if (run.overcome[0] == 0) std::memcpy(run.overcome, failure, sizeof failure);
  return 0;
}

// Empties source records `first` to `last` of a move one by one, as
// EmptySources describes, adding those kept to `*kept`. 0 on success; else
// the record where it stopped, after the message of the failure.
int32_t EmptyRecordByRecord(Session& s, const Transfer& t, int32_t first, int32_t last,
                            long* kept) {
  StorageState& st = s.storage;
  FileSlot& from = st.slots[t.source];
  const int sourceLength = from.recordLength;
  const int length = st.slots[t.destination].recordLength;
  for (int32_t i = first; i <= last; ++i) {
    if (InTargetRange(st, t, i)) continue;
    from.currentRecord = i;
    // Read first: a record cut for the destination stays, and an emptying
    // that falls short puts the record back.
    if (ReadRecord(s, t.source) == 0) return i;
    if (CutForDestination(st.recordBuffer, sourceLength, length)) {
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
  const int length = st.slots[t.destination].recordLength;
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
    if (CutForDestination(record, sourceLength, length)) {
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
    const int64_t indexSize = files.Seek(from.indexHandle, 0, SeekOrigin::kEnd);
    if (indexSize < 0 ||
        !ReadSpan(files, from.indexHandle, sectorAt, run.sectorsBefore.data(), sectorBytes)) {
      NoteFailure(s, failure, "Error reading index file");
      return RunEnd::kUndone;
    }
    std::memcpy(run.sectors.data(), run.sectorsBefore.data(), sectorBytes);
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
    const RunEnd end = EmptyInOneRun(s, t, run, first, last, &kept, failure);
    int32_t stopped = 0;
    if (end == RunEnd::kWritten) {
      ShowRowTwoMessage(s, "%s", failure);
      stopped = first;
    } else if (end == RunEnd::kUndone) {
      stopped = EmptyRecordByRecord(s, t, first, last, &kept);
      if (stopped == 0 && run.overcome[0] == 0) std::memcpy(run.overcome, failure, sizeof failure);
    }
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

// Each source record to its target, in the order that reads every source
// record before it is overwritten (descending when the target range lies
// ahead within one file), a run of records at a time; for a move, once
// every copy is on disk, the sources are emptied. A failure stops the
// transfer with a message, and a move then empties nothing. Then, the
// records a copy cut are told, a failure that the record-by-record copy
// got over is told once the transfer went to its end, and an index that
// this transfer left to be built again is told.
void CopyRange(Session& s, const Transfer& t) {
  StorageState& st = s.storage;
  ClearRow(s, 2);
  if (st.rangeFrom > st.rangeTo) return;
  const int slots[] = {t.destination, t.source};
  const char marks[] = {st.slots[t.destination].indexMark, st.slots[t.source].indexMark};
  CopyRun run = MakeCopyRun(s, t);
  const bool ended = CopyAndEmpty(s, t, run);
  if (!t.move && run.cut > 0) ShowRowTwoMessage(s, "Records cut short: %ld  ", run.cut);
  if (ended && run.overcome[0] != 0) ShowRowTwoMessage(s, "%s", run.overcome);
  for (int k = 0; k < 2; ++k) {
    const FileSlot& f = st.slots[slots[k]];
    if ((k == 0 || slots[1] != slots[0]) && f.indexMark == 'K' && marks[k] != 'K') {
      ShowRowTwoMessage(s, "Index of %c[%.*s] must be built again!  ", SlotLetter(slots[k]),
                        kSlotTagNameChars, f.fileName);
    }
  }
}

// Appends the piece part held in the first `n` bytes of the record buffer
// as a new record of `slot`, with Add's line on row 2, and clears the
// buffer for the next. 1 on success; 0 after a message.
int AppendPiece(Session& s, int slot, int n) {
  StorageState& st = s.storage;
  ClearRow(s, 2);
  PrintText(s, "Adding Record # %ld in ", static_cast<long>(RecordCount(s, slot)) + 1);
  PrintSlotTag(s, slot);
  st.recordBuffer[n] = 0;
  const int ok = AppendRecord(s, slot);
  ClearBuffer(st.slots[slot].recordLength + 1, st.recordBuffer);
  KeepDisplayCurrent(s);
  return ok;
}

// Records appended to a card file, gathered in memory with the map sectors
// they touch, to be written in one write of the records and one of the
// sectors. The sectors that existed are read when first touched and kept
// as they were, so that a failed run can be undone.
struct AppendRun {
  int slot = 0;
  int length = 0;          // the slot's record length
  int32_t capacity = 0;    // records a run holds at most
  int32_t first = 0;       // the record number of the first one held
  int32_t count = 0;       // records held
  int64_t firstGroup = 0;  // the map sector of `first`
  int32_t groups = 0;      // sectors held, from firstGroup on
  int64_t sourceSize = 0;  // the file sizes when the run began
  int64_t indexSize = 0;
  std::vector<char> records;  // count records of `length` bytes
  std::vector<uint8_t> sectors;
  std::vector<uint8_t> before;  // the sectors held as the index file had them
  // A run's write failed and its records were stored again one by one:
  // the import tells the first such error when it ends.
  bool writeFailed = false;
  FileError writeError = FileError::kNone;
};

// An empty run for the card file of `slot`, its buffers allocated.
AppendRun MakeAppendRun(Session& s, int slot) {
  AppendRun run;
  run.slot = slot;
  run.length = s.storage.slots[slot].recordLength;
  run.capacity = static_cast<int32_t>(
      std::clamp<int64_t>(kRunRecordBytes / std::max(run.length, 1), 1, kRunRecords));
  run.records.resize(static_cast<size_t>(run.capacity) * run.length);
  // A run may begin and end in part-filled sectors.
  const size_t sectorBytes =
      static_cast<size_t>(run.capacity / kRecordsPerSector + 2) * kMapSectorSize;
  run.sectors.resize(sectorBytes);
  run.before.resize(sectorBytes);
  return run;
}

// The bytes of the run's sectors that the index file held when it began.
int64_t ExistingSectorBytes(const FileSlot& f, const AppendRun& run) {
  const int64_t offset = f.mapBase + run.firstGroup * kMapSectorSize;
  return std::clamp<int64_t>(run.indexSize - offset, 0,
                             static_cast<int64_t>(run.groups) * kMapSectorSize);
}

// Row 2's line of Add for record `record`, with rows 22-24 cleared as the
// map update of a record leaves them.
void ShowAddingLine(Session& s, int slot, int32_t record) {
  ClearRow(s, 2);
  PrintText(s, "Adding Record # %ld in ", static_cast<long>(record));
  PrintSlotTag(s, slot);
  ClearBottomRows(s);
  SetCursor(s, 22, 0);
}

// Makes the disk hold what it held before the run's writes were tried:
// the files cut back to their sizes and the sectors that existed written
// back. False when that failed: part of the run may stay on disk, and the
// index is left to be built again.
bool UndoRun(Session& s, const AppendRun& run, bool sectorsTried) {
  const FileSlot& f = s.storage.slots[run.slot];
  FileServices& files = *s.dev.files;
  ++s.storage.writeCount;
  bool undone = files.Truncate(f.sourceHandle, run.sourceSize);
  if (sectorsTried) {
    const int64_t existing = ExistingSectorBytes(f, run);
    const int64_t offset = f.mapBase + run.firstGroup * kMapSectorSize;
    undone =
        undone &&
        (existing == 0 || (files.Seek(f.indexHandle, offset, SeekOrigin::kStart) == offset &&
                           files.Write(f.indexHandle, run.before.data(), existing) == existing)) &&
        files.Truncate(f.indexHandle, run.indexSize);
  }
  if (!undone) KeepIndexMark(s, run.slot);
  return undone;
}

// Writes the records held and then their sectors, each in one write, and
// empties the run. A failed write undoes the run and stores its records
// again one by one as Add does, so that a failure reports at its own
// record and the records before it stay; the error is kept in the run to
// be told at the end. A failed undo stops it with the write's error: the
// records are never stored again after a part that may have landed. 1 on
// success; 0 after a message.
int WriteAppendRun(Session& s, AppendRun& run) {
  if (run.count == 0) return 1;
  const FileSlot& f = s.storage.slots[run.slot];
  FileServices& files = *s.dev.files;
  const int64_t recordBytes = static_cast<int64_t>(run.count) * run.length;
  const int64_t sectorBytes = static_cast<int64_t>(run.groups) * kMapSectorSize;
  const int32_t count = run.count;
  run.count = 0;
  // Even a failed write may have changed a file.
  ++s.storage.writeCount;
  bool written =
      MarkIndexUnwritten(s, run.slot) &&
      files.Seek(f.sourceHandle, RecordPosition(f, run.first), SeekOrigin::kStart) >= 0 &&
      files.Write(f.sourceHandle, run.records.data(), recordBytes) == recordBytes;
  const bool sectorsTried = written;
  if (written) {
    ++s.storage.writeCount;
    written = files.Seek(f.indexHandle, f.mapBase + run.firstGroup * kMapSectorSize,
                         SeekOrigin::kStart) >= 0 &&
              files.Write(f.indexHandle, run.sectors.data(), sectorBytes) == sectorBytes;
  }
  if (written) {
    ShowAddingLine(s, run.slot, run.first + count - 1);
    KeepDisplayCurrent(s);
    return 1;
  }
  // The write's reason, before the undo's calls replace it.
  const FileError why = files.LastError();
  if (!UndoRun(s, run, sectorsTried)) {
    ShowRowTwoMessage(s, "Error writing record: %s  ", FileErrorText(why));
    return 0;
  }
  if (!run.writeFailed) {
    run.writeFailed = true;
    run.writeError = why;
  }
  char* buffer = s.storage.recordBuffer;
  // The piece being read goes on after the run's records are stored.
  char piece[kMaxRecordLength + 1];
  std::memcpy(piece, buffer, sizeof piece);
  int ok = 1;
  for (int32_t k = 0; k < count && ok == 1; ++k) {
    std::memcpy(buffer, run.records.data() + static_cast<int64_t>(k) * run.length, run.length);
    buffer[run.length] = 0;
    ok = AppendPiece(s, run.slot, run.length);
  }
  std::memcpy(buffer, piece, sizeof piece);
  return ok;
}

// Begins a run at the end of the slot's records: learns the sizes of its
// files. False, with nothing held, when a size cannot be learnt.
bool BeginAppendRun(Session& s, AppendRun& run) {
  const FileSlot& f = s.storage.slots[run.slot];
  FileServices& files = *s.dev.files;
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, run.slot);
  run.sourceSize = files.Seek(f.sourceHandle, 0, SeekOrigin::kEnd);
  run.indexSize = files.Seek(f.indexHandle, 0, SeekOrigin::kEnd);
  if (s.storage.storageError != kStorageOk || run.sourceSize < 0 || run.indexSize < 0) {
    return false;
  }
  run.first = count + 1;
  run.firstGroup = run.first / kRecordsPerSector;
  run.groups = 0;
  return true;
}

// Makes the sector of map group `group` the run's next one: read from the
// index file when it holds it (bytes past its end as zero), else zero.
// False when the read failed.
bool HoldSector(Session& s, AppendRun& run, int64_t group) {
  const FileSlot& f = s.storage.slots[run.slot];
  FileServices& files = *s.dev.files;
  uint8_t* sector = run.sectors.data() + static_cast<int64_t>(run.groups) * kMapSectorSize;
  std::memset(sector, 0, kMapSectorSize);
  const int64_t offset = f.mapBase + group * kMapSectorSize;
  if (run.indexSize > offset && (files.Seek(f.indexHandle, offset, SeekOrigin::kStart) < 0 ||
                                 files.Read(f.indexHandle, sector, kMapSectorSize) < 0)) {
    return false;
  }
  std::memcpy(run.before.data() + static_cast<int64_t>(run.groups) * kMapSectorSize, sector,
              kMapSectorSize);
  ++run.groups;
  return true;
}

// Adds the piece part held in the first `n` bytes of the record buffer to
// the run as the slot's next record, its map bits marked in the run's
// sector, and clears the buffer for the next. A full run is written first.
// What the run cannot take (a read-only slot, a size or a sector that
// cannot be read) is written with the run before it and then stored on its
// own as Add does, which reports the failure. 1 on success; 0 after a
// message.
int GatherPiece(Session& s, AppendRun& run, int n) {
  StorageState& st = s.storage;
  const FileSlot& f = st.slots[run.slot];
  st.recordBuffer[n] = 0;
  if (run.count == run.capacity && WriteAppendRun(s, run) == 0) return 0;
  bool held = !f.readOnly && f.fileType != 'F' && (run.count > 0 || BeginAppendRun(s, run));
  const int32_t record = run.first + run.count;
  const int64_t group = record / kRecordsPerSector;
  if (held && group >= run.firstGroup + run.groups) held = HoldSector(s, run, group);
  if (!held) {
    if (WriteAppendRun(s, run) == 0) return 0;
    return AppendPiece(s, run.slot, n);
  }
  uint8_t* sector = run.sectors.data() + (group - run.firstGroup) * kMapSectorSize;
  const int j = record % kRecordsPerSector;
  ClearRecordBits(j, sector);
  MarkRecordTrigrams(s, run.slot, j, reinterpret_cast<const uint8_t*>(st.recordBuffer), sector);
  std::memcpy(run.records.data() + static_cast<int64_t>(run.count) * run.length, st.recordBuffer,
              run.length);
  ++run.count;
  ClearBuffer(run.length + 1, st.recordBuffer);
  if (run.count == 1 || run.count % kProgressEvery == 0) {
    ShowAddingLine(s, run.slot, record);
    s.dev.display->Tick(s.screen);
  }
  // A termination ends the program once every record held is on disk.
  if (s.dev.keys->PollTermination().event != KeyEvent::kByte) {
    if (WriteAppendRun(s, run) == 1) CommitSlotWrites(s, run.slot);
    KeepDisplayCurrent(s);
  }
  return 1;
}

// Marks the index header of the card file of an import once, before any
// record is stored. False after the message of a failure.
bool BeginImport(Session& s, int destination) {
  if (s.storage.slots[destination].readOnly || MarkIndexUnwritten(s, destination)) return true;
  ReportFileFailure(s, "Error writing index file");
  return false;
}

// Cuts the card file of `slot` back to its whole records, should a write
// cut short have left part of one at its end.
void CutToWholeRecords(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  if (f.readOnly) return;
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  const int64_t size = files.Seek(f.sourceHandle, 0, SeekOrigin::kEnd);
  const int64_t whole = RecordPosition(f, count + 1);
  if (s.storage.storageError == kStorageOk && size > whole) files.Truncate(f.sourceHandle, whole);
}

// Tells that the index of `slot` must be built again when its header is
// still marked after the commit: the next Open refuses it.
void TellIndexToBuild(Session& s, int slot) {
  if (s.storage.slots[slot].indexMark != 0) {
    ShowRowTwoMessage(s, "Index file must be built again!  ");
  }
}

// Stops an import after the message of its failure: "Import stopped at
// record n!  ", the card file cut back to whole records and what was
// stored put on disk. Always 0.
int StopImport(Session& s, const AppendRun& run) {
  CutToWholeRecords(s, run.slot);
  s.storage.storageError = kStorageOk;
  ShowRowTwoMessage(s, "Import stopped at record %ld!  ",
                    static_cast<long>(RecordCount(s, run.slot)) + 1);
  CommitSlotWrites(s, run.slot);
  TellIndexToBuild(s, run.slot);
  return 0;
}

// Ends an import once every record is given: the run written and the
// records put on disk. A write error the record-by-record store got over
// is told all the same ("Error writing record: reason  "). 1 when every
// step worked; 0 after a message.
int FinishImport(Session& s, AppendRun& run) {
  if (WriteAppendRun(s, run) == 0) return StopImport(s, run);
  const int committed = CommitSlotWrites(s, run.slot);
  if (run.writeFailed) {
    ShowRowTwoMessage(s, "Error writing record: %s  ", FileErrorText(run.writeError));
  }
  TellIndexToBuild(s, run.slot);
  return committed == 1 && !run.writeFailed ? 1 : 0;
}

}  // namespace

// Each piece up to and with the end-of-block character, and the last one
// at the end of the file, becomes a new record when it has at least two
// characters; a piece longer than the record length goes on in the next
// new records, cut every record length. An LF right after a CR that ends a
// piece is part of that end (a DOS line end), in no piece.
int ImportTextFile(Session& s, int source, int destination) {
  const FileSlot& from = s.storage.slots[source];
  uint8_t translated[256];
  for (int byte = 0; byte < 256; ++byte) {
    translated[byte] = TranslateTextByte(s, from.textKind, static_cast<uint8_t>(byte));
  }
  // One byte read as asked, then the rest of its block read with it.
  int64_t position = 0;
  bool byteNext = true;
  uint8_t one = 0;
  auto next = [&](const uint8_t** bytes) -> int64_t {
    if (!byteNext) {
      byteNext = true;
      const int64_t left = TakeReadAhead(s, source, bytes);
      if (left > 0) return left;
    }
    const int byte = ReadSourceByte(s, position, source);
    position = -1;
    if (byte < 0) return s.storage.storageError != kStorageOk ? -1 : 0;
    one = static_cast<uint8_t>(byte);
    *bytes = &one;
    byteNext = false;
    return 1;
  };
  return ImportTextBlocks(s, destination, from.blockEnd, translated, next);
}

int ImportTextBlocks(Session& s, int destination, int end, const uint8_t translated[256],
                     const TextBlocks& next) {
  StorageState& st = s.storage;
  const int length = st.slots[destination].recordLength;
  AppendRun run = MakeAppendRun(s, destination);
  if (!BeginImport(s, destination)) return StopImport(s, run);
  ClearBuffer(length + 1, st.recordBuffer);
  int n = 0;
  int64_t piece = 0;
  // The last byte ended a piece with a CR, whose LF may follow.
  bool afterCarriageReturn = false;
  // Takes the next byte of the text; false when a record could not be
  // stored (reported).
  auto take = [&](uint8_t byte) {
    // The LF of a CR LF pair belongs to the end before it, also when the
    // pair spans two blocks.
    if (afterCarriageReturn) {
      afterCarriageReturn = false;
      if (byte == kLineFeed) return true;
    }
    const uint8_t c = translated[byte];
    if (c != 1) {
      // A full record goes before the piece's next byte; a piece of two
      // characters or more it is already.
      if (n == length) {
        if (GatherPiece(s, run, n) == 0) return false;
        n = 0;
      }
      st.recordBuffer[n++] = static_cast<char>(c);
      ++piece;
    }
    // The end is the byte as the search cuts pieces at it: a tab ends a
    // piece though it is dropped, and WordPerfect's line feed though it is
    // stored as a carriage return.
    if (byte == end) {
      if (piece > 1 && GatherPiece(s, run, n) == 0) return false;
      ClearBuffer(length + 1, st.recordBuffer);
      n = 0;
      piece = 0;
      afterCarriageReturn = end == kCarriageReturn;
    }
    return true;
  };
  for (;;) {
    const uint8_t* bytes = nullptr;
    const int64_t count = next(&bytes);
    if (count < 0) {
      // What was read before the failure is stored first.
      if (WriteAppendRun(s, run) == 1) ReportFileFailure(s, "Error reading file");
      break;
    }
    if (count == 0) {
      if (n > 0 && piece > 1 && GatherPiece(s, run, n) == 0) break;
      return FinishImport(s, run);
    }
    bool stored = true;
    for (int64_t i = 0; stored && i < count; ++i) stored = take(bytes[i]);
    if (!stored) break;
  }
  return StopImport(s, run);
}

int ImportRecords(Session& s, int destination, const NextRecord& next) {
  StorageState& st = s.storage;
  const int length = st.slots[destination].recordLength;
  AppendRun run = MakeAppendRun(s, destination);
  if (!BeginImport(s, destination)) return StopImport(s, run);
  // The number the next record stored gets; -1 when it cannot be learnt.
  auto nextNew = [&]() -> int64_t {
    if (run.count > 0) return static_cast<int64_t>(run.first) + run.count;
    st.storageError = kStorageOk;
    const int32_t count = RecordCount(s, destination);
    return st.storageError == kStorageOk ? count + 1 : -1;
  };
  char record[kMaxRecordLength + 1];
  for (;;) {
    ClearBuffer(length + 1, st.recordBuffer);
    const int64_t at = next();
    if (at < 0) {
      WriteAppendRun(s, run);
      break;
    }
    if (at == 0) return FinishImport(s, run);
    std::memcpy(record, st.recordBuffer, length + 1);
    bool stored = true;
    // The records between the last one stored and this one stay empty.
    int64_t k = nextNew();
    while (stored && k >= 1 && k < at) {
      ClearBuffer(length + 1, st.recordBuffer);
      stored = GatherPiece(s, run, 0) == 1;
      k = nextNew();
    }
    if (stored && k < 0) {
      WriteAppendRun(s, run);
      ReportFileFailure(s, "Error writing record");
      break;
    }
    std::memcpy(st.recordBuffer, record, length + 1);
    if (!stored || GatherPiece(s, run, static_cast<int>(strnlen(record, length))) == 0) break;
  }
  return StopImport(s, run);
}

namespace {

// The slot a file-choice menu's answer names, or -1 for no open slot.
int AnsweredSlot(Session& s, int answer) {
  answer = UpperCaseKey(answer);
  const int slot = answer == 'P' ? 0 : answer == 'S' ? 1 : answer == 'T' ? 2 : -1;
  if (slot < 0 || s.storage.slots[slot].status != 'O') return -1;
  return slot;
}

}  // namespace

void TransferBetweenFiles(Session& s, char operation) {
  const bool move = operation == 'M';
  if (OpenFileLetter(s) == 0) {
    ShowNoFileOpen(s);
    return;
  }
  for (;;) {
    ClearMenuRows(s);
    const int fromAnswer = move ? MoveFromMenu(s) : CopyFromMenu(s);
    if (fromAnswer == kKeyEsc) return;
    const int toAnswer = move ? MoveToMenu(s) : CopyToMenu(s);
    if (toAnswer == kKeyEsc) continue;
    const int source = AnsweredSlot(s, fromAnswer);
    const int destination = AnsweredSlot(s, toAnswer);
    if (source < 0 || destination < 0) {
      ShowFileNotOpened(s);
      continue;
    }
    const FileSlot& from = s.storage.slots[source];
    if (s.storage.slots[destination].fileType == 'F') {
      ShowRowTwoMessage(s, "You cannot transfer records to a non Fich file!  ");
      continue;
    }
    if (source == destination) {
      ShowRowTwoMessage(s, "Source and Destination files cannot be the same!  ");
      continue;
    }
    if (from.fileType != 'T' && from.fileType != 'F') {
      ShowRowTwoMessage(s, "Records of this file cannot be transferred!  ");
      return;
    }
    if (RefusedAsReadOnly(s, destination)) return;
    if (from.fileType == 'F') {
      ImportTextFile(s, source, destination);
      return;
    }
    if (move && RefusedAsReadOnly(s, source)) return;
    for (;;) {
      ClearMenuRows(s);
      ShowRecordCount(s, 2, 0, source);
      SetCursor(s, 1, 0);
      PrintText(s, "FROM ");
      PrintSlotTag(s, source);
      PrintText(s, move ? " MOVE: " : " COPY: ");
      if (PromptRecordRange(s, 'S', source) == kKeyEsc) return;
      PrintText(s, " TO ");
      PrintSlotTag(s, destination);
      PrintText(s, " AT  ");
      int row = 0;
      int col = 0;
      GetCursor(s, &row, &col);
      ShowRecordCount(s, 2, 0, destination);
      SetCursor(s, row, col);
      if (PromptRecordRange(s, 'D', destination) == kKeyEsc) continue;
      const OneFile one = HoldOneFile(s, source, destination);
      if (one == OneFile::kUnknown) {
        // Taken for two, one file would lose the records a move empties.
        ReportFileFailure(s, "Error reading source file");
        return;
      }
      CopyRange(s, Transfer{source, destination, move, one == OneFile::kYes});
      return;
    }
  }
}

void TransferWithinFile(Session& s, char operation, int slot) {
  const bool move = operation == 'M';
  if (RefusedAsReadOnly(s, slot)) return;
  for (;;) {
    ClearMenuRows(s);
    ShowRecordCount(s, 2, 0, slot);
    SetCursor(s, 1, 0);
    PrintText(s, "WITHIN FILE ");
    PrintSlotTag(s, slot);
    PrintText(s, move ? " MOVE RECORDS: " : " COPY RECORDS: ");
    if (PromptRecordRange(s, 'S', slot) == kKeyEsc) return;
    PrintText(s, " TO ");
    if (PromptRecordRange(s, 'D', slot) == kKeyEsc) continue;
    CopyRange(s, Transfer{slot, slot, move, true});
    return;
  }
}

}  // namespace fich
