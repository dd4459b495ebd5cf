// The rollback journal of a card file: the bytes a change is about to
// overwrite in its source and index files, and the files' sizes before it,
// so that a change cut off (a power cut, the program killed, a disk that
// fails) can be undone whole. It lives beside the pair as NAME.jnl, named
// by the index's stem rule, and exists only while a change is under way
// (and, marked done, between the runs of one range command).
//
// Layout, little-endian:
//
//   offset  bytes  what
//   0       8      the magic "FICHJNL" and 26 (Ctrl-Z)
//   8       8      the source file's size before the change
//   16      8      the index file's size before the change; -1 for none
//   24      4      the first record the change writes
//   28      4      the last record the change writes
//   32      4      the count of ranges that follow
//   36      4      the length m of the source file's name
//   40      m      the source file's name without its drive, as the index
//                  header keeps it, so that a card file of the same stem
//                  never takes the journal as its own
//   40 + m         the ranges, each: 1 byte the file (0 source, 1 index),
//                  3 zero bytes, 4 bytes its length n, 8 bytes its offset,
//                  and its n old bytes
//   end - 4 4      the CRC-32 of every byte before it
//
// A journal whose checksum or lengths do not agree was cut off while it
// was written: the change it was to guard never began, and it is dropped.
// A journal marked done has its magic and its checksum zeroed in place:
// it reads as not whole, and is dropped too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fich {

// Which file of the pair a range lies in.
enum class JournalFile : uint8_t { kSource = 0, kIndex = 1 };

// Old bytes of one file of the pair, to be written back at `offset`.
struct JournalRange {
  JournalFile file = JournalFile::kSource;
  int64_t offset = 0;
  std::string bytes;
};

// What a journal holds. Rolling back writes every range back and then
// cuts each file to its old size (what the change appended goes).
struct Journal {
  std::string sourceName;
  int64_t sourceSize = 0;
  int64_t indexSize = -1;  // -1: the pair has no index file
  int32_t firstRecord = 0;
  int32_t lastRecord = 0;
  std::vector<JournalRange> ranges;
};

// The bytes before the name, and the bytes of a range's own head.
constexpr int kJournalHeaderSize = 40;
constexpr int kJournalRangeHeadSize = 16;
constexpr int kJournalChecksumSize = 4;

// The journal file name of source file `sourceName`: its characters up to
// the first '.', then ".jnl", as MakeIndexFileName names the index.
// `journalName` holds kIndexNameSize bytes.
void MakeJournalFileName(const char* sourceName, char* journalName);

// The CRC-32 (the polynomial of zip and PNG) of `size` bytes.
uint32_t JournalChecksum(const uint8_t* bytes, int64_t size);

// The bytes of `journal` as the layout above has them.
std::string EncodeJournal(const Journal& journal);

// Reads a journal's `size` bytes into *journal. False when they are not a
// whole journal: too short, another magic, a range past the end, bytes
// left over, or a checksum that does not agree.
bool DecodeJournal(const uint8_t* bytes, int64_t size, Journal* journal);

}  // namespace fich
