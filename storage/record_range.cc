#include "storage/record_range.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "edit/field_input.h"
#include "session.h"
#include "shell/menus.h"
#include "storage/record_access.h"
#include "storage/text_index.h"

namespace fich {
namespace {

// A range field holds seven characters; its number has at most six digits.
constexpr int kRangeLastPos = 6;
constexpr int64_t kLargestRangeNumber = 999999;
// What a range field and the " to " in front of the last one take on row 1.
constexpr int kRangeFieldWidth = kRangeLastPos + 1;
constexpr int kToWidth = 4;

// Reads `answer` as one range number: digits with blanks at most around
// them, leading zeros allowed, the value at most six digits long. False
// for anything else, an empty answer included.
bool ReadRangeNumber(const char* answer, int64_t* number) {
  int64_t value = 0;
  if (!ReadFieldNumber(answer, &value) || value > kLargestRangeNumber) return false;
  *number = value;
  return true;
}

// Reads one range field after `label` at (row, col), the rest of the row
// cleared first, until it holds a number of at least 1 or is ended with
// Esc. The ending code; the number in `number`.
int ReadRangeField(Session& s, int row, int col, const char* label, int64_t* number) {
  char descriptor[] = "S                     ";
  char answer[kRangeLastPos + 2] = {};
  for (;;) {
    SetCursor(s, row, col);
    ClearLine(s, 0, 0);
    PrintText(s, "%s", label);
    const int code = InputField(s, kRangeLastPos, descriptor, answer);
    if (code == kKeyEsc) return code;
    if (ReadRangeNumber(answer, number) && *number >= 1) return code;
  }
}

}  // namespace

int PromptRecordRange(Session& s, char which, int slot) {
  StorageState& st = s.storage;
  const int32_t count = RecordCount(s, slot);
  int row = 0;
  int col = 0;
  GetCursor(s, &row, &col);
  int64_t number = 0;
  if (which != 'S') {
    const int code = ReadRangeField(s, row, col, "", &number);
    if (code == kKeyEsc) return code;
    st.rangeAt = number > count ? count + 1 : static_cast<int32_t>(number);
    SetCursor(s, row, col);
    ClearLine(s, 0, kRangeFieldWidth);
    PrintText(s, "%ld", static_cast<long>(st.rangeAt));
    return code;
  }
  for (;;) {
    if (ReadRangeField(s, row, col, "", &number) == kKeyEsc) return kKeyEsc;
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
    ClearLine(s, 0, kRangeFieldWidth);
    PrintText(s, "%ld", static_cast<long>(st.rangeFrom));
    int toRow = 0;
    int toCol = 0;
    GetCursor(s, &toRow, &toCol);
    const int code = ReadRangeField(s, toRow, toCol, " to ", &number);
    if (code == kKeyEsc) continue;
    st.rangeTo = number > count ? count : static_cast<int32_t>(number);
    // The whole of " to " and the field goes, so no typed digit stays.
    SetCursor(s, toRow, toCol);
    ClearLine(s, 0, kToWidth + kRangeFieldWidth);
    PrintText(s, " to %ld", static_cast<long>(st.rangeTo));
    return code;
  }
}

namespace {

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

// Whether slots a and b hold one file: the same name (either case), or
// the same name after the drive (two drives may stand for one folder) with
// the same size and time of the last change, which one file always has.
bool HoldOneFile(Session& s, int a, int b) {
  if (a == b) return true;
  const FileSlot& fa = s.storage.slots[a];
  const FileSlot& fb = s.storage.slots[b];
  if (SameNameFolded(fa.fileName, fb.fileName)) return true;
  if (!SameNameFolded(NameAfterDrive(fa.fileName), NameAfterDrive(fb.fileName))) return false;
  FileServices& files = *s.dev.files;
  const int64_t time = files.ModifiedTime(fa.sourceHandle);
  const int64_t size = files.Seek(fa.sourceHandle, 0, SeekOrigin::kEnd);
  return time >= 0 && size >= 0 && time == files.ModifiedTime(fb.sourceHandle) &&
         size == files.Seek(fb.sourceHandle, 0, SeekOrigin::kEnd);
}

// Copies source record i to destination record a: read, progress line,
// write, map update, and the copy read back and compared with what was
// written. A record longer than the destination's record length is cut
// there. 1 on success; 0 after a message when a step failed.
int CopyOneRecord(Session& s, const Transfer& t, int32_t i, int32_t a) {
  StorageState& st = s.storage;
  FileSlot& from = st.slots[t.source];
  FileSlot& to = st.slots[t.destination];
  const int sourceLength = from.recordLength;
  const int length = to.recordLength;
  // A shorter source record is followed by zero bytes up to the length.
  ClearBuffer(sourceLength > length ? sourceLength : length, st.recordBuffer);
  from.currentRecord = i;
  if (ReadRecord(s, t.source) == 0) return 0;
  ClearRow(s, 2);
  PrintText(s, t.move ? "Moving " : "Copying ");
  PrintText(s, "record %ld  to record %ld ", static_cast<long>(i), static_cast<long>(a));
  // The map is marked up to the text's end, which is the record's end here.
  st.recordBuffer[length] = 0;
  char written[kMaxRecordLength];
  std::memcpy(written, st.recordBuffer, length);
  to.currentRecord = a;
  if (WriteRecord(s, t.destination) == 0 || UpdateRecordMap(s, t.destination, a) == 0) return 0;
  if (ReadRecord(s, t.destination) == 0) return 0;
  if (std::memcmp(written, st.recordBuffer, length) != 0) {
    ShowRowTwoMessage(s, "Record %ld did not read back as written!  ", static_cast<long>(a));
    return 0;
  }
  return 1;
}

// Whether source record i of a move lies in the target range, where the
// copy has put another record.
bool InTargetRange(const StorageState& st, const Transfer& t, int32_t i) {
  return t.withinFile && i >= st.rangeAt && i - st.rangeAt <= st.rangeTo - st.rangeFrom;
}

// Empties the source records of a move whose copies are on disk: those in
// the target range hold copies now, and those whose text was cut for the
// destination stay whole. 1 on success; 0 after a message when a read or
// write failed (the records from there on stay).
int EmptySources(Session& s, const Transfer& t) {
  StorageState& st = s.storage;
  FileSlot& from = st.slots[t.source];
  const int sourceLength = from.recordLength;
  const int length = st.slots[t.destination].recordLength;
  long kept = 0;
  for (int32_t i = st.rangeFrom; i <= st.rangeTo; ++i) {
    if (InTargetRange(st, t, i)) continue;
    from.currentRecord = i;
    if (sourceLength > length) {
      if (ReadRecord(s, t.source) == 0) {
        ShowRowTwoMessage(s, "Move stopped: records from %ld on not emptied!  ",
                          static_cast<long>(i));
        return 0;
      }
      if (strnlen(st.recordBuffer, sourceLength) > static_cast<size_t>(length)) {
        ++kept;
        continue;
      }
    }
    ClearBuffer(sourceLength + 1, st.recordBuffer);
    if (WriteRecord(s, t.source) == 0 || UpdateRecordMap(s, t.source, i) == 0) {
      ShowRowTwoMessage(s, "Move stopped: records from %ld on not emptied!  ",
                        static_cast<long>(i));
      return 0;
    }
    KeepDisplayCurrent(s);
  }
  if (CommitSlotWrites(s, t.source) == 0) return 0;
  if (kept > 0) ShowRowTwoMessage(s, "Records cut short and kept in source: %ld  ", kept);
  return 1;
}

// The copy loop over the range asked: each source record to its target,
// in the order that reads every source record before it is overwritten
// (descending when the target range lies ahead within one file); for a
// move, once every copy is on disk, the sources are emptied. A failure
// stops the transfer with a message, and a move then empties nothing.
void CopyRange(Session& s, const Transfer& t) {
  const StorageState& st = s.storage;
  ClearRow(s, 2);
  if (st.rangeFrom > st.rangeTo) return;
  const int32_t last = st.rangeTo - st.rangeFrom;
  const bool descending = t.withinFile && st.rangeAt > st.rangeFrom && st.rangeAt <= st.rangeTo;
  for (int32_t k = 0; k <= last; ++k) {
    const int32_t step = descending ? last - k : k;
    const int32_t i = st.rangeFrom + step;
    if (CopyOneRecord(s, t, i, st.rangeAt + step) == 0) {
      if (t.move) {
        ShowRowTwoMessage(s, "Move stopped at record %ld: no record was emptied!  ",
                          static_cast<long>(i));
      } else {
        ShowRowTwoMessage(s, "Copy stopped at record %ld!  ", static_cast<long>(i));
      }
      return;
    }
    KeepDisplayCurrent(s);
  }
  if (CommitSlotWrites(s, t.destination) == 0) {
    if (t.move) ShowRowTwoMessage(s, "Move stopped: no record was emptied!  ");
    return;
  }
  if (t.move) EmptySources(s, t);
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

// Imports the text file of `source` into the card file of `destination`:
// each piece up to and with the end-of-block character, and the last one
// at the end of the file, becomes a new record when it has at least two
// characters; a piece longer than the record length goes on in the next
// new records, cut every record length. A failed read or write stops the
// import with a message.
void ImportTextFile(Session& s, int source, int destination) {
  StorageState& st = s.storage;
  const FileSlot& from = st.slots[source];
  const int length = st.slots[destination].recordLength;
  int end = from.blockEnd;
  // The translation turns WordPerfect's line feeds into carriage returns.
  if (from.textKind == 3 && end == 10) end = 13;
  ClearBuffer(length + 1, st.recordBuffer);
  int n = 0;
  int64_t piece = 0;
  int64_t position = 0;
  for (;;) {
    const int byte = ReadSourceByte(s, position, source);
    position = -1;
    if (byte < 0) {
      if (st.storageError != kStorageOk) {
        ReportFileFailure(s, "Error reading file");
        break;
      }
      if (n > 0 && piece > 1 && AppendPiece(s, destination, n) == 0) break;
      return;
    }
    const uint8_t c = TranslateTextByte(s, from.textKind, static_cast<uint8_t>(byte));
    if (c != 1) {
      // A full record goes before the piece's next byte; a piece of two
      // characters or more it is already.
      if (n == length) {
        if (AppendPiece(s, destination, n) == 0) break;
        n = 0;
      }
      st.recordBuffer[n++] = static_cast<char>(c);
      ++piece;
    }
    if (c == end) {
      if (piece > 1 && AppendPiece(s, destination, n) == 0) break;
      ClearBuffer(length + 1, st.recordBuffer);
      n = 0;
      piece = 0;
    }
  }
  ShowRowTwoMessage(s, "Import stopped at record %ld!  ",
                    static_cast<long>(RecordCount(s, destination)) + 1);
}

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
      CopyRange(s, Transfer{source, destination, move, HoldOneFile(s, source, destination)});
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
