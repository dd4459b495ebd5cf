// The import of a text file into a card file: any bytes, kind, end-of-block
// character and record length. Every record holds what the pieces rule
// gives (each piece up to and with the end character, of two characters or
// more, split at the record length; the LF of a CR LF end left out), and
// the index equals one built afresh from the records.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/import_runs.h"
#include "storage/text_index.h"
#include "testing/card_builder.h"
#include "testing/doubles.h"
#include "testing/doubles_session.h"

using fich::fuzz::FuzzInput;
using fich::fuzz::Require;
using fich::testing::DoublesSession;

namespace {

// The records the import of `text` should make.
std::vector<std::string> ExpectedRecords(const fich::Session& s, const std::string& text, int kind,
                                         int blockEnd, int length) {
  std::vector<std::string> records;
  std::string piece;
  auto keep = [&] {
    if (piece.size() < 2) return;
    for (size_t at = 0; at < piece.size(); at += length)
      records.push_back(piece.substr(at, length));
  };
  // An LF right after a CR that ended a piece belongs to that end.
  bool afterCarriageReturn = false;
  for (char byte : text) {
    if (afterCarriageReturn && byte == '\n') {
      afterCarriageReturn = false;
      continue;
    }
    afterCarriageReturn = false;
    const uint8_t c = fich::TranslateTextByte(s, kind, static_cast<uint8_t>(byte));
    if (c != 1) piece += static_cast<char>(c);
    if (static_cast<uint8_t>(byte) == blockEnd) {
      keep();
      piece.clear();
      afterCarriageReturn = blockEnd == '\r';
    }
  }
  keep();
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const int kind = 1 + input.Byte() % 3;
  const int blockEnd = input.Byte() & 0x7F;
  const int length =
      fich::kMinRecordLength + input.Word() % (fich::kMaxRecordLength - fich::kMinRecordLength + 1);
  const std::string text = input.Rest();

  DoublesSession f;
  fich::Session& s = f.session;
  fich::InitialiseState(s);
  f.files.PutFile("T.TXT", text);
  fich::FileSlot& source = s.storage.slots[0];
  source.sourceHandle = f.files.Open("T.TXT");
  source.status = fich::SlotStatus::kOpen;
  source.fileType = fich::FileType::kTextFile;
  source.textKind = static_cast<int16_t>(kind);
  source.blockEnd = static_cast<int16_t>(blockEnd);
  source.recordLength = fich::kTextBlockSize;
  source.recordBase = 0;
  Require(fich::testing::MakeCardFile(s, 1, "C.fic", length), "the card file is made");
  int imported = 0;
  try {
    imported = fich::ImportTextFile(s, 0, 1);
  } catch (const fich::testing::ProgramEnded&) {
    Require(false, "the import waited for a key");
  }
  Require(imported == 1, "the import goes through");

  const std::vector<std::string> records = ExpectedRecords(s, text, kind, blockEnd, length);
  std::string cards = f.files.FileContents("C.fic");
  Require(cards.size() == fich::kSourceHeaderSize + records.size() * length,
          "one record for every piece part");
  std::string map(fich::kIndexHeaderSize, '\0');
  for (size_t i = 0; i < records.size(); ++i) {
    std::string slotBytes = records[i];
    slotBytes.resize(length, '\0');
    Require(cards.compare(fich::kSourceHeaderSize + i * length, length, slotBytes) == 0,
            "each record holds its piece");
    // The map sector of record i + 1, marked as a fresh build marks it.
    const size_t record = i + 1;
    const size_t offset = fich::kMapSectorSize * (record / fich::kRecordsPerSector + 1);
    if (map.size() < offset + fich::kMapSectorSize) map.resize(offset + fich::kMapSectorSize, '\0');
    slotBytes.push_back('\0');
    fich::MarkRecordTrigrams(s, 1, record % fich::kRecordsPerSector,
                             reinterpret_cast<const uint8_t*>(slotBytes.data()),
                             reinterpret_cast<uint8_t*>(map.data() + offset));
  }
  const std::string index = f.files.FileContents("C.map");
  Require(index.size() == map.size(), "the index has a sector for every record");
  Require(index.compare(fich::kIndexHeaderSize, std::string::npos, map, fich::kIndexHeaderSize,
                        std::string::npos) == 0,
          "the index equals a fresh build");
  return 0;
}
