#include "storage/card_format.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "console/unicode.h"
#include "session.h"
#include "storage/text_fold.h"

namespace fich {
namespace {

const char kIndexMagic[] = "Fich Index  V1.0";
constexpr int kMagicSize = 16;

// A header message on row 2 with the Enter wait.
void ShowHeaderMessage(Session& s, const char* text) {
  ShowOnRow(s, 2, text);
  WaitForEnter(s);
}

// Reads `count` header bytes from offset 0 of `h` into the record buffer;
// bytes past the end of the file read as zero. The bytes read; -1 when the
// read failed.
int64_t ReadHeaderBytes(Session& s, FileHandle h, int count) {
  uint8_t* b = reinterpret_cast<uint8_t*>(s.storage.recordBuffer);
  std::memset(b, 0, count);
  FileServices& files = *s.dev.files;
  if (files.Seek(h, 0, SeekOrigin::kStart) != 0) return -1;
  return files.Read(h, b, count);
}

bool WriteHeaderBytes(Session& s, FileHandle h, const uint8_t* image, int count) {
  FileServices& files = *s.dev.files;
  return files.Seek(h, 0, SeekOrigin::kStart) == 0 && files.Write(h, image, count) == count;
}

// The record length text of a header: "%5d" read from bytes 30-34; -1 when
// they hold no number.
int ParseRecordLength(const uint8_t* header) {
  char text[6];
  std::memcpy(text, header + 30, 5);
  text[5] = 0;
  int value;
  return std::sscanf(text, "%5d", &value) == 1 ? value : -1;
}

// MapTrigramByte for every byte, worked out once.
constexpr std::array<uint8_t, 256> kTrigramByte = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 33; c < 256; ++c) {
    const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC1 && c <= 0xDA);
    table[c] = static_cast<uint8_t>(upper ? c + 32 : c);
  }
  return table;
}();

// Whether names a and b have one stem (up to the first '.'), folded.
bool SameStemFolded(const char* a, const char* b) {
  const std::string stemA(a, std::strcspn(a, "."));
  const std::string stemB(b, std::strcspn(b, "."));
  return SameNameFolded(stemA.c_str(), stemB.c_str());
}

// Whether the open files a and b are one file reached under two names: the
// host's device and file numbers decide where it gives them; elsewhere the
// same size, time of the last change and first bytes, which one file
// always has (and two copies of one text, which one index serves alike).
// What cannot be learnt counts as one file, keeping the index.
bool LookLikeOneFile(FileServices& files, FileHandle a, FileHandle b) {
  FileIdentity ia;
  FileIdentity ib;
  if (files.Identify(a, &ia) && files.Identify(b, &ib) && ia.known && ib.known) {
    return ia.device == ib.device && ia.number == ib.number;
  }
  const int64_t timeA = files.ModifiedTime(a);
  const int64_t timeB = files.ModifiedTime(b);
  const int64_t sizeA = files.Seek(a, 0, SeekOrigin::kEnd);
  const int64_t sizeB = files.Seek(b, 0, SeekOrigin::kEnd);
  if (timeA < 0 || timeB < 0 || sizeA < 0 || sizeB < 0) return true;
  if (timeA != timeB || sizeA != sizeB) return false;
  // Times may be as coarse as the host's clock tick.
  uint8_t bytesA[kTextReadSize] = {};
  uint8_t bytesB[kTextReadSize] = {};
  if (files.Seek(a, 0, SeekOrigin::kStart) != 0 || files.Seek(b, 0, SeekOrigin::kStart) != 0 ||
      files.Read(a, bytesA, sizeof bytesA) < 0 || files.Read(b, bytesB, sizeof bytesB) < 0) {
    return true;
  }
  return std::memcmp(bytesA, bytesB, sizeof bytesA) == 0;
}

