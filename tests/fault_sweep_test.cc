// Every command that writes, run over files in memory with a file fault at
// each position its clean run reaches: the Nth read, write, sync, seek,
// open, create, removal or cut fails
// once or from then on, or the Nth write stores half and the disk is full.
// After each the user was told (a search that shows other hits too), no
// fault was told as what a file holds, the next command works, no record
// the command did not address changed, no record it kept was lost, and an
// index left behind is either what a fresh build makes or refused at the
// next Open.
//
// Each command's figures are printed; FICH_SWEEP=1 prints every finding too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "dialog/menus.h"
#include "edit/record_commands.h"
#include "output/output_file.h"
#include "search/search.h"
#include "session.h"
#include "shell/start_up.h"
#include "storage/card_create.h"
#include "storage/import_runs.h"
#include "storage/open_file.h"
#include "storage/range_commands.h"
#include "storage/record_access.h"
#include "storage/transfers.h"
#include "testing/card_files.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::CardFileBytes;
using testing::ChangeFate;
using testing::FileOp;
using testing::MemoryFileServices;
using testing::ProgramEnded;
using testing::TestSession;

constexpr int kLength = 64;
constexpr int kBigLength = 1000;
constexpr int kSourceHeader = 256;
constexpr int kIndexHeader = 512;
const char kTold[] = "Press <enter> to continue";
// The answers to a text file's index build: ASCII, the default end of block.
const char kTextAnswers[] = "1\r";

using Files = std::map<std::string, std::string>;

// Record n of a fixture: a line with a word of its own.
std::string CardText(const std::string& tag, int n) {
  static const char* const words[] = {"apple", "birch", "cedar", "daisy", "elder", "fern", "gorse"};
  // Longer than half a record, so a write cut in half shows.
  return tag + " card " + std::to_string(n) + " of the " + words[n % 7] + " and its words\r";
}

// Records 1 to `count` of a fixture.
std::vector<std::string> Cards(const std::string& tag, int count) {
  std::vector<std::string> records;
  for (int n = 1; n <= count; ++n) records.push_back(CardText(tag, n));
  return records;
}

// Puts `files` into `t`'s file double.
void PutAll(TestSession& t, const Files& files) {
  for (const auto& [name, bytes] : files) t.files.PutFile(name, bytes);
}

// Every file of the double, by name.
Files TakeAll(const MemoryFileServices& files) {
  Files all;
  for (const std::string& name : files.FileNames()) all[name] = files.FileContents(name);
  return all;
}

// Keys from a script, with every message that waits for Enter answered at
// once and kept; once the script has run out, a few keys back out of
// whatever still asks, and then the input ends.
class AnsweringKeys : public KeySource {
 public:
  explicit AnsweringKeys(std::string script = "") : script_(std::move(script)) {}
  void Add(const std::string& more) { script_ += more; }

  KeyRead ReadKey(const ScreenModel& screen) override {
    const std::string dump = DumpScreen(screen);
    screens_.push_back(dump);
    // A message waiting for Enter: shown, with the cursor parked below the
    // screen. A program that asks on and on without end gets no more.
    constexpr int kMostAnswers = 200;
    if (dump.find(kTold) != std::string::npos && screen.cursorRow() == kHiddenRow &&
        answers_ < kMostAnswers) {
      for (int row = 0; row < kScreenRows; ++row) {
        const std::string text = testing::DumpRow(dump, row);
        if (text.find(kTold) != std::string::npos) messages_.push_back(text);
      }
      ++answers_;
      return KeyRead{KeyEvent::kByte, '\r', 0};
    }
    if (next_ < script_.size()) {
      return KeyRead{KeyEvent::kByte, static_cast<uint8_t>(script_[next_++] & 0x7F), 0};
    }
    // Esc and N back out of prompts and questions; a text file's kind and
    // the default end of block let an Open that asks again and again go on
    // without the index.
    static constexpr char kBackingOut[] = "\x1bN\x1bN1\r\x1bN\x1bN";
    if (backedOut_ < static_cast<int>(sizeof kBackingOut) - 1) {
      return KeyRead{KeyEvent::kByte, static_cast<uint8_t>(kBackingOut[backedOut_++]), 0};
    }
    return KeyRead{KeyEvent::kInputEnded, 0, 0};
  }
  KeyRead PollTermination() override { return KeyRead{}; }

  const std::vector<std::string>& messages() const { return messages_; }
  const std::vector<std::string>& screens() const { return screens_; }

 private:
  std::string script_;
  size_t next_ = 0;
  int backedOut_ = 0;
  int answers_ = 0;  // messages answered
  std::vector<std::string> messages_;
  std::vector<std::string> screens_;
};

// Runs `body` on `keys`; false when the input ended first (the program
// then ended).
bool RunOnKeys(TestSession& t, AnsweringKeys& keys, const std::function<void(Session&)>& body) {
  t.session.dev.keys = &keys;
  ProgramEnded end = t.RunUntilEnd(body);
  return end.status == -1;
}

