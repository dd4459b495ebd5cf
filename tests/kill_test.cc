// The fich program killed with SIGKILL while it builds an index, copies,
// moves, imports or deletes, at a random moment, while it puts its writes
// on disk, or (for a move ahead over its own range) inside a long write,
// which Linux then ends at a page boundary. A journal the kill left is
// rolled back by the next Open first. After each kill every record is the old one or the new
// one, a moved record is in its source or its target, and the index either
// is what a fresh build makes or is refused by the next Open, whose
// rebuild then gives the unkilled build's bytes.
//
// ctest kills each command twice; FICH_KILLS=N kills N times in all (seed
// FICH_KILL_SEED), over ten times the records, and prints the kills per
// command and what they found.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::DumpRow;

constexpr int kLength = 64;
constexpr int kSourceHeader = 256;
// The records and text lines the commands work through: enough for a run
// to last a while under the sanitizers, and ten times as many for the long
// runs of the Release build.
constexpr int kRecords = 6000;
constexpr int kLongRunScale = 10;
const std::string kExit = "EY";

using Files = std::map<std::string, std::string>;

// A command the test kills: its files and its keys, or the arguments of
// a subcommand.
struct Command {
  const char* name;
  std::vector<std::string> files;        // the files it works on
  std::string keys;                      // after the banner, up to Exit
  std::vector<std::string> absent = {};  // of those, the ones it starts without
  std::vector<std::string> args = {};    // a subcommand's, which reads no keys
  bool inLongWrites = false;             // killed inside long writes too
};

// What the program reads on its standard input for `c`.
std::string KeysOf(const Command& c) { return c.args.empty() ? " " + c.keys + kExit : ""; }

// The slots of a card file's bytes: [0] the header, [n] record n.
std::vector<std::string> SlotsOf(const std::string& bytes) {
  std::vector<std::string> slots{bytes.substr(0, kSourceHeader)};
  for (size_t at = kSourceHeader; at + kLength <= bytes.size(); at += kLength) {
    slots.push_back(bytes.substr(at, kLength));
  }
  return slots;
}