// Hands MarkRecordTrigrams' `markByte` every byte of the search folding of
// a UTF-8 record's text (0 for a separator, 32 or less): the bytes a card
// search matches, or a text file's window up to where the search's last
// piece in it ends. The folding is the match's own, and a piece the search
// folds alone folds to a part of the window's folding: it starts at a
// character's first byte, and every character decodes alike from there.
template <typename MarkByte>
void MarkFoldedTrigrams(const FileSlot& f, const uint8_t* text, MarkByte markByte) {
  size_t size = 0;
  if (f.fileType != FileType::kTextFile) {
    while (size < kMappedCardBytes && text[size] != 0) ++size;
  } else {
    while (size < kTextReadSize) {
      const uint8_t c = text[size++];
      if (c == f.blockEnd && size > kTextBlockSize + 1) break;
    }
  }
  static_assert(kTextReadSize <= kMappedCardBytes);
  char folded[kMostFoldGrowth * kMappedCardBytes + 1];
  const size_t length = FoldUtf8ForSearch(reinterpret_cast<const char*>(text), size, folded);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(folded[i]);
    markByte(c > ' ' ? c : 0);
  }
}

}  // namespace

TextEncoding DetectTextEncoding(const uint8_t* sample, int64_t count, bool whole,
                                int16_t* textStart) {
  static constexpr uint8_t kByteOrderMark[kByteOrderMarkSize] = {0xEF, 0xBB, 0xBF};
  *textStart = 0;
  if (count >= kByteOrderMarkSize && std::memcmp(sample, kByteOrderMark, kByteOrderMarkSize) == 0) {
    *textStart = kByteOrderMarkSize;
    return TextEncoding::kUtf8;
  }
  const std::string_view text(reinterpret_cast<const char*>(sample), static_cast<size_t>(count));
  bool multiByte = false;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Scalar at = DecodeUtf8(text.substr(i));
    // Only the sample's end may cut a sequence, and only where the file
    // goes on past it.
    if (at.status == Utf8Status::kCut && !whole) break;
    if (at.status != Utf8Status::kValid) return TextEncoding::kCodePage437;
    multiByte = true;
    i += at.length;
  }
  return multiByte ? TextEncoding::kUtf8 : TextEncoding::kCodePage437;
}

uint8_t FoldLetter(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC1 && c <= 0xDA)) return static_cast<uint8_t>(c + 32);
  return c;
}

uint8_t FoldAsciiLetter(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
}

uint8_t MapTrigramByte(uint8_t c) { return kTrigramByte[c]; }

void MakeIndexFileName(const char* sourceName, char* indexName) {
  int i = 0;
  for (; i < kSlotNameSize - 1 && sourceName[i] != 0 && sourceName[i] != '.'; ++i) {
    indexName[i] = sourceName[i];
  }
  std::memcpy(indexName + i, ".map", 5);
}

const char* NameWithoutDrive(const char* name) {
  return name[0] != 0 && name[1] == ':' ? name + 2 : name;
}