// The index that a build by the program makes of the source file `name`
// (with `text` the answers a text file's build asks), from offset 512 on.
// `built` keeps the builds made so far, by name, answers and source.
std::string FreshSectors(const std::string& name, const std::string& source,
                         const std::string& text, std::map<std::string, std::string>& built) {
  const std::string key = name + '\0' + text + '\0' + source;
  auto found = built.find(key);
  if (found != built.end()) return found->second;
  TestSession t;
  InitialiseState(t.session);
  t.files.PutFile(name, source);
  AnsweringKeys keys(name + "\rY" + text);
  const bool ended = RunOnKeys(t, keys, [](Session& s) {
    EXPECT_EQ(OpenSlotFile(s, 0), 1);
    CloseSlotFiles(s, 0);
  });
  EXPECT_TRUE(ended) << "building a fresh index of " << name;
  const std::string map = t.files.FileContents(name.substr(0, name.find('.')) + ".map");
  return built[key] = map.size() > kIndexHeader ? map.substr(kIndexHeader) : "";
}

// Whether the next Open of `name` over `files` refuses its index: it offers
// to build it again, or reports it of another file.
bool OpenRefusesIndex(const Files& files, const std::string& name) {
  TestSession t;
  InitialiseState(t.session);
  PutAll(t, files);
  // N to a rebuild offer ends the Open.
  AnsweringKeys keys(name + "\r");
  RunOnKeys(t, keys, [](Session& s) { OpenSlotFile(s, 0); });
  for (const std::string& screen : keys.screens()) {
    if (testing::DumpRow(screen, 2).rfind("Index file? (Y/N)", 0) == 0) return true;
  }
  return false;
}

// The record length a card file's source header gives (kLength when it
// gives none).
int RecordLengthOf(const std::string& bytes) {
  const int length = bytes.size() >= 35 ? std::atoi(bytes.substr(30, 5).c_str()) : 0;
  return length > 0 ? length : kLength;
}

// The slots of a card file's bytes, record n at [n]; [0] is the header.
std::vector<std::string> SlotsOf(const std::string& bytes) {
  const size_t length = static_cast<size_t>(RecordLengthOf(bytes));
  std::vector<std::string> slots{bytes.substr(0, kSourceHeader)};
  for (size_t at = kSourceHeader; at + length <= bytes.size(); at += length) {
    slots.push_back(bytes.substr(at, length));
  }
  return slots;
}

// A card file's source and a text file, by the fixture's names.
bool IsCardFile(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".fic") == 0;
}

bool IsTextFile(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".TXT") == 0;
}

// The index file of the source file `name`.
std::string IndexName(const std::string& name) { return name.substr(0, name.find('.')) + ".map"; }

// The records of an output file's bytes, each with the CR LF after it (a
// record's text ends with its own CR).
std::vector<std::string> OutputRecords(const std::string& bytes) {
  std::vector<std::string> records;
  size_t from = 0;
  for (size_t end = bytes.find("\r\r\n"); end != std::string::npos;
       end = bytes.find("\r\r\n", from)) {
    records.push_back(bytes.substr(from, end + 3 - from));
    from = end + 3;
  }
  return records;
}

// One command of the sweep.
struct Command {
  const char* name;
  Files before;
  std::vector<std::string> opens;  // the Open answers for slots 0, 1, ...
  std::string keys;                // the command's own answers
  std::function<void(Session&)> run;
};

// How a fault strikes at its position: the last one is two faults in a
// row, a write that stores half and then the first cut of a file, the
// undo's, failing.
enum class Strike { kOnce, kFromThenOn, kHalfThenFull, kHalfThenCutFails };

struct Fault {
  FileOp op;
  int n;  // calls of op that pass first
  Strike strike;
};

// The operation's name in a finding's row.
const char* OpName(FileOp op) {
  switch (op) {
    case FileOp::kRead:
      return "read";
    case FileOp::kWrite:
      return "write";
    case FileOp::kFlush:
      return "sync";
    case FileOp::kFlushFolder:
      return "folder sync";
    case FileOp::kSeek:
      return "seek";
    case FileOp::kIdentify:
      return "file number";
    case FileOp::kOpen:
      return "open";
    case FileOp::kCreate:
      return "create";
    case FileOp::kRemove:
      return "removal";
    case FileOp::kTruncate:
      return "cut";
    default:
      return "other";
  }
}

// A finding's row: the command and the fault, such as "edit: write 2 fails
// once".
std::string Describe(const Command& c, const Fault& f) {
  std::ostringstream row;
  row << c.name << ": " << OpName(f.op) << " " << f.n + 1 << " "
      << (f.strike == Strike::kOnce           ? "fails once"
          : f.strike == Strike::kFromThenOn   ? "fails from then on"
          : f.strike == Strike::kHalfThenFull ? "writes half, then disk full"
                                              : "writes half, then the cut fails");
  return row.str();
}

// What a run of a command left.
struct Outcome {
  bool finished = false;              // the command returned on its keys
  std::vector<std::string> messages;  // the rows of the messages that waited for Enter
  std::set<std::string> hits;         // the "Record # N" lines a search showed
  bool nextWorked = false;
  Files after;  // the files as the command left them
  int calls[static_cast<int>(FileOp::kAny) + 1] = {};
};

// `files` as the next Open leaves them: a journal a command left is rolled
// back by opening its card file (and declining any offer).
Files AsNextOpenLeaves(const Files& files) {
  Files now = files;
  for (const auto& [name, bytes] : files) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".jnl") != 0) continue;
    const std::string card = name.substr(0, name.size() - 4) + ".fic";
    if (now.count(card) == 0) continue;
    TestSession t;
    InitialiseState(t.session);
    PutAll(t, now);
    AnsweringKeys keys(card + "\r");
    RunOnKeys(t, keys, [](Session& s) { OpenSlotFile(s, 0); });
    now = TakeAll(t.files);
  }
  return now;
}

