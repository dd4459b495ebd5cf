// Damaged card file pairs and text-file indexes, opened, searched and
// browsed through the whole program in memory: byte flips, cuts at the
// header and sector edges, bad record lengths, swapped files and oversized
// maps. The program reads its keys to the end (no hang), and since nothing
// is ever confirmed, every file keeps its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "session.h"
#include "shell/main_loop.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/text_index.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::ProgramEnded;
using testing::TestSession;

constexpr int kRecordLength = 120;

// The four files of a run: a card file pair and a text file with its index.
struct Files {
  std::string cards;
  std::string cardMap;
  std::string notes;
  std::string notesMap;
};

const char kNotes[] =
    "Thyme grows on dry slopes.\r\nIts leaves flavour soups and stews.\r\n"
    "\r\nMint spreads fast; grow it in a pot.\r\nPeppermint and spearmint differ.\r\n";

// The undamaged files, written by the program's own code: 40 cards (three
// map sectors) and the text file indexed with the carriage return.
Files MakeFiles() {
  TestSession t;
  InitialiseState(t.session);
  std::vector<std::string> records;
  for (int i = 1; i <= 40; ++i) {
    records.push_back(i % 7 == 0 ? std::string()
                                 : "Card " + std::to_string(i) +
                                       "\rBasil and pepper, lamb and rosemary.\r");
  }
  testing::OpenNewCardFile(t.session, 0, "LIST.fic", kRecordLength, records);
  t.files.PutFile("NOTES.TXT", kNotes);
  FileSlot& slot = t.session.storage.slots[1];
  std::snprintf(slot.fileName, sizeof slot.fileName, "NOTES.TXT");
  slot.sourceHandle = t.files.Open("NOTES.TXT");
  slot.status = SlotStatus::kOpen;
  slot.fileType = FileType::kTextFile;
  slot.textKind = 1;
  slot.blockEnd = 13;
  slot.recordLength = kTextBlockSize;
  slot.recordBase = 0;
  uint8_t image[kHeaderImageSize];
  EXPECT_EQ(IndexSourceFile(t.session, 1, image), 1);
  return Files{t.files.FileContents("LIST.fic"), t.files.FileContents("LIST.map"), kNotes,
               t.files.FileContents("NOTES.map")};
}

// Deterministic pseudo-random numbers for the flips.
class Random {
 public:
  explicit Random(uint32_t seed) : x_(seed) {}
  uint32_t Next() {
    x_ = x_ * 1103515245u + 12345u;
    return x_ >> 8;
  }

 private:
  uint32_t x_;
};

struct Damage {
  std::string name;
  std::function<void(Files&)> apply;
};

std::vector<Damage> Damages(const Files& good) {
  std::vector<Damage> damages;
  // Flips of one to eight bytes, in the headers and anywhere.
  Random random(20261222);
  for (int i = 0; i < 40; ++i) {
    const int flips = 1 + i % 8;
    const bool map = i % 2 == 1;
    const bool inHeader = i % 4 < 2;
    std::vector<std::pair<uint32_t, uint8_t>> at;
    for (int k = 0; k < flips; ++k) at.push_back({random.Next(), random.Next() | 1});
    damages.push_back({"flip " + std::to_string(i), [=](Files& f) {
                         std::string& bytes = map ? f.cardMap : f.cards;
                         const size_t span =
                             inHeader ? (map ? kIndexHeaderSize : kSourceHeaderSize) : bytes.size();
                         for (const auto& [where, mask] : at) bytes[where % span] ^= mask;
                       }});
  }
  for (int i = 0; i < 6; ++i) {
    const uint32_t where = random.Next();
    damages.push_back({"text index flip " + std::to_string(i),
                       [=](Files& f) { f.notesMap[where % f.notesMap.size()] ^= 0x5A; }});
  }
  // Cuts at the header, record and sector edges.
  const size_t sourceCuts[] = {1,
                               10,
                               255,
                               256,
                               257,
                               256 + kRecordLength - 1,
                               256 + kRecordLength + 1,
                               good.cards.size() - 1};
  for (size_t cut : sourceCuts) {
    damages.push_back(
        {"source cut at " + std::to_string(cut), [=](Files& f) { f.cards.resize(cut); }});
  }
  const size_t mapCuts[] = {
      0, 1, 255, 511, 512, 513, 1023, 1024, 1025, 1536, good.cardMap.size() - 1};
  for (size_t cut : mapCuts) {
    damages.push_back(
        {"map cut at " + std::to_string(cut), [=](Files& f) { f.cardMap.resize(cut); }});
    damages.push_back({"text index cut at " + std::to_string(cut), [=](Files& f) {
                         if (cut < f.notesMap.size()) f.notesMap.resize(cut);
                       }});
  }
  // Record lengths no card file has, and other header fields out of range.
  const char* lengths[] = {"    0", "   31",      " 4801", "99999", "  -5 ",
                           "abcde", "\0\0\0\0\0", " 25x6", "   32", " 4800"};
  for (const char* length : lengths) {
    damages.push_back({std::string("record length ") + length,
                       [=](Files& f) { f.cards.replace(30, 5, std::string(length, 5)); }});
  }
  for (int kind : {int{'D'}, int{'X'}, 0}) {
    damages.push_back(
        {"kind " + std::to_string(kind), [=](Files& f) { f.cards[20] = static_cast<char>(kind); }});
  }
  for (int margin : {0, 77, 255}) {
    damages.push_back({"margin " + std::to_string(margin),
                       [=](Files& f) { f.cards[52] = static_cast<char>(margin); }});
  }
  // Files swapped for each other.
  damages.push_back({"source and map swapped", [](Files& f) { std::swap(f.cards, f.cardMap); }});
  damages.push_back({"the text index as the card map", [](Files& f) { f.cardMap = f.notesMap; }});
  damages.push_back({"the card map as the text index", [](Files& f) { f.notesMap = f.cardMap; }});
  damages.push_back({"the card file as the text index", [](Files& f) { f.notesMap = f.cards; }});
  // Maps far larger than their files, full of set bits.
  damages.push_back({"map of 300 full sectors", [](Files& f) {
                       f.cardMap.resize(kIndexHeaderSize + 300 * kMapSectorSize, '\xFF');
                     }});
  damages.push_back({"text index of 300 full sectors", [](Files& f) {
                       f.notesMap.resize(kIndexHeaderSize + 300 * kMapSectorSize, '\xFF');
                     }});
  damages.push_back({"every map bit set", [](Files& f) {
                       for (size_t i = kIndexHeaderSize; i < f.cardMap.size(); ++i)
                         f.cardMap[i] = '\xFF';
                     }});
  return damages;
}

