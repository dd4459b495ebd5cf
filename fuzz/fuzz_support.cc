/*
 * Cuts fuzz inputs into values, builds inputs in the same layout, stops a run on a failed property
 * and sets up card files for a session. The reads share one position that never passes the end of
 * the input, and AppendWord and AppendPiece mirror Word and Piece, so a change to one side's
 * layout needs the same change on the other.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/card_format.h"
#include "storage/record_access.h"

namespace fich::fuzz {

uint8_t FuzzInput::Byte() { return next_ < size_ ? data_[next_++] : 0; }

int FuzzInput::Word() {
  // The low byte is read in its own statement because C++ leaves the order of operands of | open.
  // Bytes 0x34, 0x12 give 0x1234.
  const int low = Byte();
  return low | (Byte() << 8);
}

std::string FuzzInput::Piece() {
  size_t length = static_cast<size_t>(Word());
  if (length > size_ - next_) length = size_ - next_;
  std::string piece(reinterpret_cast<const char*>(data_ + next_), length);
  next_ += length;
  return piece;
}

std::string FuzzInput::Rest() {
  std::string rest(reinterpret_cast<const char*>(data_ + next_), size_ - next_);
  next_ = size_;
  return rest;
}

void AppendWord(std::string& input, int value) {
  input += static_cast<char>(value & 0xFF);
  input += static_cast<char>((value >> 8) & 0xFF);
}

void AppendPiece(std::string& input, const std::string& piece) {
  // The largest length two bytes can carry: 65,536 would be written as 0, and the piece's bytes
  // would then be read as whatever follows it.
  constexpr size_t kLongest = 0xFFFF;
  const size_t length = piece.size() < kLongest ? piece.size() : kLongest;
  AppendWord(input, static_cast<int>(length));
  input.append(piece, 0, length);
}

void Require(bool holds, const char* what) {
  if (holds) return;
  // Aborts by itself rather than through assert, so the check also holds in builds with NDEBUG.
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

bool MakeCardFile(FuzzSession& f, int slot, const char* name, int recordLength, int margin) {
  Session& s = f.session;
  FileSlot& card = s.storage.slots[slot];
  std::snprintf(card.fileName, sizeof card.fileName, "%s.fic", name);
  card.sourceHandle = f.files.Create(card.fileName);
  if (card.sourceHandle == kNoHandle) return false;
  if (OpenIndexFile(s, IndexOpen::kBuild, slot) == 0) return false;
  card.status = SlotStatus::kOpen;
  card.fileType = FileType::kTextCard;
  card.recordLength = static_cast<int16_t>(recordLength);
  card.recordBase = kSourceHeaderSize;
  card.rightMargin = static_cast<int16_t>(margin);
  card.workMargin = card.rightMargin;
  uint8_t image[kHeaderImageSize];
  return WriteHeaders(s, HeadersToWrite::kBoth, slot, image) == 1;
}

bool AddCardRecord(FuzzSession& f, int slot, const std::string& text) {
  Session& s = f.session;
  const int length = s.storage.slots[slot].recordLength;
  // Cleared before the copy, so a text shorter than the record is not followed by bytes of an
  // earlier one; a longer text is cut at the record length.
  ClearBuffer(length + 1, s.storage.recordBuffer);
  std::memcpy(s.storage.recordBuffer, text.data(),
              text.size() < static_cast<size_t>(length) ? text.size() : length);
  return AppendRecord(s, slot) == 1;
}

}  // namespace fich::fuzz
