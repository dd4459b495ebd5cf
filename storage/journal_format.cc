/*
 * Turns a Journal into one self-checking block of bytes and back, without opening a file itself.
 * The encoder appends header, name and ranges in order, then a checksum over all of them. The
 * decoder tests size, magic and checksum before it reads a length, and still bounds each length by
 * the bytes that remain. Both sides rely on the same fixed field offsets and widths, so a change
 * to one needs the same change in the other.
 */
#include "storage/journal_format.h"

#include <array>
#include <cstring>

#include "storage/card_format.h"

namespace fich {
namespace {

constexpr char kMagic[8] = {'F', 'I', 'C', 'H', 'J', 'N', 'L', 26};

// The CRC-32 table of the reflected polynomial 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Shifting makes the order independent of the host's: 0x0102 in 8 bytes gives 02 01 and six zeros.
void PutLittle(std::string& out, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

uint64_t GetLittle(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | at[k];
  return value;
}

}  // namespace

void MakeJournalFileName(const char* sourceName, char* journalName) {
  int i = 0;
  for (; i < kSlotNameSize - 1 && sourceName[i] != 0 && sourceName[i] != '.'; ++i) {
    journalName[i] = sourceName[i];
  }
  // Five bytes take in the terminating zero, so at most kSlotNameSize + 4 bytes are written.
  std::memcpy(journalName + i, ".jnl", 5);
}

uint32_t JournalChecksum(const uint8_t* bytes, int64_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (int64_t i = 0; i < size; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string EncodeJournal(const Journal& journal) {
  std::string out(kMagic, sizeof kMagic);
  PutLittle(out, static_cast<uint64_t>(journal.sourceSize), 8);
  // The -1 for no index goes out as eight FF bytes and comes back as -1 through the casts.
  PutLittle(out, static_cast<uint64_t>(journal.indexSize), 8);
  PutLittle(out, static_cast<uint32_t>(journal.firstRecord), 4);
  PutLittle(out, static_cast<uint32_t>(journal.lastRecord), 4);
  PutLittle(out, journal.ranges.size(), 4);
  PutLittle(out, journal.sourceName.size(), 4);
  out += journal.sourceName;
  for (const JournalRange& r : journal.ranges) {
    // Four bytes for a one-byte value: the other three are the zero padding of the range's head.
    PutLittle(out, static_cast<uint8_t>(r.file), 4);
    PutLittle(out, r.bytes.size(), 4);
    PutLittle(out, static_cast<uint64_t>(r.offset), 8);
    out += r.bytes;
  }
  PutLittle(out,
            JournalChecksum(reinterpret_cast<const uint8_t*>(out.data()),
                            static_cast<int64_t>(out.size())),
            4);
  return out;
}

bool DecodeJournal(const uint8_t* bytes, int64_t size, Journal* journal) {
  // The size test comes first: it keeps memcmp inside the buffer and `body` at 40 or more.
  if (size < kJournalHeaderSize + kJournalChecksumSize ||
      std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    return false;
  }
  const int64_t body = size - kJournalChecksumSize;
  if (GetLittle(bytes + body, 4) != JournalChecksum(bytes, body)) return false;
  Journal j;
  j.sourceSize = static_cast<int64_t>(GetLittle(bytes + 8, 8));
  j.indexSize = static_cast<int64_t>(GetLittle(bytes + 16, 8));
  j.firstRecord = static_cast<int32_t>(GetLittle(bytes + 24, 4));
  j.lastRecord = static_cast<int32_t>(GetLittle(bytes + 28, 4));
  const uint64_t count = GetLittle(bytes + 32, 4);
  const int64_t nameLength = static_cast<int64_t>(GetLittle(bytes + 36, 4));
  if (j.sourceSize < 0 || j.indexSize < -1 || nameLength > body - kJournalHeaderSize) {
    return false;
  }
  j.sourceName.assign(reinterpret_cast<const char*>(bytes + kJournalHeaderSize),
                      static_cast<size_t>(nameLength));
  int64_t at = kJournalHeaderSize + nameLength;
  for (uint64_t n = 0; n < count; ++n) {
    // `at` never passes `body`, so the difference is the count of bytes left and cannot be
    // negative.
    if (body - at < kJournalRangeHeadSize) return false;
    JournalRange r;
    const uint8_t file = bytes[at];
    if (file > static_cast<uint8_t>(JournalFile::kIndex)) return false;
    r.file = static_cast<JournalFile>(file);
    const int64_t length = static_cast<int64_t>(GetLittle(bytes + at + 4, 4));
    r.offset = static_cast<int64_t>(GetLittle(bytes + at + 8, 8));
    at += kJournalRangeHeadSize;
    // An offset with its top bit set arrives negative.
    if (r.offset < 0 || length > body - at) return false;
    r.bytes.assign(reinterpret_cast<const char*>(bytes + at), static_cast<size_t>(length));
    at += length;
    j.ranges.push_back(std::move(r));
  }
  if (at != body) return false;
  *journal = std::move(j);
  return true;
}

}  // namespace fich
