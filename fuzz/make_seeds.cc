// Writes the seed corpus of every fuzz target, made by the program's own
// writers (headers of created files, records and maps as the commands
// store them, text packed by the editor's buffer), into FOLDER/<target>/.
// Usage: fich_fuzz_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "edit/line_buffer.h"
#include "fuzz/fuzz_support.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/text_index.h"
#include "testing/card_builder.h"
#include "testing/doubles_session.h"

namespace {

namespace fs = std::filesystem;
using fich::fuzz::AppendPiece;
using fich::fuzz::AppendWord;
using fich::testing::DoublesSession;

// The seeds of one target, written as seed-1, seed-2, ...
class Corpus {
 public:
  // Makes the target's folder with any missing parents and leaves files already there, so a second
  // run overwrites the seeds that have the same numbers.
  Corpus(const fs::path& folder, const char* target) : folder_(folder / target) {
    fs::create_directories(folder_);
  }
  void Add(const std::string& input) {
    // The count is raised before use, so names start at seed-1; binary mode keeps the \r and \n
    // bytes as they are on every platform.
    std::ofstream out(folder_ / ("seed-" + std::to_string(++count_)), std::ios::binary);
    out << input;
  }

 private:
  fs::path folder_;
  // Numbering restarts with each Corpus, so all seeds of a target must go through one object; a
  // second one would write over seed-1 onwards.
  int count_ = 0;
};

// SearchSeeds picks records by position, "pesto" against entry 0 and "bay&stock|pepper" against
// entry 1, so reordering them changes what those seeds exercise. The empty entry makes a record
// without text.
const std::vector<std::string> kCards = {
    "Basil\rSweet basil is the herb of pesto; pick the leaves before it flowers.\r",
    "Bay leaf\rDried BAY leaves go into stock, rice and stews; take them out before serving.\r",
    "Pepper\rBlack pepper is the dried fruit of a climbing vine; grind it fresh.\r",
    "",
    "Rosemary\rWoody herb for lamb and roast potatoes.\nKeeps well.\r",
    "Saffron\rThe stigmas of a crocus, the dearest spice by weight.\r",
};
const char kNotes[] =
    "Thyme grows on dry slopes.\r\nIts leaves flavour soups and stews.\r\n"
    "\r\nMint spreads fast; grow it in a pot.\r\nPeppermint and spearmint differ.\r\n";

// A card file pair made by the program: its two files' bytes.
struct Pair {
  std::string source;
  std::string index;
};

// Works in a fresh in-memory session, so no state passes from one pair to the next. With no
// `records` the pair is just what creating the file leaves.
Pair MakePair(int recordLength, int margin, const std::vector<std::string>& records) {
  DoublesSession f;
  fich::InitialiseState(f.session);
  fich::testing::MakeCardFile(f.session, 0, "LIST.fic", recordLength, margin);
  // Raised before each call, so the first text becomes record 1; an empty text still takes a
  // number.
  int32_t record = 0;
  for (const std::string& text : records)
    fich::testing::PutCardRecord(f.session, 0, ++record, text);
  return Pair{f.files.FileContents("LIST.fic"), f.files.FileContents("LIST.map")};
}

// A text file's index as indexing builds it.
std::string MakeTextIndex(const std::string& text, int kind, int blockEnd) {
  DoublesSession f;
  fich::Session& s = f.session;
  fich::InitialiseState(s);
  f.keys.Add(std::string(4, '\r'));
  f.files.PutFile("NOTES.TXT", text);
  // The slot is filled by hand, without an open command, and must be complete before
  // IndexSourceFile is called with the same slot number, 0. PutFile comes first so that Open finds
  // the file.
  fich::FileSlot& slot = s.storage.slots[0];
  std::snprintf(slot.fileName, sizeof slot.fileName, "NOTES.TXT");
  slot.sourceHandle = f.files.Open("NOTES.TXT");
  slot.status = fich::SlotStatus::kOpen;
  slot.fileType = fich::FileType::kTextFile;
  slot.textKind = static_cast<int16_t>(kind);
  slot.blockEnd = static_cast<int16_t>(blockEnd);
  slot.recordLength = fich::kTextBlockSize;
  slot.recordBase = 0;
  uint8_t image[fich::kHeaderImageSize];
  fich::IndexSourceFile(s, 0, image);
  return f.files.FileContents("NOTES.map");
}

void HeaderSeeds(const fs::path& folder) {
  Corpus corpus(folder, "header");
  const int shapes[][2] = {{32, 1}, {256, 76}, {4800, 40}};
  for (const auto& shape : shapes) {
    const Pair pair = MakePair(shape[0], shape[1], {});
    // The same pair goes out under the bytes 0, 1 and 2, so the three shapes give nine seeds.
    for (uint8_t which : {0, 1, 2}) {
      std::string input(1, static_cast<char>(which));
      AppendPiece(input, pair.source);
      AppendPiece(input, pair.index);
      corpus.Add(input);
    }
  }
  for (int kind = 1; kind <= 3; ++kind) {
    // Kind 1 gives 4 | 1 = 5, while kinds 2 and 3 both give 4 | 2 = 6; those two seeds differ only
    // in the index, built with block end 13 for kind 2 and 10 for kind 3.
    std::string input(1, static_cast<char>(4 | (kind == 1 ? 1 : 2)));
    AppendPiece(input, kNotes);
    AppendPiece(input, MakeTextIndex(kNotes, kind, kind == 3 ? 10 : 13));
    corpus.Add(input);
  }
}

void SearchSeeds(const fs::path& folder) {
  Corpus corpus(folder, "search");
  struct Seed {
    // 0x80 a text window, 0x40 its file's first record, 0x20 UTF-8, 0-15
    // the bit
    uint8_t flags;
    uint8_t blockEnd;
    const char* key;
    // Stored divided by 4 in a single byte, which the target multiplies back: 1000 is written as
    // 250. Multiples of 4 up to 1,020 come back exactly.
    int filler;  // letters in front of the text
    std::string text;
  };
  // For example, 0xA6 is 0x80 + 0x20 + 6: a window of a UTF-8 text file, not its first record,
  // with its trigrams marked under bit 6.
  const Seed seeds[] = {
      {3, 0, "pesto", 0, kCards[0]},
      {9, 0, "bay&stock|pepper", 0, kCards[1]},
      {15, 0, "ab&cdef", 0, "ab cdef"},
      {0, 0, "abc&", 0, "abc"},
      {1, 0, "dry slope", 1000, " dry slopes"},
      {0xC0, 13, "soups", 0, kNotes},
      {0x85, 10, "mint&pot", 200, kNotes},
      {0x8F, 0, "peppermint", 0, std::string(300, ' ') + kNotes},
      {0x04, 0, "m\x81ller", 0, "Hans M\x81ller, M\x9aNCHEN"},
      {0x23, 0, "MÜLLER&munchen", 0, "Hans Müller, München"},
      {0x2A, 0, "strasse|ελλαδα", 0, "Ελλάδα, Straße"},
      {0x21, 0, "東京&cafe", 254, "東京 cafe\u0301"},
      {0xE0, 10, "uber den", 0, "\xef\xbb\xbf\xc3\x9c" "ber den Fluss\n"},
      {0xA6, 10, "tokyo|東京", 0, std::string(254, 'z') + "東京 tokyo\n"},
  };
  for (const Seed& seed : seeds) {
    // The fields must follow the order in which the target reads them; the text comes last because
    // the target takes all that is left.
    std::string input;
    input += static_cast<char>(seed.flags);
    input += static_cast<char>(seed.blockEnd);
    AppendPiece(input, seed.key);
    input += static_cast<char>(seed.filler / 4);
    input += seed.text;
    corpus.Add(input);
  }
}

void KeySeeds(const fs::path& folder) {
  Corpus corpus(folder, "keys");
  // These must equal the script bytes of the keys target, which feeds every other byte to the
  // decoder as a character.
  const char kWide = '\xF8', kCode = '\xF9', kIdle = '\xFA', kClear = '\xFB', kBind = '\xFC';
  const std::string headless[] = {std::string("FOlist\r\0H\0P\x1b", 11), "\xC1\xFFzz"};
  // Idle moments fall after a lone Esc, after Esc [ and after Esc O, where a sequence has begun
  // but not ended; another script overlong with 40 digits is followed by a clear.
  const std::string decoded[] = {
      "\x1b[A\x1b[B\x1bOR\x1bOS",
      "\x1b[5;3~\x1b[6;5~\x1b[2~\x1b[11~\x1b[21~",
      std::string("\x1b[[A\x1b") + kIdle + "\x1b[" + kIdle + "x\x1bO" + kIdle,
      std::string("\x1b[1;5A\x1b[") + std::string(40, '1') + "~" + kClear + "abc",
      std::string(1, kWide) + "\x10\x00" + kCode + "\x03" + kCode + "\x52" + kBind + "\x07\x48" +
          kBind + "\x07",
      std::string("\x1b\x1b\x1b") + kIdle + "\x7f\b\0q",
  };
  for (size_t i = 0; i < sizeof decoded / sizeof decoded[0]; ++i) {
    std::string input;
    // The piece feeds the headless source and the rest is the decoder's script. With i % 2 the two
    // headless inputs take turns, three seeds each.
    AppendPiece(input, headless[i % 2]);
    input += decoded[i];
    corpus.Add(input);
  }
}

// `text` as the editor packs it at `margin` after taking it in.
std::string Packed(const std::string& text, int margin,
                   const fich::TextMeasure& measure = fich::TextMeasure{}) {
  auto buffer = std::make_unique<fich::LineBuffer>();
  std::string record = text;
  // Zeros fill the record up to the full length passed to UnpackRecord, so a short text is never
  // read past its end.
  record.resize(fich::kMaxRecordLength + 1, '\0');
  const int used =
      fich::UnpackRecord(record.data(), fich::kMaxRecordLength, margin, *buffer, measure);
  std::string packed(fich::kPackedTextSize, '\0');
  // PackRecord runs before resize does, as its result is the argument: it writes into the
  // full-size buffer, and the string is then cut to the packed length.
  packed.resize(fich::PackRecord(*buffer, used, margin, packed.data()));
  return packed;
}

void LineBufferSeeds(const fs::path& folder) {
  Corpus corpus(folder, "line_buffer");
  // The run of 90 letters exceeds the largest margin, 76, so it cannot fit on one line at any
  // margin.
  const std::string paragraph =
      "Sweet basil is the herb of pesto; pick the leaves before it flowers, "
      "and keep them in oil.\rA word longer than any margin: " +
      std::string(90, 'w') + "\r";
  // The same in UTF-8, with accents, a combining mark, wide characters and
  // an emoji.
  const std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f aus M\xc3\xbcnchen, cafe\xcc\x81 \xe6\x9d\xb1\xe4\xba\xac "
      "\xf0\x9f\x98\x80 " +
      paragraph;
  const fich::TextMeasure kUtf8{fich::TextEncoding::kUtf8};
  struct Seed {
    int recordLength;
    int margin;
    std::string ops;
    std::string text;
    bool utf8 = false;
  };
  const Seed seeds[] = {
      {4800, 76, "", Packed(paragraph, 76)},
      {4800, 20, "", Packed(utf8, 20, kUtf8), true},
      {1000, 9, std::string("\x03\x00\x04\x02\x05\x02\x01\x00\x02\x00\x00\x00", 12),
       Packed(utf8, 9, kUtf8), true},
      {256, 20, "", Packed(paragraph, 20)},
      // Steps of four bytes: kind (split, delete, reflow, copy, take out,
      // insert), line, column, extent.
      {100, 40, std::string("\x00\x01\x05\x00\x01\x02\x00\x00\x02\x00\x00\x00", 12),
       Packed(paragraph, 40)},
      {4800, 76, std::string("\x03\x00\x04\x02\x05\x02\x01\x00\x04\x00\x04\x02", 12),
       "\x05\x01\x1e" + Packed(paragraph, 30)},
      {32, 1, "", paragraph},
  };
  for (const Seed& seed : seeds) {
    std::string input;
    // Stored as the distance from the minimum, which the target adds back.
    AppendWord(input, seed.recordLength - fich::kMinRecordLength);
    // A margin byte of 128 or more reads the text as UTF-8.
    constexpr int kUtf8MarginByte = 2 * fich::kMaxWorkMargin;
    // The target computes 1 + byte % 76, so adding 152 sets the top bit without changing the
    // margin: 20 in UTF-8 is stored as 19 + 152 = 171, and 1 + 171 % 76 is 20 again.
    input += static_cast<char>(seed.margin - 1 + (seed.utf8 ? kUtf8MarginByte : 0));
    // The target takes this count modulo 8, so a seed can carry at most seven steps.
    input += static_cast<char>(seed.ops.size() / 4);
    input += seed.ops;
    input += seed.text;
    corpus.Add(input);
  }
}

void ImportSeeds(const fs::path& folder) {
  Corpus corpus(folder, "import");
  struct Seed {
    int kind;
    int blockEnd;
    int length;
    std::string text;
  };
  const Seed seeds[] = {
      {1, 13, 256, kNotes},
      {1, 10, 32, "one\ntwo\n\nthree lines, the last one long enough to be split\nx\n"},
      {3, 10, 100, "a WordPerfect paragraph\rwrapped\nand the next\n"},
      {2, 13, 64, "Word\xd3tar \xe5nds\r\ntail without an end"},
  };
  for (const Seed& seed : seeds) {
    std::string input;
    // Kinds count from 1 in the table but from 0 in the input.
    input += static_cast<char>(seed.kind - 1);
    input += static_cast<char>(seed.blockEnd);
    AppendWord(input, seed.length - fich::kMinRecordLength);
    input += seed.text;
    corpus.Add(input);
  }
}

void ProgramSeeds(const fs::path& folder) {
  Corpus corpus(folder, "program");
  std::vector<std::string> records;
  // Three copies of the six cards make 18 records, so each search word is found in several of
  // them.
  for (int i = 0; i < 3; ++i) records.insert(records.end(), kCards.begin(), kCards.end());
  const Pair pair = MakePair(200, 76, records);
  const std::string notesIndex = MakeTextIndex(kNotes, 1, 13);
  using namespace std::string_literals;
  struct Seed {
    uint8_t flags;  // 1: free keys; 2, 4, 8, 16: leave a file out
    std::string keys;
  };
  // The s suffix keeps the \0 that starts an extended key, which a plain literal would end at.
  // Scripts meant to write, such as the one adding a card, need flag 1: without it the target
  // replaces letters such as M, W and D.
  const Seed seeds[] = {
      {0, " FOlist\rSbasil\rFBQ\x1b\x1b"s},
      {0, " FOlist\rSpepper|saffron\r\rG2\r\rQ\x1b"s},
      {0, " FOlist\rS\0>FFF\0H\0P\x1b\x1b"s},
      {0, " FOnotes.txt\rSleaves\r\r\r\x1b\x1b"s},
      {0, " FOlist\rFOnotes.txt\rPSnotes.txt\rFI\0P\r"s},
      {1, " FDlist*.*\r\x1b WDS\r\x1b"s},
      {1,
       " FOlist\rMAnew card\r\x1b"
       "E\x1b"s},
      {1, " FOlist\rMC1\r3\r20\r\x1bMD2\r2\rY"s},
      {1, " FOnotes.txt\rFOlist\rSFCTS\r\x1b EY"s},
      {4, " FOlist\rYN\x1b"s},
  };
  for (const Seed& seed : seeds) {
    // All four pieces are written even when a flag leaves a file out, since the target reads each
    // one before it decides; flag 4 drops LIST.map but not its piece.
    std::string input(1, static_cast<char>(seed.flags));
    AppendPiece(input, pair.source);
    AppendPiece(input, pair.index);
    AppendPiece(input, kNotes);
    AppendPiece(input, notesIndex);
    input += seed.keys;
    corpus.Add(input);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Without exactly one argument nothing is written and the status is 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fich_fuzz_seeds FOLDER\n");
    return 2;
  }
  const fs::path folder = argv[1];
  HeaderSeeds(folder);
  SearchSeeds(folder);
  KeySeeds(folder);
  LineBufferSeeds(folder);
  ImportSeeds(folder);
  ProgramSeeds(folder);
  return 0;
}