bool SameNameFolded(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (UpperCaseKey(static_cast<unsigned char>(*a)) !=
        UpperCaseKey(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

const char* StoredSourceName(const uint8_t* header) {
  const char* name = reinterpret_cast<const char*>(header + kIndexSourceNameAt);
  // Bytes without their NUL are no name this program wrote.
  return strnlen(name, kIndexSourceNameSize) < static_cast<size_t>(kIndexSourceNameSize) ? name
                                                                                         : "";
}

bool IsAnotherFilesIndex(Session& s, int slot, const uint8_t* header) {
  const FileSlot& f = s.storage.slots[slot];
  const char* stored = StoredSourceName(header);
  const char* own = NameWithoutDrive(f.fileName);
  if (stored[0] == 0 || SameNameFolded(stored, own) || !SameStemFolded(stored, own)) return false;
  // The stored file is looked for where this one is: on its drive.
  std::string beside(f.fileName, own - f.fileName);
  beside.append(stored);
  FileServices& files = *s.dev.files;
  const FileHandle h = files.OpenForReading(beside.c_str());
  if (h == kNoHandle) return false;
  const bool other = f.sourceHandle == kNoHandle || !LookLikeOneFile(files, h, f.sourceHandle);
  files.Close(h);
  return other;
}

bool IndexOnDiskIsAnotherFiles(Session& s, int slot) {
  char indexName[kIndexNameSize];
  MakeIndexFileName(s.storage.slots[slot].fileName, indexName);
  FileServices& files = *s.dev.files;
  const FileHandle h = files.OpenForReading(indexName);
  if (h == kNoHandle) return false;
  uint8_t header[kIndexHeaderSize] = {};
  const bool read = files.Read(h, header, kIndexHeaderSize) >= 0;
  files.Close(h);
  return read && IsAnotherFilesIndex(s, slot, header);
}

void ShowAnotherFilesIndex(Session& s, int slot) {
  char indexName[kIndexNameSize];
  MakeIndexFileName(s.storage.slots[slot].fileName, indexName);
  ClearRow(s, 2);
  PrintText(s, "%s is the index of another file!  ", indexName);
  WaitForEnter(s);
}

int WriteHeaders(Session& s, HeadersToWrite which, int slot, uint8_t* image) {
  const FileSlot& f = s.storage.slots[slot];
  std::memset(image, 0, kHeaderImageSize);
  std::memcpy(image + 80, f.fileName, strnlen(f.fileName, 15));
  // The index keeps the whole name of the file it is built for, so that
  // another file of its stem (NOTES.TXT beside NOTES.DOC) can tell it is
  // not theirs.
  const char* own = NameWithoutDrive(f.fileName);
  std::memcpy(image + kIndexSourceNameAt, own, strnlen(own, kIndexSourceNameSize - 1));
  char length[12];
  std::snprintf(length, sizeof length, "%5d", f.recordLength);
  std::memcpy(image + 30, length, 5);
  image[50] = 'M';
  image[51] = 0;
  image[52] = static_cast<uint8_t>(f.rightMargin);
  if (f.encoding == TextEncoding::kUtf8) image[kEncodingAt] = kEncodingMark;
  if (f.fileType == FileType::kTextFile) {
    image[25] = static_cast<uint8_t>('0' + f.textKind);
    image[26] = static_cast<uint8_t>(f.blockEnd);
  }
  if (which == HeadersToWrite::kSource || which == HeadersToWrite::kBoth) {
    std::memcpy(image, kSourceMagic, kMagicSize);
    std::memcpy(image + 20, "Text", 4);
    if (!WriteHeaderBytes(s, f.sourceHandle, image, kSourceHeaderSize)) {
      ShowHeaderMessage(s, "ERROR in storing source file header!  ");
      s.storage.storageError = kHeaderWriteFailed;
      return 0;
    }
  }
  if (which == HeadersToWrite::kIndex || which == HeadersToWrite::kBoth) {
    std::memcpy(image, kIndexMagic, kMagicSize);
    if (!WriteHeaderBytes(s, f.indexHandle, image, kIndexHeaderSize)) {
      ShowHeaderMessage(s, "ERROR in storing index file header!  ");
      s.storage.storageError = kHeaderWriteFailed;
      return 0;
    }
  }
  return 1;
}

int ReadHeaders(Session& s, int slot, HeadersToRead which) {
  FileSlot& f = s.storage.slots[slot];
  const uint8_t* b = reinterpret_cast<const uint8_t*>(s.storage.recordBuffer);
  s.storage.storageError = kStorageOk;
  // The index header read here records that the text file is UTF-8.
  bool indexedAsUtf8 = false;
  if (which != HeadersToRead::kSource) {
    // The whole index header, the name it keeps in its second half too.
    if (ReadHeaderBytes(s, f.indexHandle, kIndexHeaderSize) < 0) {
      ShowHeaderMessage(s, "Error reading index header.  ");
      s.storage.storageError = kTransferFailed;
      return 0;
    }
    if (f.fileType == FileType::kTextFile) {
      // A kind digit that is not 1-3 is read as plain ASCII, so that the
      // translation table is never indexed out of its rows.
      int kind = b[kIndexKindAt] - '0';
      f.textKind = static_cast<int16_t>(kind >= 1 && kind <= 3 ? kind : 1);
      f.blockEnd = static_cast<int16_t>(b[kIndexEndAt] & 0x7F);
      // An index without the mark (one built before it was kept) leaves
      // the text's own detection to decide.
      indexedAsUtf8 = IndexedTextEncoding(b) == TextEncoding::kUtf8;
      if (indexedAsUtf8) f.encoding = TextEncoding::kUtf8;
    }
    if (!IsVersionOneIndex(b)) {
      ShowHeaderMessage(s, "Not a version 1.0 Index file.  ");
      s.storage.storageError = kNotVersionOne;
      return 0;
    }
  }
  if (which != HeadersToRead::kIndex) {
    // Enough of a text file's start to tell its encoding, in the same read.
    const int64_t got = ReadHeaderBytes(s, f.sourceHandle, kEncodingSample);
    if (got < 0) {
      ShowHeaderMessage(s, "Error reading source header.  ");
      s.storage.storageError = kTransferFailed;
      return 0;
    }
    f.fileType = std::memcmp(b, kSourceMagic, kCardMagicSize) == 0 ? static_cast<FileType>(b[20])
                                                                   : FileType::kTextFile;
    if (f.fileType == FileType::kTextFile) {
      f.encoding = DetectTextEncoding(b, got, got < kEncodingSample, &f.textStart);
      if (indexedAsUtf8) f.encoding = TextEncoding::kUtf8;
    } else {
      f.encoding =
          b[kEncodingAt] == kEncodingMark ? TextEncoding::kUtf8 : TextEncoding::kCodePage437;
      f.textStart = 0;
    }
    // Where record 1 lies follows from the kind alone, so the two never
    // disagree, whatever the slot held before.
    f.recordBase = static_cast<int16_t>(f.fileType == FileType::kTextFile ? 0 : kSourceHeaderSize);
    int length = ParseRecordLength(b);
    if (f.fileType == FileType::kTextFile) {
      f.recordLength = kTextBlockSize;
    } else if (length < kMinRecordLength || length > kMaxRecordLength) {
      // No division or buffer may ever see such a length.
      ShowHeaderMessage(s, "Invalid record length in source header!  ");
      s.storage.storageError = kBadRecordLength;
      return 0;
    } else {
      f.recordLength = static_cast<int16_t>(length);
    }
    f.rightMargin = 76;
    if (b[50] == 'M' && b[52] >= 1 && b[52] <= 76) f.rightMargin = b[52];
    f.workMargin = f.rightMargin;
  }
  return 1;
}

void MarkRecordTrigrams(Session& s, int slot, int j, const uint8_t* text, uint8_t* sector) {
  const FileSlot& f = s.storage.slots[slot];
  const uint8_t low = static_cast<uint8_t>(mapBitMask[j] & 0xFF);
  const uint8_t high = static_cast<uint8_t>(mapBitMask[j] >> 8);
  // The two bytes before, already weighted 100 and 10 (0 for a separator).
  int p2 = 0;
  int p1 = 0;
  // Marks the trigram that ends in `m`, the byte as the hash sees it.
  auto markByte = [&](int m) {
    // Without a branch, which text would mispredict at every separator: a
    // trigram with a separator in it ORs in no bit.
    const int whole = -static_cast<int>((m != 0) & (p1 != 0) & (p2 != 0));
    const int word = (p2 + p1 + m) % kTrigramWords;
    sector[2 * word] |= static_cast<uint8_t>(low & whole);
    sector[2 * word + 1] |= static_cast<uint8_t>(high & whole);
    p2 = 10 * p1;
    p1 = 10 * m;
  };
  auto mark = [&](uint8_t c) { markByte(kTrigramByte[c]); };
  if (f.encoding == TextEncoding::kUtf8) {
    MarkFoldedTrigrams(f, text, markByte);
    return;
  }
  if (f.fileType != FileType::kTextFile) {
    for (int i = 0; i < kMappedCardBytes && text[i] != 0; ++i) mark(text[i]);
    return;
  }
  // The search matches text-file bytes with bit 7 stripped (WordStar marks
  // word ends so), and the map must agree with it.
  const int blockEnd = f.blockEnd;
  for (int i = 0; i < kTextReadSize; ++i) {
    const uint8_t c = text[i];
    mark(c & 0x7F);
    // An end-of-block character within the block's first 257 bytes is an
    // ordinary byte: the piece runs on into the next block. A later one
    // ends the last piece the search matches here, itself included.
    if (c == blockEnd && i > kTextBlockSize) break;
  }
}

void ClearRecordBits(int j, uint8_t* sector) {
  const uint16_t mask = mapBitMask[j];
  for (int word = 0; word < kMapSectorSize / 2; ++word) {
    sector[2 * word] &= static_cast<uint8_t>(~mask & 0xFF);
    sector[2 * word + 1] &= static_cast<uint8_t>(~mask >> 8);
  }
}

}  // namespace fich
