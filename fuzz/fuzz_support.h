// What the fuzz targets share: the entry point every target defines, the
// way an input is cut into pieces (and seeds are put together) and the
// check that stops a run when a property fails. Their session is the one
// over doubles (testing/doubles_session.h), and their card files are made
// by testing/card_builder.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One fuzz input: the target checks its properties on it and returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fich::fuzz {

// Reads an input front to back: single bytes, pieces with a two-byte
// little-endian length in front (cut to what is left), and the rest. Past
// the end every read gives zeros or empty pieces.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte();
  // A 16-bit little-endian number.
  int Word();
  std::string Piece();
  std::string Rest();
  bool AtEnd() const { return next_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};

// Appends `piece` to `input` as FuzzInput::Piece reads it back (at most
// 65,535 bytes of it).
void AppendPiece(std::string& input, const std::string& piece);
// Appends `value` as FuzzInput::Word reads it back.
void AppendWord(std::string& input, int value);

// Ends the run with `what` on standard error when `holds` is false: the
// fuzzer keeps the input that did it.
void Require(bool holds, const char* what);

}  // namespace fich::fuzz
