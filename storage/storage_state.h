// The storage state: the file slot table and the file state every command
// shares.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console_state.h"
#include "console/devices.h"

namespace fich {

// Slots Primary, Secondary and Tertiary; the table holds two more entries
// that are never opened.
constexpr int kSlotCount = 3;
constexpr int kSlotTableSize = 5;
constexpr int kMaxRecordLength = 4800;
constexpr int kFileNameSize = 15;  // 14 characters and the NUL
// A slot's file name: one typed on the screen with its drive and extension,
// or one as long as the host's file names, which the shell may give.
constexpr int kSlotNameSize = 256;

// A slot's status. Every command treats only kOpen as open.
enum class SlotStatus : char {
  kNone = 0,      // after building a new file failed
  kOpen = 'O',    // its files are open
  kClosed = 'C',  // the start-up value, and after the user gave up
};

// What a slot holds: a card file's kind is byte 20 of its source header,
// and any other byte there is kept as it is.
enum class FileType : char {
  kNone = 0,
  kTextCard = 'T',  // a text card file
  kDataCard = 'D',  // a data card file
  kTextFile = 'F',  // a text file that is no card file
};

// Where the index header's version mark is while a command writes.
enum class IndexMark : char {
  kNone = 0,      // as built
  kMarked = 'M',  // taken off: versionBytes keeps what it was, put back
                  // when the command's writes are committed
  kTried = 'T',   // taking it off was tried and failed (or putting it back
                  // failed)
  kKept = 'K',    // a map update or a sync failed: it stays off until the
                  // index is built again
};

// Where the rollback journal of a slot's card file stands.
enum class JournalState : char {
  kNone = 0,      // no journal: no change under way
  kOpen = 'O',    // written and on disk; the change's writes follow
  kUnsure = 'U',  // a write was neither done nor undone, or a sync failed:
                  // the change is rolled back when it ends
  kLeft = 'L',    // left on disk by a rollback that failed: rolled back
                  // before the next change, or by the next Open
  kKept = 'K',    // a run's change stands and its journal is marked done
                  // in place, kept open for the command's next run; the
                  // command's commit removes it
};

// Whether the search of a slot uses its index.
enum class IndexUse : char {
  kUsed = 0,
  kNotUsed = 'N',  // the user declined to index, or the file opened without
                   // one: the search reads every record
};

struct FileSlot {
  char fileName[kSlotNameSize] = {};
  SlotStatus status = SlotStatus::kClosed;
  FileType fileType = FileType::kNone;
  int16_t textKind = 0;  // kTextFile only: 1 ASCII, 2 WordStar, 3 WordPerfect
  int16_t blockEnd = 0;  // kTextFile only: the end-of-block character
  IndexUse notIndexed = IndexUse::kUsed;
  // How its records' bytes spell their text.
  TextEncoding encoding = TextEncoding::kCodePage437;
  // kTextFile only: the bytes of a byte order mark at its start (0 or 3),
  // never shown, matched or exported.
  int16_t textStart = 0;
  // Its source or index file could be opened only for reading: its records
  // and their map are never written (a new index may still be built).
  bool readOnly = false;
  FileHandle sourceHandle = kNoHandle;
  FileHandle indexHandle = kNoHandle;
  int16_t recordLength = 0;
  int16_t recordBase = 0;
  int16_t mapBase = 0;
  int16_t rightMargin = 76;
  int16_t workMargin = 76;
  int32_t currentRecord = 0;
  int32_t mapSector = 1;
  int32_t mapSectorCount = 0;
  // The index header's version mark while a command writes.
  IndexMark indexMark = IndexMark::kNone;
  uint8_t versionBytes[3] = {};
  // The rollback journal of the change under way, and its file while
  // open (from its writing to its removal).
  JournalState journal = JournalState::kNone;
  FileHandle journalHandle = kNoHandle;
};

// The letter a slot is shown by: 'P', 'S', 'T', or a blank for others.
inline char SlotLetter(int slot) {
  return slot == 0 ? 'P' : slot == 1 ? 'S' : slot == 2 ? 'T' : ' ';
}

// The reason of the last card-file failure, kept in storageError.
enum StorageErrorCode : int {
  kStorageOk = 0,
  kIndexUnusable = 1,      // the index file cannot be opened or is empty
  kSourceUnusable = 2,     // the source file cannot be opened, is empty or
                           // cannot be created, or a map sector read failed
  kTransferFailed = 3,     // a header, record or sector read or write failed
  kNotVersionOne = 4,      // the index file is not version 1.0
  kHeaderWriteFailed = 5,  // a header could not be written
  kBadRecordLength = 6,    // a source header's record length is no number
                           // from 32 to 4800
  kUnreadableFile = 7,     // the file exists but cannot be opened
  kReadOnly = 8,           // a write refused: the slot is read only
};

// The bytes read ahead of ReadSourceByte's sequential reads of a text-file
// slot, whose source file the program never writes.
struct SourceReadAhead {
  static constexpr int64_t kSize = 64 * 1024;
  std::vector<uint8_t> bytes;  // kSize once first used, kept for the run
  int slot = -1;               // the slot they were read from; -1 for none
  FileHandle handle = kNoHandle;
  int64_t next = 0;   // the file position just past what was read
  int64_t count = 0;  // the bytes held
  int64_t taken = 0;  // of them, those already given
  // Bytes still to read one at a time after a failed or short block read,
  // so that a failure stops at its own byte.
  int64_t byteByByte = 0;
};

struct StorageState {
  FileSlot slots[kSlotTableSize];
  char recordBuffer[kMaxRecordLength + 1] = {};
  uint8_t mapSectorBuffer[512] = {};
  int storageError = kStorageOk;
  // Bytes of the file the last record read brought into recordBuffer.
  int recordBytesRead = 0;
  // The range the last record-range prompt read: the first and last
  // record of the source and the first target record.
  int32_t rangeFrom = 0;
  int32_t rangeTo = 0;
  int32_t rangeAt = 0;
  // The encoding a card file made on the screen gets: chosen once at
  // start-up from the locale and FICH_ENCODING (ChooseNewFileEncoding).
  TextEncoding newFileEncoding = TextEncoding::kCodePage437;
  char outputName[kFileNameSize] = {};
  char drivePrefix = 0;  // 'a'..'j', or 0 for none
  // What each control character of a text file becomes, per text kind
  // (rows 1-3); 1 means it is dropped.
  uint8_t controlTranslation[4][33] = {};
  // Advanced by every write of a record or a map sector, so that a copy of
  // map sectors read earlier (the search's run) knows when it is stale.
  uint64_t writeCount = 0;
  SourceReadAhead readAhead;
  // Changes run without a rollback journal: set only by the benchmark that
  // measures what the journal costs.
  bool journalOff = false;
};

}  // namespace fich