class KillTest : public fich::testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::vector<std::string> cards;
    const int records = std::getenv("FICH_KILLS") != nullptr ? kRecords * kLongRunScale : kRecords;
    for (int n = 1; n <= records; ++n) {
      cards.push_back("card " + std::to_string(n) + " of the pile, word" + std::to_string(n % 97) +
                      "\r");
    }
    WriteFile("CARDS.fic", CardFileBytes("CARDS.fic", kLength, cards));
    WriteFile("S.fic", CardFileBytes("S.fic", kLength, {"second one\r", "second two\r"}));
    std::string text;
    std::string lines;
    for (int n = 1; n <= records; ++n) {
      text += "note line " + std::to_string(n) + " to import\r\n";
      // Every third record number left out: a gap for import --json to keep.
      if (n % 3 != 0) {
        lines += "{\"record\":" + std::to_string(n) + ",\"text\":\"line " + std::to_string(n) +
                 " to import\\r\"}\n";
      }
    }
    WriteFile("NOTES.TXT", text);
    WriteFile("LINES.jsonl", lines);
    // Their indexes, built by the program.
    ASSERT_EQ(Run(" FOCARDS\r\rY" + kExit).status, 0);
    ASSERT_EQ(Run(" FOS\r\rY" + kExit).status, 0);
    ASSERT_EQ(Run(" FONOTES.TXT\r\rY1\r" + kExit).status, 0);
    for (const char* name :
         {"CARDS.fic", "CARDS.map", "S.fic", "S.map", "NOTES.TXT", "NOTES.map", "LINES.jsonl"}) {
      start_[name] = ReadFile(name);
    }
  }

  void Restore(const Command& c) {
    for (const std::string& name : c.files) {
      // No journal of an earlier kill stays to be rolled back.
      if (name.find(".fic") != std::string::npos) {
        std::remove((dir_ + "/" + name.substr(0, name.find('.')) + ".jnl").c_str());
      }
      if (std::find(c.absent.begin(), c.absent.end(), name) != c.absent.end()) {
        std::remove((dir_ + "/" + name).c_str());
      } else {
        WriteFile(name, start_.at(name));
      }
    }
  }

  // What the command leaves when it runs to its end: its files, how long
  // it took, and how many flushes, long writes and journal flushes it made.
  Files CleanRun(const Command& c, std::chrono::microseconds* took, int* flushes, int* longWrites,
                 int* journalFlushes) {
    Restore(c);
    const std::string log = dir_ + "/flushes.log";
    const std::string writeLog = dir_ + "/writes.log";
    const std::string journalLog = dir_ + "/journals.log";
    std::remove(log.c_str());
    std::remove(writeLog.c_str());
    std::remove(journalLog.c_str());
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(
        Run(KeysOf(c),
            {"LD_PRELOAD=" FICH_SYNC_KILL, "FICH_SYNC_LOG=" + log, "FICH_WRITE_LOG=" + writeLog,
             "FICH_JOURNAL_LOG=" + journalLog, "ASAN_OPTIONS=verify_asan_link_order=0"},
            c.args)
            .status,
        0)
        << c.name;
    *took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  begun);
    *flushes = static_cast<int>(ReadFile("flushes.log").size());
    *longWrites = static_cast<int>(ReadFile("writes.log").size());
    *journalFlushes = static_cast<int>(ReadFile("journals.log").size());
    std::remove(log.c_str());
    std::remove(writeLog.c_str());
    std::remove(journalLog.c_str());
    Files left;
    for (const std::string& name : c.files) left[name] = ReadFile(name);
    return left;
  }

  // Runs the command and kills it, `at` after its start, (`sync` > 0) in
  // its `sync`th flush to disk, (`longWrite` > 0) in its `longWrite`th
  // long write or (`journal` > 0) in the `later`th flush after its
  // `journal`th journal flush; false when it ended before the kill.
  bool RunAndKill(const Command& c, std::chrono::microseconds at, int sync, int longWrite,
                  int journal, int later) {
    Restore(c);
    std::vector<std::string> env;
    if (sync > 0 || longWrite > 0 || journal > 0) {
      env = {"LD_PRELOAD=" FICH_SYNC_KILL, "ASAN_OPTIONS=verify_asan_link_order=0"};
      if (sync > 0) env.push_back("FICH_KILL_AT_SYNC=" + std::to_string(sync));
      if (longWrite > 0) env.push_back("FICH_KILL_AT_LONG_WRITE=" + std::to_string(longWrite));
      if (journal > 0) {
        env.push_back("FICH_KILL_AFTER_JOURNAL_SYNC=" + std::to_string(journal));
        env.push_back("FICH_KILL_FLUSHES_LATER=" + std::to_string(later));
      }
    }
    int input;
    const pid_t pid = Start(c.args, env, &input);
    const std::string keys = KeysOf(c);
    EXPECT_EQ(write(input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(input);
    if (sync == 0 && longWrite == 0 && journal == 0) {
      usleep(static_cast<useconds_t>(at.count()));
      kill(pid, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // The index of the card or text file `name` as a fresh build makes it of
  // its source as it stands; `answers` are a text file's build answers.
  std::string FreshIndex(const std::string& name, const std::string& index,
                         const std::string& answers) {
    const std::string left = ReadFile(index);
    std::remove((dir_ + "/" + index).c_str());
    EXPECT_EQ(Run(" FO" + name + "\r\rY" + answers + kExit).status, 0);
    const std::string fresh = ReadFile(index);
    WriteFile(index, left);
    return fresh;
  }

  // Whether the next Open of `name` refuses its index and offers to build
  // it again.
  bool OpenRefusesIndex(const std::string& name) {
    const fich::testing::Outcome o = Run(" FO" + name + "\r\r");
    return DumpRow(o.screen, 2).rfind("Index file? (Y/N)", 0) == 0;
  }

  // Judges what a kill left against the files before and after a clean run.
  void Judge(const Command& c, const Files& clean, const std::string& row,
             std::vector<std::string>& findings) {
    auto find = [&](const std::string& what) { findings.push_back(row + ": " + what); };
    // A change the kill cut off is judged as the next Open leaves it,
    // rolled back from its journal: the Open is ended at its first wait.
    int journals = 0;
    for (const std::string& name : c.files) {
      if (name.find(".fic") == std::string::npos) continue;
      const std::string journal = name.substr(0, name.find('.')) + ".jnl";
      if (access((dir_ + "/" + journal).c_str(), F_OK) != 0) continue;
      ++journals;
      Run(" FO" + name + "\r");
      if (access((dir_ + "/" + journal).c_str(), F_OK) == 0) find(journal + " was not rolled back");
    }
    rolledBack_ += journals;
    Files now;
    for (const std::string& name : c.files) now[name] = ReadFile(name);
    // The records of each card file as the kill left them, and where the
    // clean run put each record text.
    std::map<std::string, std::vector<std::string>> slots;
    std::map<std::string, std::vector<std::pair<std::string, size_t>>> placed;
    for (const std::string& name : c.files) {
      if (name.find(".fic") == std::string::npos) continue;
      slots[name] = SlotsOf(now.at(name));
      const std::vector<std::string> done = SlotsOf(clean.at(name));
      for (size_t m = 1; m < done.size(); ++m) placed[done[m]].emplace_back(name, m);
    }
    for (const std::string& name : c.files) {
      if (name.find(".fic") == std::string::npos) continue;
      const std::vector<std::string> was = SlotsOf(start_.at(name));
      const std::vector<std::string> done = SlotsOf(clean.at(name));
      const std::vector<std::string>& left = slots.at(name);
      for (size_t n = 0; n < left.size(); ++n) {
        const bool old = n < was.size() && left[n] == was[n];
        const bool fresh = n < done.size() && left[n] == done[n];
        if (!old && !fresh) find(name + " record " + std::to_string(n) + " is neither old nor new");
      }
      // A record the clean run keeps is where it was or where it went.
      for (size_t n = 1; n < was.size(); ++n) {
        if (n < left.size() && left[n] == was[n]) continue;
        auto went = placed.find(was[n]);
        if (went == placed.end()) continue;
        bool found = false;
        for (const auto& [other, m] : went->second) {
          const std::vector<std::string>& l = slots.at(other);
          found = found || (m < l.size() && l[m] == was[n]);
        }
        if (!found) find(name + " record " + std::to_string(n) + " is lost");
      }
    }
    for (const std::string& name : c.files) {
      const std::string index = name.substr(0, name.find('.')) + ".map";
      if (index == name || now.count(index) == 0 || now.at(index).empty()) continue;
      const std::string answers = name.find(".fic") == std::string::npos ? "1\r" : "";
      const std::string fresh = FreshIndex(name, index, answers);
      if (now.at(index) == fresh) continue;
      if (!OpenRefusesIndex(name.substr(0, name.find(".fic")))) {
        // Told apart: bits a record's text needs that are missing (a search
        // would pass it by), or only bits of texts no longer there.
        const std::string& left = now.at(index);
        bool missing = false;
        for (size_t i = 0; i < fresh.size() && !missing; ++i) {
          const uint8_t has = i < left.size() ? left[i] : 0;
          missing = (static_cast<uint8_t>(fresh[i]) & ~has) != 0;
        }
        find(index + " differs from a fresh build and is taken (" +
             (missing ? "bits missing" : "stale bits only") + ")");
        continue;
      }
      // The rebuild the Open offers gives a whole build's bytes.
      EXPECT_EQ(Run(" FO" + name + "\r\rY" + answers + kExit).status, 0);
      const std::string rebuilt = ReadFile(index);
      WriteFile(index, now.at(index));
      if (rebuilt != FreshIndex(name, index, answers)) find(index + " rebuilt differs");
      if (std::string(c.name) == "index" && rebuilt != clean.at(index)) {
        find(index + " rebuilt differs from the unkilled build");
      }
    }
  }

  // Kills each command `total` / (the commands) times, twice when `total`
  // is 0 (half at random moments, half in a flush or, for those killed in
  // long writes, every other one of those in a long write), printing
  // figures when asked.
  void KillEach(int total, unsigned seed, bool print) {
    const std::vector<Command> commands = {
        {"index", {"CARDS.fic", "CARDS.map"}, "FOCARDS\r\rY", {"CARDS.map"}},
        {"copy", {"CARDS.fic", "CARDS.map", "S.fic", "S.map"}, "FOCARDS\rFOSS\rFCPS1\r999999\r3\r"},
        {"move", {"CARDS.fic", "CARDS.map", "S.fic", "S.map"}, "FOCARDS\rFOSS\rFMPS1\r999999\r3\r"},
        {"import", {"S.fic", "S.map", "NOTES.TXT", "NOTES.map"}, "FOS\rFOSNOTES.TXT\rFCSP"},
        {"import --json",
         {"S.fic", "S.map", "LINES.jsonl"},
         "",
         {},
         {"import", "--json", "LINES.jsonl", "S.fic"}},
        {"delete", {"CARDS.fic", "CARDS.map"}, "FOCARDS\rMD2\r999999\r\x1b"},
        // Its runs overwrite records it has not copied yet unless they are
        // no longer than the distance of 1499 records.
        {"move ahead over its range",
         {"CARDS.fic", "CARDS.map"},
         "FOCARDS\rMM1\r999999\r1500\r\x1b",
         {},
         {},
         true},
    };
    const int kills = total > 0 ? std::max(1, total / static_cast<int>(commands.size())) : 2;
    std::mt19937 random(seed);
    std::vector<std::string> findings;
    std::ostringstream figures;
    for (const Command& c : commands) {
      std::chrono::microseconds took{};
      int flushes = 0;
      int longWrites = 0;
      int journalFlushes = 0;
      const Files clean = CleanRun(c, &took, &flushes, &longWrites, &journalFlushes);
      EXPECT_TRUE(!c.inLongWrites || longWrites > 0) << c.name << " makes no long write";
      int landed = 0;
      int killedInFlush = 0;
      int killedInWrite = 0;
      int killedAfterJournal = 0;
      int tried = 0;
      rolledBack_ = 0;
      for (int k = 0; k < kills; ++k) {
        // Every other kill strikes in a flush, every fourth in the last;
        // or, for a command killed in long writes, every other one of
        // those in a long write, every fourth of these in the first. Of
        // the others every other one strikes with a journal on disk: in
        // one of the three flushes after a journal's own (its folder's,
        // and after the change's writes the pair's).
        const bool inWrite = k % 4 == 1 && c.inLongWrites && longWrites > 0;
        const bool inFlush = k % 2 == 1 && !inWrite && flushes > 0;
        const bool afterJournal = k % 4 == 2 && journalFlushes > 0;
        const int journal =
            afterJournal ? std::uniform_int_distribution<int>(1, journalFlushes)(random) : 0;
        const int later = afterJournal ? std::uniform_int_distribution<int>(1, 3)(random) : 0;
        const int sync = !inFlush     ? 0
                         : k % 4 == 3 ? flushes
                                      : std::uniform_int_distribution<int>(1, flushes)(random);
        const int longWrite = !inWrite ? 0
                              : k % 16 == 1
                                  ? 1
                                  : std::uniform_int_distribution<int>(1, longWrites)(random);
        const auto at = std::chrono::microseconds(
            std::uniform_int_distribution<int64_t>(0, took.count())(random));
        std::ostringstream row;
        row << c.name << " kill " << k + 1 << " "
            << (inFlush   ? "in flush " + std::to_string(sync) + " of " + std::to_string(flushes)
                : inWrite ? "in long write " + std::to_string(longWrite) + " of " +
                                std::to_string(longWrites)
                : afterJournal
                    ? "in flush " + std::to_string(later) + " after journal flush " +
                          std::to_string(journal) + " of " + std::to_string(journalFlushes)
                    : "at " + std::to_string(at.count()) + " us");
        ++tried;
        if (!RunAndKill(c, at, sync, longWrite, journal, later)) continue;
        ++landed;
        if (inFlush) ++killedInFlush;
        if (inWrite) ++killedInWrite;
        if (afterJournal) ++killedAfterJournal;
        const int rolledBefore = rolledBack_;
        Judge(c, clean, row.str(), findings);
        // Killed with a journal on disk, before its removal.
        if (afterJournal && rolledBack_ == rolledBefore) {
          findings.push_back(row.str() + ": no journal left to roll back");
        }
      }
      figures << c.name << ": " << tried << " kills, " << landed << " before the end ("
              << killedInFlush << " in a flush, " << killedInWrite << " in a long write, "
              << killedAfterJournal << " with a journal on disk; " << rolledBack_
              << " rolled back by the next Open; a clean run takes " << took.count() / 1000
              << " ms)\n";
    }
    if (print) {
      std::printf("%sseed %u, %zu findings\n", figures.str().c_str(), seed, findings.size());
    }
    std::ostringstream all;
    for (const std::string& f : findings) all << f << "\n";
    EXPECT_TRUE(findings.empty()) << findings.size() << " findings:\n" << all.str();
  }

  Files start_;
  int rolledBack_ = 0;  // kills of the command whose journal the next Open rolled back
};

TEST_F(KillTest, AKilledCommandLeavesOldOrNewRecordsAndAnIndexThatIsWholeOrRefused) {
  const char* kills = std::getenv("FICH_KILLS");
  const char* seed = std::getenv("FICH_KILL_SEED");
  KillEach(kills != nullptr ? std::atoi(kills) : 0,
           seed != nullptr ? static_cast<unsigned>(std::atoi(seed)) : 13u, kills != nullptr);
}

}  // namespace
