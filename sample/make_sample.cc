// Builds the sample card file SAMPLE.fic with its index SAMPLE.map in a
// folder, from the cards of a text file, through the program's own create
// and record access (in the session over test doubles, its files the
// folder's): what `make run` gives a new user to search at once.
//
// Usage: fich_sample CARDS.TXT FOLDER
// The text holds one card per block, blocks apart by a blank line; a card's
// first line is its title (a paragraph of its own), the lines after it one
// paragraph (wrapped where the text's lines end). Lines that start with '#' are left out.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix_file_services.h"
#include "session.h"
#include "shell/start_up.h"
#include "storage/record_access.h"
#include "testing/card_builder.h"
#include "testing/doubles.h"
#include "testing/doubles_session.h"

namespace {

constexpr int kRecordLength = 256;
constexpr char kParagraphEnd = 13;
constexpr char kWrappedLineEnd = 10;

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

// Builds SAMPLE.fic and SAMPLE.map of `cards` in the current folder; the
// program's exit status.
int BuildSample(fich::Session& s, const std::vector<std::string>& cards, const char* folder) {
  if (!fich::testing::MakeCardFile(s, 0, "SAMPLE.fic", kRecordLength)) {
    std::fprintf(stderr, "fich_sample: cannot create SAMPLE.fic and SAMPLE.map in %s\n", folder);
    return 1;
  }
  for (size_t n = 0; n < cards.size(); ++n) {
    if (!fich::testing::PutCardRecord(s, 0, static_cast<int32_t>(n + 1), cards[n])) {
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
  fich::PosixFileServices files;
  fich::testing::DoublesSession doubles(&files);
  fich::InitialiseState(doubles.session);
  // A message that waits for a key finds none: the session's host ends the
  // run there, with the status and message the program would end with.
  try {
    return BuildSample(doubles.session, cards, argv[2]);
  } catch (const fich::testing::ProgramEnded& ended) {
    std::fprintf(stderr, "%s\n", ended.message.c_str());
    return ended.status;
  }
}