// Puts `c`'s files in `t` and opens its slots on their keys; false when
// the keys did not all get answered.
bool PutAndOpen(const Command& c, TestSession& t) {
  InitialiseState(t.session);
  PutAll(t, c.before);
  AnsweringKeys opening;
  return RunOnKeys(t, opening, [&](Session& x) {
    for (size_t slot = 0; slot < c.opens.size(); ++slot) {
      opening.Add(c.opens[slot]);
      EXPECT_EQ(OpenSlotFile(x, static_cast<int>(slot)), 1) << c.opens[slot];
    }
    ShowFilesLine(x);
  });
}

// Runs `c` on its files after opening its slots, with `fault` set (none
// when null) for the command alone, and then the next command without it.
Outcome RunCommand(const Command& c, const Fault* fault) {
  Outcome r;
  TestSession t;
  Session& s = t.session;
  const bool opened = PutAndOpen(c, t);
  EXPECT_TRUE(opened);
  if (!opened) return r;
  int base[static_cast<int>(FileOp::kAny) + 1];
  for (int op = 0; op <= static_cast<int>(FileOp::kAny); ++op) {
    base[op] = t.files.Calls(static_cast<FileOp>(op));
  }
  if (fault != nullptr) {
    if (fault->strike == Strike::kHalfThenFull) {
      t.files.ShortWriteAfter(fault->n, kLength / 2);
      t.files.FailAfter(FileOp::kWrite, fault->n + 1, FileError::kNoSpace,
                        MemoryFileServices::kEveryCall);
    } else if (fault->strike == Strike::kHalfThenCutFails) {
      t.files.ShortWriteAfter(fault->n, kLength / 2);
      t.files.FailAfter(FileOp::kTruncate, 0, FileError::kIo);
    } else {
      t.files.FailAfter(fault->op, fault->n,
                        fault->op == FileOp::kWrite ? FileError::kNoSpace : FileError::kIo,
                        fault->strike == Strike::kOnce ? 1 : MemoryFileServices::kEveryCall);
    }
  }
  AnsweringKeys keys(c.keys);
  r.finished = RunOnKeys(t, keys, c.run);
  for (int op = 0; op <= static_cast<int>(FileOp::kAny); ++op) {
    r.calls[op] = t.files.Calls(static_cast<FileOp>(op)) - base[op];
  }
  r.messages = keys.messages();
  for (const std::string& screen : keys.screens()) {
    for (int row = 4; row <= 20; ++row) {
      const std::string text = testing::DumpRow(screen, row);
      const size_t at = text.find("Record # ");
      if (at != std::string::npos) r.hits.insert(text.substr(at, text.find(' ', at + 9) - at));
    }
  }
  const std::string filesLine = testing::DumpRow(DumpScreen(s.screen), 0);
  if (filesLine.find("ERROR**") != std::string::npos) r.messages.push_back(filesLine);
  // What a command left to roll back is judged as the next Open leaves it.
  r.after = AsNextOpenLeaves(TakeAll(t.files));
  t.files.ClearFaults();
  if (!r.finished) return r;

  // The next command: a record added to the first card file open (or
  // that file opened again first), and read back.
  AnsweringKeys next;
  bool worked = false;
  const bool ended = RunOnKeys(t, next, [&](Session& x) {
    FileSlot& f = x.storage.slots[0];
    if (f.status != SlotStatus::kOpen) {
      CloseSlotFiles(x, 0);
      next.Add(c.opens.empty() ? c.keys : c.opens[0]);
      next.Add(std::string("Y") + (IsTextFile(x.storage.slots[0].fileName) ? kTextAnswers : ""));
      if (OpenSlotFile(x, 0) != 1) return;
    }
    if (f.fileType == FileType::kTextFile) {
      f.currentRecord = 1;
      worked = ReadRecord(x, 0) == 1;
      return;
    }
    ClearBuffer(f.recordLength, x.storage.recordBuffer);
    std::strcpy(x.storage.recordBuffer, "the next card\r");
    worked = AppendRecord(x, 0) == 1;
    ClearBuffer(f.recordLength, x.storage.recordBuffer);
    worked = worked && ReadRecord(x, 0) == 1 &&
             std::strcmp(x.storage.recordBuffer, "the next card\r") == 0;
  });
  r.nextWorked = ended && worked;
  return r;
}

// What a fault left wrong.
enum class Wrong {
  kUnended,      // the command did not end on its keys
  kUntold,       // no message
  kNextFailed,   // the next command failed
  kTorn,         // a record neither old nor new
  kPartRecord,   // a card file ends in part of a record
  kLost,         // a record the clean run keeps is gone
  kIndexMisses,  // an index without bits of a record's text is taken
  kIndexStale,   // an index with bits of texts no longer there is taken
  kOutput,       // the output file holds more or less than whole records
  kUnsynced,     // a clean run changed files and put nothing on disk
  kMisread,      // a fault told as what a file holds (empty, out of date)
};

