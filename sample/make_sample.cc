// Builds the sample card file SAMPLE.fic with its index SAMPLE.map in a
// folder, from the cards of a text file, through the program's own record
// access: what `make run` gives a new user to search at once.
//
// Usage: fich_sample CARDS.TXT FOLDER
// The text holds one card per block, blocks apart by a blank line; a card's
// first line is its title (a paragraph of its own), the lines after it one
// paragraph (wrapped where the text's lines end). Lines that start with '#' are left out.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/devices.h"
#include "platform/headless.h"
#include "platform/posix_file_services.h"
#include "platform/process_host.h"
#include "session.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"

namespace {

constexpr int kRecordLength = 256;
constexpr char kParagraphEnd = 13;
constexpr char kWrappedLineEnd = 10;

// No printer: the sample prints nothing.
class NoPrinters : public fich::PrinterPorts {
 public:
  uint8_t Init(int) override { return fich::kPrinterNotReady; }
  uint8_t Write(int, uint8_t) override { return fich::kPrinterNotReady; }
  void Flush() override {}
};

// The cards of `path` in record text form; false when it cannot be read or
// a card does not fit a record.
bool ReadCards(const char* path, std::vector<std::string>* cards) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "fich_sample: cannot read %s\n", path);
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  auto endCard = [&]() {
    if (lines.empty()) return;
    std::string text = lines[0] + kParagraphEnd;
    // A wrapped line keeps the blank between its last word and the next
    // line's first at its end, as the editor leaves it.
    for (size_t i = 1; i + 1 < lines.size(); ++i) text += lines[i] + ' ' + kWrappedLineEnd;
    if (lines.size() > 1) text += lines.back() + kParagraphEnd;
    cards->push_back(text);
    lines.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    if (line.empty()) {
      endCard();
    } else {
      lines.push_back(line);
    }
  }
  endCard();
  for (const std::string& card : *cards) {
    if (card.size() >= kRecordLength) {
      std::fprintf(stderr, "fich_sample: a card of %zu characters does not fit: %.40s\n",
                   card.size(), card.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: fich_sample CARDS.TXT FOLDER\n", stderr);
    return 2;
  }
  std::vector<std::string> cards;
  if (!ReadCards(argv[1], &cards)) return 1;
  if (chdir(argv[2]) != 0) {
    std::fprintf(stderr, "fich_sample: no folder %s\n", argv[2]);
    return 1;
  }

  fich::HeadlessDisplay display;
  fich::StreamKeys keys(-1);
  NoPrinters printers;
  fich::PosixFileServices files;
  fich::ProcessHost host(&display);
  fich::Session s(fich::Devices{&display, &keys, &printers, &files, &host});
  fich::InitialiseState(s);

  fich::FileSlot& f = s.storage.slots[0];
  std::strcpy(f.fileName, "SAMPLE.fic");
  f.recordLength = kRecordLength;
  f.fileType = fich::FileType::kTextCard;
  f.recordBase = fich::kSourceHeaderSize;
  f.status = fich::SlotStatus::kOpen;
  f.sourceHandle = files.Create(f.fileName);
  uint8_t image[fich::kHeaderImageSize];
  if (f.sourceHandle == fich::kNoHandle ||
      fich::OpenIndexFile(s, fich::IndexOpen::kBuild, 0) != 1 ||
      fich::WriteHeaders(s, fich::HeadersToWrite::kBoth, 0, image) != 1) {
    std::fprintf(stderr, "fich_sample: cannot create SAMPLE.fic and SAMPLE.map in %s\n", argv[2]);
    return 1;
  }
  for (size_t n = 0; n < cards.size(); ++n) {
    fich::ClearBuffer(kRecordLength, s.storage.recordBuffer);
    std::memcpy(s.storage.recordBuffer, cards[n].data(), cards[n].size());
    f.currentRecord = static_cast<int32_t>(n + 1);
    if (fich::WriteRecord(s, 0) != 1 || fich::UpdateRecordMap(s, 0, f.currentRecord) != 1) {
      std::fprintf(stderr, "fich_sample: cannot write record %zu\n", n + 1);
      return 1;
    }
  }
  const bool committed = fich::CommitSlotWrites(s, 0) == 1;
  fich::CloseSlotFiles(s, 0);
  if (!committed) {
    std::fputs("fich_sample: cannot put the sample on disk\n", stderr);
    return 1;
  }
  return 0;
}
