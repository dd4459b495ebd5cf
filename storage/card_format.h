// The card file formats: the source and index headers, the index file name
// rule and the trigram map of a record.
#pragma once

#include <cstdint>

#include "storage/storage_state.h"

namespace fich {

struct Session;

constexpr int kSourceHeaderSize = 256;
// A source header starts with the magic; a file whose first kCardMagicSize
// bytes are the magic's is a card file, any other a text file.
inline constexpr char kSourceMagic[] = "Fich Source V1.0";
constexpr int kCardMagicSize = 10;
constexpr int kIndexHeaderSize = 512;
constexpr int kMapSectorSize = 512;
constexpr int kRecordsPerSector = 16;
// Trigram hashes run from 0 to 250: one map word each.
constexpr int kTrigramWords = 251;
constexpr int kMinRecordLength = 32;
// A text file's records are its 256-byte blocks, read two at a time.
constexpr int kTextBlockSize = 256;
constexpr int kTextReadSize = 512;
// A header image: the source header, then the index header's second half.
constexpr int kHeaderImageSize = 1024;
// The bytes of a card record whose trigrams are mapped: every byte a
// search matches, so that the map never rules out a record that matches.
constexpr int kMappedCardBytes = 1025;

// Where an index header holds its version digits ('1' and '0' for version
// 1.0) and, for a text file, its kind digit and end-of-block character.
constexpr int kIndexMajorAt = 13;
constexpr int kIndexMinorAt = 15;
constexpr int kIndexKindAt = 25;
// Where both headers of a UTF-8 card file, and the index header of a text
// file read as UTF-8, hold kEncodingMark; zero for code page 437.
constexpr int kEncodingAt = 24;
constexpr uint8_t kEncodingMark = static_cast<uint8_t>(TextEncoding::kUtf8);
// The bytes at the start of a text file that tell whether it is UTF-8.
constexpr int kEncodingSample = 4096;
// The bytes of a UTF-8 byte order mark.
constexpr int kByteOrderMarkSize = 3;
constexpr int kIndexEndAt = 26;
// Where an index header holds the name of the file it was built for (its
// name without drive or folder, NUL-terminated): in its second half, which
// indexes built before it was kept there hold as zero bytes.
constexpr int kIndexSourceNameAt = 256;
constexpr int kIndexSourceNameSize = kIndexHeaderSize - kIndexSourceNameAt;
// Room for an index file name: a slot's name, ".map" and the NUL.
constexpr int kIndexNameSize = kSlotNameSize + 4;

// Whether the index header `header` says version 1.0.
inline bool IsVersionOneIndex(const uint8_t* header) {
  return header[kIndexMajorAt] == '1' && header[kIndexMinorAt] == '0';
}

// The bit of record r (by r mod 16) in each map word.
inline constexpr uint16_t mapBitMask[kRecordsPerSector] = {
    0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000,
    0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080};

// `c` in lower case: 'A'-'Z' and their high-bit twins 0xC1-0xDA plus 32,
// as the map folds a code page 437 record's bytes.
uint8_t FoldLetter(uint8_t c);
// `c` in lower case as a code page 437 match folds it: 'A'-'Z' only, every
// other byte matched as it is.
uint8_t FoldAsciiLetter(uint8_t c);

// A byte of record text as the trigram hash sees it: 0 for a separator
// (32 or less), upper-case letters (also with the high bit) folded.
uint8_t MapTrigramByte(uint8_t c);

// The index file name of source file `sourceName` (at most kSlotNameSize - 1
// characters): its characters up to the first '.', then ".map", so that an
// 8.3 name and a longer one each keep their whole stem. `indexName` holds
// kIndexNameSize bytes.
void MakeIndexFileName(const char* sourceName, char* indexName);

// `name` after its drive letter and colon, if it has them ("b:CARDS.fic"
// gives "CARDS.fic").
const char* NameWithoutDrive(const char* name);

// Whether names a and b are the same but for the case of their ASCII
// letters.
bool SameNameFolded(const char* a, const char* b);

// The name of the file the index header `header` was built for, or "" for
// an index that keeps none (built before the name was kept, or damaged).
const char* StoredSourceName(const uint8_t* header);

// Whether the index header `header` found for the slot's file belongs to
// another file: it names a file other than this one (its name folded) of
// the same stem, which exists beside this one and is not this file reached
// under another name. A stored name of another stem (a pair renamed
// together) or of no file there (a file renamed) leaves the index this
// file's.
bool IsAnotherFilesIndex(Session& s, int slot, const uint8_t* header);

// Whether the index file of the slot's file, as it lies on disk, belongs to
// another file (IsAnotherFilesIndex); while the slot's source file is not
// open, any other file of the stored name is another. An index that cannot
// be read belongs to no other file.
bool IndexOnDiskIsAnotherFiles(Session& s, int slot);

// Shows "NAME.map is the index of another file!  " for the slot's index on
// row 2 and waits for Enter.
void ShowAnotherFilesIndex(Session& s, int slot);

// The headers WriteHeaders writes.
enum class HeadersToWrite : char {
  kSource = 'S',
  kIndex = 'M',
  kBoth = 'B',  // the source header first
};

// How a text file whose first bytes are `sample` (at most kEncodingSample;
// `whole` when the file holds no more) is read: UTF-8 when it starts with a
// byte order mark (*textStart 3), or when the sample is valid UTF-8 holding
// a character of more than one byte (a sequence that the sample's end cuts,
// where the file goes on, counting for it); else code page 437 (*textStart 0).
TextEncoding DetectTextEncoding(const uint8_t* sample, int64_t count, bool whole,
                                int16_t* textStart);

// The encoding an index header `header` records for the text file it
// indexes; code page 437 when it records none.
inline TextEncoding IndexedTextEncoding(const uint8_t* header) {
  return header[kEncodingAt] == kEncodingMark ? TextEncoding::kUtf8 : TextEncoding::kCodePage437;
}

// Writes the headers `which` names of `slot` using `image`
// (kHeaderImageSize bytes) as work area. 1 on success; 0 after the
// message, with storageError 5.
int WriteHeaders(Session& s, HeadersToWrite which, int slot, uint8_t* image);

// The headers ReadHeaders reads; any other value reads both.
enum class HeadersToRead : char {
  kSource = 'S',
  kIndex = 'I',  // all 512 bytes
  kBoth = 'B',   // the index header, then the source header
};

// Reads the headers `which` names of `slot` into the record buffer and
// sets the slot's fileType, recordBase, recordLength, margins and encoding
// and, for a text file, textKind, blockEnd and textStart. A card file's
// encoding is its source header's; a text file's is UTF-8 when its index
// header records so, else what its first bytes tell (DetectTextEncoding). 1 on success; 0 after the
// message, with storageError 3 (a read failed), 4 (not a version 1.0 index) or kBadRecordLength.
int ReadHeaders(Session& s, int slot, HeadersToRead which);

// Sets bit mapBitMask[j] in the words of `sector` (256 little-endian words)
// for every trigram of `text`, scanned as the slot's file kind requires.
void MarkRecordTrigrams(Session& s, int slot, int j, const uint8_t* text, uint8_t* sector);

// Clears bit mapBitMask[j] in all 256 words of `sector`.
void ClearRecordBits(int j, uint8_t* sector);

}  // namespace fich