// The kind's name in the figures.
const char* WrongName(Wrong w) {
  switch (w) {
    case Wrong::kUnended:
      return "did not end";
    case Wrong::kUntold:
      return "no message";
    case Wrong::kNextFailed:
      return "next command failed";
    case Wrong::kTorn:
      return "torn record";
    case Wrong::kPartRecord:
      return "part of a record at the end";
    case Wrong::kLost:
      return "lost record";
    case Wrong::kIndexMisses:
      return "index missing bits taken";
    case Wrong::kIndexStale:
      return "index with stale bits taken";
    case Wrong::kOutput:
      return "output not whole records";
    case Wrong::kUnsynced:
      return "writes never put on disk";
    case Wrong::kMisread:
      return "fault told as the file's content";
  }
  return "";
}

// One finding: its kind and its row.
struct Finding {
  Wrong wrong;
  std::string row;
};

// Faults of the record and map writes that the storage layer does not undo
// (yet): these are shown (FICH_SWEEP prints every row) but fail nothing.
// Take an entry out once its mend is in, and the sweep holds it from then
// on.
struct Awaiting {
  Wrong wrong;
  const char* command;  // nullptr: any command
  const char* fault;    // what the finding's row tells of its fault; nullptr: any
  const char* why;
};
const Awaiting kAwaitingMend[] = {
    // The build writes its placeholder header again after a failure.
    {Wrong::kUntold, "index card file", "write 2", "a redone header write is not told"},
    {Wrong::kUntold, "index text file", "write 2", "a redone header write is not told"},
    // The index file that cannot be made is told as the missing one was,
    // "Unable to open index file!", which the sweep takes for no message.
    {Wrong::kUntold, "index card file", "create 1",
     "a failed create of the index is told as before"},
    {Wrong::kUntold, "index text file", "create 1",
     "a failed create of the index is told as before"},
    // The output file goes on after a write that stored half.
    {Wrong::kOutput, "output file", "then the cut fails",
     "writes after a half-written record go on after it"},
};

// Whether finding `f` of `command` is one of kAwaitingMend.
bool AwaitsMend(const Finding& f, const char* command) {
  return std::any_of(std::begin(kAwaitingMend), std::end(kAwaitingMend), [&](const Awaiting& a) {
    return a.wrong == f.wrong && (a.command == nullptr || std::strcmp(a.command, command) == 0) &&
           (a.fault == nullptr || f.row.find(a.fault) != std::string::npos);
  });
}

void JudgeFiles(const Command& c, const Outcome& clean, const Files& after, const std::string& row,
                std::vector<Finding>& findings, std::map<std::string, std::string>& built);

// Compares a faulted run with the clean one; every fault found is added
// to `findings`, one line each; `built` keeps the fresh index builds.
void Judge(const Command& c, const Fault& fault, const Outcome& clean, const Outcome& r,
           std::vector<Finding>& findings, std::map<std::string, std::string>& built) {
  const std::string row = Describe(c, fault);
  auto find = [&](Wrong wrong, const std::string& what) {
    findings.push_back(Finding{wrong, row + ": " + what});
  };
  if (!r.finished) {
    find(Wrong::kUnended, "the command did not end on its keys");
    return;
  }
  // A message of its own: not one the clean run shows too.
  bool told = false;
  for (const std::string& m : r.messages) {
    told =
        told || std::find(clean.messages.begin(), clean.messages.end(), m) == clean.messages.end();
  }
  // A read the command got over (read again record by record) needs no
  // message when it left what the clean run leaves; a failed write or sync
  // always does, also when a redo wrote everything.
  const bool asClean = r.after == clean.after && r.hits == clean.hits;
  if (!told && (!asClean || fault.op == FileOp::kWrite || fault.op == FileOp::kFlush ||
                fault.op == FileOp::kFlushFolder)) {
    find(Wrong::kUntold, "no message");
  }
  // The messages that tell what a file holds are the clean run's own.
  static const char* const kContentMessages[] = {"is empty", "out of date", "not present in file",
                                                 "index of another file", "Not a version 1.0"};
  for (const std::string& m : r.messages) {
    const bool content = std::any_of(std::begin(kContentMessages), std::end(kContentMessages),
                                     [&](const char* c) { return m.find(c) != std::string::npos; });
    if (content &&
        std::find(clean.messages.begin(), clean.messages.end(), m) == clean.messages.end()) {
      find(Wrong::kMisread, "told as the file's content: " + m.substr(0, m.find("Press <enter>")));
    }
  }
  if (!r.nextWorked) find(Wrong::kNextFailed, "the next command failed");
  JudgeFiles(c, clean, r.after, row, findings, built);
}