// What is done with the damaged files: no key says yes to anything, and
// every script ends while the program waits for a key.
using namespace std::string_literals;
const std::string kScripts[] = {
    // Open the card file, search it, browse the hits and go to a record.
    " FOlist\rSbasil&pepper\rFFBQ\x1bS\0>FFFFG39\rFQ\x1b\x1b"s,
    // Open both, show their counts, search both.
    " FOlist\rFOSnotes.txt\r\rFI\0P\0P\x1bSAsoups|lamb\r\rFFQ\rQ\x1b\x1b"s,
    // The text file alone, every block browsed.
    " FOnotes.txt\rS\0>FFFFFFFFQ\x1bSmint\rFQ\x1b\x1b"s,
};

// Whether a record was shown while `script` ran on `files`.
bool ShowsARecord(const Files& files, const std::string& script) {
  TestSession t;
  t.files.PutFile("LIST.fic", files.cards);
  t.files.PutFile("LIST.map", files.cardMap);
  t.files.PutFile("NOTES.TXT", files.notes);
  t.files.PutFile("NOTES.map", files.notesMap);
  t.keys.Add(script);
  t.keys.RecordScreens(true);
  t.RunUntilEnd([](Session& s) { RunFich(s); });
  for (size_t i = 0; i < t.keys.screens().size(); ++i) {
    for (int row = 2; row <= 20; ++row) {
      if (t.ScreenRow(i, row).find("Record # ") != std::string::npos) return true;
    }
  }
  return false;
}

// The scripts reach the records when nothing is damaged.
TEST(MalformedPairsTest, TheScriptsShowRecordsOfUndamagedFiles) {
  const Files good = MakeFiles();
  for (const std::string& script : kScripts) {
    SCOPED_TRACE(&script - kScripts);
    EXPECT_TRUE(ShowsARecord(good, script));
  }
}

TEST(MalformedPairsTest, DamagedFilesAreReadWithoutHarmAndKeepTheirBytes) {
  const Files good = MakeFiles();
  ASSERT_GT(good.cardMap.size(), 3u * kMapSectorSize);
  for (const Damage& damage : Damages(good)) {
    Files damaged = good;
    damage.apply(damaged);
    for (const std::string& script : kScripts) {
      SCOPED_TRACE(damage.name + " / script " + std::to_string(&script - kScripts));
      TestSession t;
      t.files.PutFile("LIST.fic", damaged.cards);
      t.files.PutFile("LIST.map", damaged.cardMap);
      t.files.PutFile("NOTES.TXT", damaged.notes);
      t.files.PutFile("NOTES.map", damaged.notesMap);
      t.keys.Add(script);
      ProgramEnded end = t.RunUntilEnd([](Session& s) { RunFich(s); });
      EXPECT_EQ(end.status, 2) << end.message;
      EXPECT_EQ(t.keys.remaining(), 0u);
      EXPECT_TRUE(t.files.FileContents("LIST.fic") == damaged.cards);
      EXPECT_TRUE(t.files.FileContents("LIST.map") == damaged.cardMap);
      EXPECT_TRUE(t.files.FileContents("NOTES.TXT") == damaged.notes);
      EXPECT_TRUE(t.files.FileContents("NOTES.map") == damaged.notesMap);
    }
  }
}

}  // namespace
}  // namespace fich
