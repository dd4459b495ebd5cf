#include "storage/import_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "console/text_codec.h"
#include "console/unicode.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/journal.h"
#include "storage/record_access.h"
#include "storage/text_conversion.h"
#include "storage/text_index.h"
#include "storage/transfer_support.h"

namespace fich {
namespace {

// The progress line and the display are brought up to date after this
// many records of a run.
constexpr int32_t kProgressEvery = 64;

// The most bytes of one UTF-8 sequence.
constexpr int kMaxUtf8Bytes = 4;

// Whether `c` goes on a UTF-8 sequence begun before it.
bool IsContinuationByte(uint8_t c) { return (c & 0xC0) == 0x80; }

// Where the UTF-8 sequence that the byte after the first `n` bytes of
// `text` would go on starts: the lead byte among the last three before it;
// `n` when there is none (the byte is no part of a sequence begun there).
int SequenceStart(const uint8_t* text, int n) {
  for (int back = 1; back < kMaxUtf8Bytes && back <= n; ++back) {
    const uint8_t c = text[n - back];
    if (!IsContinuationByte(c)) return c >= 0xC0 ? n - back : n;
  }
  return n;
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
  run.capacity = RunRecordCount(run.length);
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
int WriteAppendRunJournaled(Session& s, AppendRun& run) {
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
    MarkJournalUnsure(s, run.slot);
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

// WriteAppendRunJournaled under a journal of the run's records: a run cut
// off is cut away whole. 1 on success; 0 after a message.
int WriteAppendRun(Session& s, AppendRun& run) {
  if (run.count == 0) return 1;
  if (BeginJournal(s, run.slot, run.first, run.first + run.count - 1) == 0) {
    run.count = 0;
    return 0;
  }
  const int written = WriteAppendRunJournaled(s, run);
  return EndJournalRun(s, run.slot) == 1 ? written : 0;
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
  bool held =
      !f.readOnly && f.fileType != FileType::kTextFile && (run.count > 0 || BeginAppendRun(s, run));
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
  if (s.storage.slots[slot].indexMark != IndexMark::kNone) {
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
    translated[byte] = TranslateSlotTextByte(s, from, static_cast<uint8_t>(byte));
  }
  // One byte read as asked, then the rest of its block read with it. A
  // byte order mark is never imported.
  int64_t position = from.textStart;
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
  if (from.encoding != TextEncoding::kUtf8 ||
      s.storage.slots[destination].encoding != TextEncoding::kCodePage437) {
    // A code page 437 text file's bytes are 7-bit, which both encodings
    // spell alike; a UTF-8 one goes into a UTF-8 card file as it is.
    return ImportTextBlocks(s, destination, from.blockEnd, translated, next);
  }
  int64_t replaced = 0;
  const int imported =
      ImportTextBlocks(s, destination, from.blockEnd, translated, Cp437FromUtf8(next, &replaced));
  TellReplacedCharacters(s, replaced);
  return imported;
}

TextBlocks Cp437FromUtf8(const TextBlocks& utf8, int64_t* replaced) {
  struct Held {
    std::string text;       // read, not yet converted
    std::string converted;  // the bytes last given
    bool ended = false;
  };
  auto held = std::make_shared<Held>();
  return [utf8, held, replaced](const uint8_t** bytes) -> int64_t {
    Held& h = *held;
    h.converted.clear();
    while (h.converted.empty() && !h.ended) {
      const uint8_t* got = nullptr;
      const int64_t count = utf8(&got);
      if (count < 0) return -1;
      h.ended = count == 0;
      if (count > 0) h.text.append(reinterpret_cast<const char*>(got), static_cast<size_t>(count));
      // The last character may go on in the next block: its bytes cut
      // short, or marks still to come that compose with it.
      size_t whole = h.text.size();
      if (!h.ended) {
        whole = Utf8WholeCharacters(h.text);
        whole = whole > 0
                    ? PreviousCharacterBoundary(std::string_view(h.text).substr(0, whole), whole)
                    : 0;
      }
      *replaced += AppendUtf8RecordAsCp437(std::string_view(h.text).substr(0, whole), &h.converted);
      h.text.erase(0, whole);
    }
    *bytes = reinterpret_cast<const uint8_t*>(h.converted.data());
    return static_cast<int64_t>(h.converted.size());
  };
}

int ImportTextBlocks(Session& s, int destination, int end, const uint8_t translated[256],
                     const TextBlocks& next) {
  StorageState& st = s.storage;
  const int length = st.slots[destination].recordLength;
  // A UTF-8 record never ends inside a character's bytes.
  const bool wholeCharacters = st.slots[destination].encoding == TextEncoding::kUtf8;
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
        // The bytes of a character the next byte goes on go to the next
        // record with it.
        const int kept = wholeCharacters && IsContinuationByte(c)
                             ? SequenceStart(reinterpret_cast<const uint8_t*>(st.recordBuffer), n)
                             : n;
        char carried[kMaxUtf8Bytes];
        const int moved = n - kept;
        std::memcpy(carried, st.recordBuffer + kept, moved);
        std::memset(st.recordBuffer + kept, 0, moved);
        if (GatherPiece(s, run, kept) == 0) return false;
        std::memcpy(st.recordBuffer, carried, moved);
        n = moved;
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

}  // namespace fich