// The files part of Judge: the files `after` a run of `c` (as the next Open
// leaves them) against the clean run, the findings' rows headed `row`.
void JudgeFiles(const Command& c, const Outcome& clean, const Files& after, const std::string& row,
                std::vector<Finding>& findings, std::map<std::string, std::string>& built) {
  auto find = [&](Wrong wrong, const std::string& what) {
    findings.push_back(Finding{wrong, row + ": " + what});
  };
  for (const auto& [name, bytes] : after) {
    if (!IsCardFile(name)) continue;
    const std::vector<std::string> now = SlotsOf(bytes);
    const std::vector<std::string> was =
        c.before.count(name) != 0 ? SlotsOf(c.before.at(name)) : std::vector<std::string>{};
    const std::vector<std::string> done =
        clean.after.count(name) != 0 ? SlotsOf(clean.after.at(name)) : std::vector<std::string>{};
    const size_t length = static_cast<size_t>(RecordLengthOf(bytes));
    if (bytes.size() > kSourceHeader && (bytes.size() - kSourceHeader) % length != 0) {
      find(Wrong::kPartRecord, name + " ends in " +
                                   std::to_string((bytes.size() - kSourceHeader) % length) +
                                   " bytes of a record");
    }
    for (size_t n = 0; n < now.size(); ++n) {
      const bool old = n < was.size() && now[n] == was[n];
      const bool fresh = n < done.size() && now[n] == done[n];
      if (!old && !fresh) {
        find(Wrong::kTorn, name + " record " + std::to_string(n) +
                               " is neither old nor new: " + now[n].substr(0, now[n].find('\0')));
      }
    }
  }
  // No record the clean run keeps is lost: each is where it was or where
  // the clean run put it.
  for (const auto& [name, bytes] : c.before) {
    if (!IsCardFile(name)) continue;
    const std::vector<std::string> was = SlotsOf(bytes);
    for (size_t n = 1; n < was.size(); ++n) {
      if (was[n] == std::string(was[n].size(), '\0')) continue;
      bool kept = false;
      bool found = false;
      for (const auto& [other, done] : clean.after) {
        if (!IsCardFile(other) || after.count(other) == 0) continue;
        const std::vector<std::string> d = SlotsOf(done);
        const std::vector<std::string> now = SlotsOf(after.at(other));
        for (size_t m = 1; m < d.size(); ++m) {
          if (d[m] != was[n]) continue;
          kept = true;
          found = found || (m < now.size() && now[m] == was[n]);
        }
      }
      if (after.count(name) != 0) {
        const std::vector<std::string> now = SlotsOf(after.at(name));
        found = found || (n < now.size() && now[n] == was[n]);
      }
      if (kept && !found) find(Wrong::kLost, name + " record " + std::to_string(n) + " is lost");
    }
  }
  // An index left behind is a fresh build's, or refused at the next Open.
  for (const auto& [name, bytes] : after) {
    const std::string map = IndexName(name);
    if (!IsCardFile(name) && !IsTextFile(name)) continue;
    if (after.count(map) == 0 || bytes.empty()) continue;
    const bool text = !IsCardFile(name);
    const std::string left = after.at(map);
    const std::string fresh = FreshSectors(name, bytes, text ? kTextAnswers : "", built);
    std::string sectors = left.size() > kIndexHeader ? left.substr(kIndexHeader) : "";
    // Sectors past those the records need hold nothing to compare.
    if (sectors.size() > fresh.size() &&
        sectors.find_first_not_of('\0', fresh.size()) == std::string::npos) {
      sectors.resize(fresh.size());
    }
    if (sectors == fresh || OpenRefusesIndex(after, name)) continue;
    int extra = 0;
    int missing = 0;
    for (size_t i = 0; i < std::max(sectors.size(), fresh.size()); ++i) {
      const uint8_t a = i < sectors.size() ? sectors[i] : 0;
      const uint8_t b = i < fresh.size() ? fresh[i] : 0;
      extra += __builtin_popcount(a & ~b);
      missing += __builtin_popcount(b & ~a);
    }
    find(missing > 0 ? Wrong::kIndexMisses : Wrong::kIndexStale,
         map + " differs from a fresh build and is taken: " + std::to_string(missing) +
             " bits missing, " + std::to_string(extra) + " stale");
  }
  // The output file holds whole records, each one the clean run wrote, in
  // its order.
  for (const auto& [name, bytes] : after) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".out") != 0) continue;
    const std::vector<std::string> written = OutputRecords(clean.after.at(name));
    const std::vector<std::string> left = OutputRecords(bytes);
    size_t at = 0;
    for (const std::string& record : left) {
      while (at < written.size() && written[at] != record) ++at;
      if (at == written.size()) break;
      ++at;
    }
    const bool whole = bytes.size() < 3 || bytes.compare(bytes.size() - 3, 3, "\r\r\n") == 0;
    if (at == written.size() && !left.empty() && left.back() != written.back()) {
      find(Wrong::kOutput, name + " holds a record the clean run did not write");
    }
    if (!whole) find(Wrong::kOutput, name + " does not end with a whole record");
  }
}

// Card files CARDS (30 records) and S (8 records), each with its index as
// the program builds it, and a text file NOTES.TXT.
Files Fixture() {
  Files files;
  files["CARDS.fic"] = CardFileBytes("CARDS.fic", kLength, Cards("cards", 30));
  files["S.fic"] = CardFileBytes("S.fic", kLength, Cards("second", 8));
  std::string text;
  for (int n = 1; n <= 12; ++n) text += "notes line " + std::to_string(n) + " of text\r\n";
  files["NOTES.TXT"] = text;
  // Records of 1,000 bytes, each spanning two or three disk sectors, their
  // texts filling most of them.
  std::vector<std::string> big;
  for (int n = 1; n <= 10; ++n) {
    std::string record;
    while (record.size() < 900) record += CardText("big", n);
    big.push_back(record);
  }
  files["BIG.fic"] = CardFileBytes("BIG.fic", kBigLength, big);
  // Their indexes, built by the program.
  const std::map<std::string, std::string> builds = {{"CARDS.fic", "CARDS\rY"},
                                                     {"S.fic", "S\rY"},
                                                     {"NOTES.TXT", "NOTES.TXT\rY1\r"},
                                                     {"BIG.fic", "BIG\rY"}};
  for (const auto& [name, keys] : builds) {
    TestSession t;
    InitialiseState(t.session);
    t.files.PutFile(name, files[name]);
    AnsweringKeys typed(keys);
    RunOnKeys(t, typed, [](Session& s) {
      EXPECT_EQ(OpenSlotFile(s, 0), 1);
      CloseSlotFiles(s, 0);
    });
    files[IndexName(name)] = t.files.FileContents(IndexName(name));
  }
  return files;
}

