// Record access: a slot's index file, its records and map sectors, and the
// map update that keeps a written record findable. Every record or sector
// transfer is one positioned read or write; only a text file's source is
// read ahead.
#pragma once

#include <cstdint>

#include "storage/storage_state.h"

namespace fich {

struct Session;

// How OpenIndexFile reaches the index file.
enum class IndexOpen : char {
  kOpen = 'O',   // the file there
  kBuild = 'B',  // created, or emptied when there
};

// Opens or creates (`mode`) the index file of `slot`. kOpen opens it for
// reading only, and marks the slot read only, when the host refuses to let
// it be written. 1 on success; 0 with storageError 1 after "Unable to open
// index file!  " or (kOpen) "Index file is empty!! ", or (kOpen) with
// storageError 3 after "Error reading index file: " and the reason when
// its size cannot be learnt.
int OpenIndexFile(Session& s, IndexOpen mode, int slot);

// Opens the existing file `name` for reading only, making sure a byte of it
// can be read (a folder cannot). kNoHandle on failure, with the file
// services' LastError telling why.
FileHandle OpenForReadingOnly(Session& s, const char* name);

// Closes the slot's index file and then its source file, whichever is
// open, forgets their handles and clears the read-only mark.
void CloseSlotFiles(Session& s, int slot);

// Refuses a write of the records or map of `f` when they are never to be
// written (a read-only slot, or a text file): "File is read only!  " on
// row 2 with the Enter wait, and storageError kReadOnly. True when refused.
bool RefusedAsReadOnly(Session& s, const FileSlot& f);

// The records of `slot`: (size - 256) / recordLength for a card file, and
// every 256-byte block, the last partial one included, for a text file.
// 0 with storageError 3 when the size cannot be learnt.
int32_t RecordCount(Session& s, int slot);

// Offset of record `record` in the slot's source file.
int64_t RecordPosition(const FileSlot& f, int32_t record);

// Reads record currentRecord of `slot` into the record buffer (512 bytes
// for a text file); bytes past the end of the file read as zero and the
// record is followed by a zero byte; recordBytesRead tells how many bytes
// came from the file. 1 on success; 0 after a message, with storageError 3.
int ReadRecord(Session& s, int slot);

// Writes recordLength bytes of the record buffer as record currentRecord;
// record RecordCount + 1 appends. 1 on success; 0 after a message, with
// storageError 3 (a short write is a failure), or kReadOnly after "File is
// read only!  " when the slot is read only or holds a text file (nothing
// is written then). The index header is marked first (MarkIndexUnwritten).
// A record written in place in part gets `old` (its recordLength bytes as
// they were, or nullptr when not known) written back.
int WriteRecord(Session& s, int slot, const char* old = nullptr);

// Writes the record buffer as a new record, RecordCount + 1, which becomes
// the slot's currentRecord, and brings its map bits up to date
// (WriteRecord, then UpdateRecordMap). 1 on success; 0 after a message:
// a refused or failed write (as WriteRecord reports it, the map then left
// alone, and a record written in part cut off again), a failed map update,
// or a record count that could not be learnt ("Error writing record: ",
// nothing written).
int AppendRecord(Session& s, int slot);

// The byte at `position` of the slot's source file (a negative position
// reads on from the file position), or -1 at the end of the file or on a
// failure (storageError 3). A text file's sequential bytes come from a
// block read ahead after the last positioned call; a block that cannot be
// read whole is read byte by byte, so a failure comes at the same byte.
int ReadSourceByte(Session& s, int64_t position, int slot);

// The bytes of the slot's source that follow the one ReadSourceByte last
// gave and were read ahead with it, in `*bytes`; they count as given, so
// the next sequential ReadSourceByte gives the byte after them. 0 when no
// byte is read ahead.
int64_t TakeReadAhead(Session& s, int slot, const uint8_t** bytes);

// Makes record `record`'s bits in its map sector match the text now in the
// record buffer, appending the sector when it does not exist yet. Callers
// call it right after a successful WriteRecord of the same record, with no
// key read or KeepDisplayCurrent in between: a termination signal only sets
// a flag that those two act on, so it never comes between a record and its
// map sector. Clears rows 22-24 and leaves the cursor at (22, 0). 1 on
// success; 0 after a message when a transfer failed (a sector that could
// not be read is never written back), or refused as WriteRecord refuses,
// with nothing written.
int UpdateRecordMap(Session& s, int slot, int32_t record);

// UpdateRecordMap without the read-only refusal, for building an index
// anew from the records as they stand: only the index file is written, so
// a read-only slot or a text file may be indexed.
int BuildRecordMap(Session& s, int slot, int32_t record);

// Reads map sector mapSector of `slot` into the map sector buffer (bytes
// past the end read as zero). 1 on success; 0 after a message, with
// storageError 2.
int ReadMapSector(Session& s, int slot);

// "Records in file P[NAME]:  n" at (row, col) on a highlighted row; "?"
// for n, and storageError 3, when the count cannot be learnt.
void ShowRecordCount(Session& s, int row, int col, int slot);

// Zeroes `count` bytes of `buffer`.
void ClearBuffer(int count, char* buffer);

// Puts the slot's writes on disk: the source file, then the index file;
// then an index header marked by MarkIndexUnwritten gets its version back
// and goes on disk too, unless a map update failed meanwhile. 1 on
// success; 0 after a message (the mark then stays on). A failed sync is
// never made good by a later one: the mark then stays on until the index
// is built again (KeepIndexMark). Last, a journal that a command's runs
// kept (EndJournalRun) is removed (0 when that fails, after its message).
int CommitSlotWrites(Session& s, int slot);

// Before a command's first record or map write to the slot's card file:
// takes the version off its index header and puts that on disk, so that
// an index the command leaves unfinished (a failure, the program killed)
// is refused by the next Open, which offers to build it again. Nothing is
// done once marked, or for a slot without an index. True on success; false
// with storageError 3 and nothing reported.
bool MarkIndexUnwritten(Session& s, int slot);

// Keeps the slot's index header mark on until the index is built again:
// a map update failed, a failed write could not be undone, or a sync
// failed.
void KeepIndexMark(Session& s, int slot);

// Reports a failed file transfer on row 2: "`what`: reason  ", the Enter
// wait, and row 2 cleared again.
void ReportFileFailure(Session& s, const char* what);

}  // namespace fich
