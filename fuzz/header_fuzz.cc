// The header readers: any source and index header bytes, read as a card
// file's pair or as a text file's index. A header that is accepted leaves
// a record length, margins and a kind every later step can work with.
#include <string>

#include "fuzz/fuzz_support.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/doubles.h"
#include "testing/doubles_session.h"

using fich::FileSlot;
using fich::fuzz::FuzzInput;
using fich::fuzz::Require;
using fich::testing::DoublesSession;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const char which = "SIB"[(flags & 3) % 3];
  const bool textFile = (flags & 4) != 0;
  const std::string source = input.Piece();
  const std::string index = input.Piece();

  DoublesSession f;
  // Enough Enters for every message the reads can show.
  f.keys.Add(std::string(8, '\r'));
  f.files.PutFile("H.fic", source);
  f.files.PutFile("H.map", index);
  FileSlot& slot = f.session.storage.slots[0];
  slot.sourceHandle = f.files.Open("H.fic");
  slot.indexHandle = f.files.Open("H.map");
  slot.status = fich::SlotStatus::kOpen;
  // A text file being opened has its kind set before its index header is
  // read; a card file has none yet.
  slot.fileType = textFile ? fich::FileType::kTextFile : fich::FileType::kNone;
  int read = 0;
  try {
    read = fich::ReadHeaders(f.session, 0, static_cast<fich::HeadersToRead>(which));
  } catch (const fich::testing::ProgramEnded&) {
    Require(false, "a header read asked for more than one Enter per message");
  }
  if (read == 0) return 0;
  // The index header tells a text file's kind when the slot held one.
  if (which != 'S' && textFile) {
    Require(slot.textKind >= 1 && slot.textKind <= 3, "text kind 1 to 3");
    Require(slot.blockEnd >= 0 && slot.blockEnd <= 127, "end-of-block character 0 to 127");
  }
  if (which == 'I') return 0;
  if (slot.fileType == fich::FileType::kTextFile) {
    Require(slot.recordLength == fich::kTextBlockSize, "a text file's records are 256 bytes");
    Require(slot.recordBase == 0, "a text file has no header");
  } else {
    Require(
        slot.recordLength >= fich::kMinRecordLength && slot.recordLength <= fich::kMaxRecordLength,
        "record length 32 to 4800");
    Require(slot.recordBase == fich::kSourceHeaderSize, "a card file's records follow its header");
  }
  Require(slot.rightMargin >= 1 && slot.rightMargin <= 76, "right margin 1 to 76");
  Require(slot.workMargin == slot.rightMargin, "the work margin starts at the right margin");
  Require(fich::RecordCount(f.session, 0) >= 0, "a record count of 0 or more");
  return 0;
}