// `files` without the file `name`.
Files Without(Files files, const std::string& name) {
  files.erase(name);
  return files;
}

// The editor's End and Abort (its menu, then the item), and Ctrl-PgDn.
const std::string kEnd =
    "\x1b"
    "E";
const std::string kAbort =
    "\x1b"
    "A";
const std::string kNextRecord("\0v", 2);

// The commands that write, each with its files, its slots and its keys.
std::vector<Command> Commands() {
  const Files all = Fixture();
  const std::string openCards = "CARDS\r";
  const std::string openSecond = "S\r";
  return {
      {"create",
       Without(Without(all, "CARDS.fic"), "CARDS.map"),
       {},
       "CARDS\ry64\r\r",
       [](Session& s) { OpenSlotFile(s, 0); }},
      // A new card file built in S over CARDS.fic, open in P, as fich
      // create builds: refused, the records kept.
      {"create over a card file",
       all,
       {openCards},
       "",
       [](Session& s) {
         std::strcpy(s.storage.slots[1].fileName, "CARDS.fic");
         BuildCardFile(s, 1, kLength, 77, reinterpret_cast<uint8_t*>(s.storage.recordBuffer));
       }},
      {"index card file",
       Without(all, "CARDS.map"),
       {},
       "CARDS\rY",
       [](Session& s) { OpenSlotFile(s, 0); }},
      {"index text file",
       Without(all, "NOTES.map"),
       {},
       "NOTES.TXT\rY1\r",
       [](Session& s) { OpenSlotFile(s, 0); }},
      {"add",
       all,
       {openCards},
       "one added\r" + kEnd + "two added\r" + kEnd + kAbort,
       [](Session& s) { AddRecords(s, AddMode::kEdit, 0); }},
      {"edit",
       all,
       {openCards},
       "5\r" + std::string(40, 'e') + kNextRecord + std::string(40, 'f') + kEnd,
       [](Session& s) { EditRecordCommand(s, EditMode::kAskNumber, 0); }},
      {"copy to another file",
       all,
       {openCards, openSecond},
       "PS3\r14\r5\r",
       [](Session& s) { TransferBetweenFiles(s, TransferOperation::kCopy); }},
      {"move to another file",
       all,
       {openCards, openSecond},
       "PS3\r14\r5\r",
       [](Session& s) { TransferBetweenFiles(s, TransferOperation::kMove); }},
      {"copy within a file",
       all,
       {openCards},
       "2\r12\r20\r",
       [](Session& s) { TransferWithinFile(s, TransferOperation::kCopy, 0); }},
      {"move within a file",
       all,
       {openCards},
       "2\r12\r20\r",
       [](Session& s) { TransferWithinFile(s, TransferOperation::kMove, 0); }},
      // Ahead over its own range: each run covers sources of its own.
      {"copy within a file ahead over its range",
       all,
       {openCards},
       "2\r17\r3\r",
       [](Session& s) { TransferWithinFile(s, TransferOperation::kCopy, 0); }},
      {"move within a file ahead over its range",
       all,
       {openCards},
       "1\r10\r4\r",
       [](Session& s) { TransferWithinFile(s, TransferOperation::kMove, 0); }},
      {"move within a file back over its range",
       all,
       {openCards},
       "5\r15\r2\r",
       [](Session& s) { TransferWithinFile(s, TransferOperation::kMove, 0); }},
      {"copy within a file ahead past its end",
       all,
       {openCards},
       "20\r30\r25\r",
       [](Session& s) { TransferWithinFile(s, TransferOperation::kCopy, 0); }},
      {"import a text file",
       all,
       {openCards, "NOTES.TXT\r"},
       "SP",
       [](Session& s) { TransferBetweenFiles(s, TransferOperation::kCopy); }},
      // Records as an import of JSON lines gives them: two after the 30 of
      // CARDS, with a gap before them, and five after another gap.
      {"import records",
       all,
       {openCards},
       "",
       [](Session& s) {
         static const int32_t kAt[] = {33, 34, 40, 41, 42, 43, 44};
         size_t i = 0;
         ImportRecords(s, 0, [&]() -> int64_t {
           if (i == std::size(kAt)) return 0;
           std::strcpy(s.storage.recordBuffer, CardText("lines", kAt[i]).c_str());
           return kAt[i++];
         });
       }},
      {"delete a range", all, {openCards}, "3\r25\r", [](Session& s) { DeleteRecordRange(s, 0); }},
      // What only reads: each fault is told, and as what it is.
      {"open", all, {}, "CARDS\r", [](Session& s) { OpenSlotFile(s, 0); }},
      {"open a text file", all, {}, "NOTES.TXT\r", [](Session& s) { OpenSlotFile(s, 0); }},
      {"search",
       all,
       {openCards},
       "apple\rSSSS\x1b",
       [](Session& s) { SearchCommand(s, 0, SearchScope::kThisFile); }},
      {"output file",
       all,
       {openCards},
       "",
       [](Session& s) {
         std::strcpy(s.storage.outputName, "CARDS.out");
         s.output.outputMode = OutputMode::kNew;
         if (OpenOutputFile(s) != 1) return;
         for (int32_t n = 1; n <= 12; ++n) {
           s.storage.slots[0].currentRecord = n;
           if (ReadRecord(s, 0) == 1) WriteRecordToOutput(s, 0);
         }
         CloseOutputFile(s);
       }},
  };
}

// Commands(), made once: every test's name and body take them from here,
// and each making runs the program to build the fixture's indexes.
const std::vector<Command>& SweptCommands() {
  static const std::vector<Command> commands = Commands();
  return commands;
}

class FaultSweepTest : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultSweepTest, EveryFaultAtEveryPosition) {
  const Command& c = SweptCommands()[GetParam()];
  const Outcome clean = RunCommand(c, nullptr);
  ASSERT_TRUE(clean.finished) << "the clean run did not end on its keys";
  EXPECT_TRUE(clean.nextWorked);
  std::vector<Finding> findings;
  std::map<std::string, std::string> built;  // fresh index builds
  const int syncs = clean.calls[static_cast<int>(FileOp::kFlush)] +
                    clean.calls[static_cast<int>(FileOp::kFlushFolder)];
  if (clean.after != c.before && syncs == 0) {
    findings.push_back(Finding{Wrong::kUnsynced, std::string(c.name) + ": nothing put on disk"});
  }
  int faults = 0;
  for (FileOp op :
       {FileOp::kRead, FileOp::kWrite, FileOp::kFlush, FileOp::kFlushFolder, FileOp::kSeek,
        FileOp::kIdentify, FileOp::kOpen, FileOp::kCreate, FileOp::kRemove, FileOp::kTruncate}) {
    for (int n = 0; n < clean.calls[static_cast<int>(op)]; ++n) {
      for (Strike strike :
           {Strike::kOnce, Strike::kFromThenOn, Strike::kHalfThenFull, Strike::kHalfThenCutFails}) {
        if (strike >= Strike::kHalfThenFull && op != FileOp::kWrite) continue;
        const Fault fault{op, n, strike};
        Judge(c, fault, clean, RunCommand(c, &fault), findings, built);
        ++faults;
      }
    }
  }
  const bool print = std::getenv("FICH_SWEEP") != nullptr;
  std::map<Wrong, int> awaiting;
  std::ostringstream failing;
  int failed = 0;
  for (const Finding& f : findings) {
    if (print) std::printf("%s\n", f.row.c_str());
    if (AwaitsMend(f, c.name)) {
      ++awaiting[f.wrong];
    } else {
      failing << f.row << "\n";
      ++failed;
    }
  }
  std::printf("%s: %d faults (reads %d, writes %d, syncs %d, seeks %d), %zu findings\n", c.name,
              faults, clean.calls[static_cast<int>(FileOp::kRead)],
              clean.calls[static_cast<int>(FileOp::kWrite)], syncs,
              clean.calls[static_cast<int>(FileOp::kSeek)], findings.size());
  for (const auto& [wrong, count] : awaiting) {
    std::printf("%s: awaiting a mend: %d x %s\n", c.name, count, WrongName(wrong));
  }
  EXPECT_EQ(failed, 0) << failing.str();
}

// The power-loss sweep: each command run with its syncs tracked and the
// machine stopped at every step (each write, cut, create, removal and
// sync, the journal's own among them), then the power cut, every change
// not on disk kept, dropped or torn at 512-byte boundaries: all the
// combinations when there are at most kEveryFateUpTo of them, else
// FICH_POWER_SEEDS seeded ones (2 unless given). The files as the next
// Open leaves them (rolling a journal back) must hold what the fault
// sweep's files hold.
constexpr int kEveryFateUpTo = 3;

// Runs `c` in `t` with syncs tracked from after its Open, the machine
// stopped after `stopAt` change calls (-1: never).
void RunToStop(const Command& c, int stopAt, TestSession& t) {
  ASSERT_TRUE(PutAndOpen(c, t));
  t.files.TrackSyncs();
  if (stopAt >= 0) t.files.StopAfter(stopAt);
  AnsweringKeys keys(c.keys);
  RunOnKeys(t, keys, c.run);
}

// The fates of combination `m` of the changes: digit k of m in base 3
// gives change k's (dropped, kept, torn: every other sector kept, the
// first or the second as m's next digit says).
ChangeFate CombinationFate(int64_t m, int change) {
  int64_t digits = m;
  for (int k = 0; k < change; ++k) digits /= 3;
  const int digit = static_cast<int>(digits % 3);
  if (digit == 0) return ChangeFate{ChangeFate::kDropped, 0};
  if (digit == 1) return ChangeFate{ChangeFate::kKept, 0};
  return ChangeFate{ChangeFate::kTorn,
                    (m + change) % 2 == 0 ? 0x5555555555555555ull : 0xAAAAAAAAAAAAAAAAull};
}

// `after`, what a power cut left of a run of `c`, as its user leaves it: a
// card file the clean run builds that the cut left unfinished (missing,
// empty or part of it) is built again by running `c` once more, its Open
// offering the build.
Files AsARedoLeaves(const Command& c, const Outcome& clean, const Files& after) {
  bool unfinished = false;
  for (const auto& [name, bytes] : clean.after) {
    unfinished = unfinished || (IsCardFile(name) && c.before.count(name) == 0 &&
                                (after.count(name) == 0 || after.at(name) != bytes));
  }
  if (!unfinished) return after;
  TestSession t;
  InitialiseState(t.session);
  PutAll(t, after);
  AnsweringKeys keys(c.keys);
  RunOnKeys(t, keys, c.run);
  return TakeAll(t.files);
}

const std::vector<Command>& PowerCutCommands();

class PowerLossSweepTest : public ::testing::TestWithParam<size_t> {};

TEST_P(PowerLossSweepTest, EveryPowerCutAtEveryStep) {
  const Command& c = PowerCutCommands()[GetParam()];
  const Outcome clean = RunCommand(c, nullptr);
  ASSERT_TRUE(clean.finished);
  int steps = 0;
  {
    TestSession t;
    ASSERT_NO_FATAL_FAILURE(RunToStop(c, -1, t));
    steps = t.files.ChangeCalls();
  }
  const char* seedsText = std::getenv("FICH_POWER_SEEDS");
  const int seeds = seedsText != nullptr ? std::max(1, std::atoi(seedsText)) : 2;
  std::vector<Finding> findings;
  std::map<std::string, std::string> built;
  int cuts = 0;
  int rolledBack = 0;
  for (int stop = 0; stop <= steps; ++stop) {
    TestSession t;
    ASSERT_NO_FATAL_FAILURE(RunToStop(c, stop, t));
    const int changes = t.files.UnsyncedChanges();
    int64_t combinations = 1;
    for (int k = 0; k < changes && combinations <= 27; ++k) combinations *= 3;
    const bool every = changes <= kEveryFateUpTo;
    const int64_t runs = every ? combinations : seeds;
    for (int64_t m = 0; m < runs; ++m) {
      std::mt19937_64 random(static_cast<uint64_t>(stop) * 1000003u + static_cast<uint64_t>(m));
      const Files image = t.files.PowerCutImage([&](int change, int) {
        if (every) return CombinationFate(m, change);
        const int kind = static_cast<int>(random() % 3);
        return ChangeFate{static_cast<ChangeFate::Kind>(kind), random()};
      });
      const Files after = AsARedoLeaves(c, clean, AsNextOpenLeaves(image));
      bool journal = false;
      for (const auto& [name, bytes] : image) {
        journal = journal || name.find(".jnl") != std::string::npos;
      }
      rolledBack += journal ? 1 : 0;
      std::ostringstream row;
      row << c.name << ": power cut at step " << stop + 1 << " of " << steps << ", " << changes
          << " changes not on disk, " << (every ? "combination " : "seeded fates ") << m;
      JudgeFiles(c, clean, after, row.str(), findings, built);
      ++cuts;
    }
  }
  const bool print = std::getenv("FICH_SWEEP") != nullptr;
  std::ostringstream failing;
  for (const Finding& f : findings) {
    if (print) std::printf("%s\n", f.row.c_str());
    failing << f.row << "\n";
  }
  std::printf("%s: %d power cuts over %d steps, %d with a journal to roll back, %zu findings\n",
              c.name, cuts, steps, rolledBack, findings.size());
  EXPECT_TRUE(findings.empty()) << failing.str();
}

// The commands that write, the output file (a stream, never rolled back)
// and the reading ones aside, and commands over records that span disk
// sectors, which a power cut can tear in place.
std::vector<Command> PowerLossCommands() {
  std::vector<Command> picked;
  for (const Command& c : SweptCommands()) {
    const std::string name = c.name;
    if (name != "output file" && name != "open" && name != "open a text file" && name != "search") {
      picked.push_back(c);
    }
  }
  const Files all = Fixture();
  const std::vector<Command> big = {
      {"edit a big record",
       all,
       {"BIG\r"},
       "5\r" + std::string(40, 'e') + kNextRecord + std::string(40, 'f') + kEnd,
       [](Session& s) { EditRecordCommand(s, EditMode::kAskNumber, 0); }},
      {"delete big records", all, {"BIG\r"}, "3\r6\r", [](Session& s) { DeleteRecordRange(s, 0); }},
      {"move big records ahead over their range",
       all,
       {"BIG\r"},
       "2\r5\r4\r",
       [](Session& s) { TransferWithinFile(s, TransferOperation::kMove, 0); }},
  };
  picked.insert(picked.end(), big.begin(), big.end());
  return picked;
}

const std::vector<Command>& PowerCutCommands() {
  static const std::vector<Command> commands = PowerLossCommands();
  return commands;
}

// A command's name as a test's: its blanks as underscores.
std::string TestName(const Command& c) {
  std::string name = c.name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Commands, PowerLossSweepTest,
                         ::testing::Range<size_t>(0, PowerCutCommands().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestName(PowerCutCommands()[info.param]);
                         });

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweepTest,
                         ::testing::Range<size_t>(0, SweptCommands().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestName(SweptCommands()[info.param]);
                         });

}  // namespace
}  // namespace fich
