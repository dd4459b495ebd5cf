// The bench of the transfer and import tests: a session with the card
// files of a transfer, what its screens showed at each Enter wait, the
// records and maps a file should hold, and file services with faults bound
// to places in a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "session.h"
#include "shell/start_up.h"
#include "testing/card_files.h"
#include "testing/memory_file_services.h"
#include "testing/range_cards.h"
#include "testing/test_session.h"

namespace fich::testing {

inline constexpr char kEsc[] = "\x1b";
inline constexpr char kWait[] = "Press <enter> to continue ";

// Five records of P and of S, each telling its file and number.
inline const std::vector<std::string> kP = {"apple one", "banana two", "cherry three",
                                            "damson four", "elder five"};
inline const std::vector<std::string> kS = {"salt one", "sage two", "savory three", "sorrel four",
                                            "sumac five"};

// The record texts of a card file's bytes, each up to its first zero
// byte.
std::vector<std::string> RecordsOf(const std::string& bytes, int length);

// The index a card file `name` of `length`-byte records gets when
// `records` are stored in it one by one: the map of those records.
std::string MapOf(const char* name, int length, const std::vector<std::string>& records);

// A session with the card files of a transfer, and what it showed.
struct TransferBench {
  TransferBench() {
    InitialiseState(s);
    ResetWindows(s);
    t.keys.RecordScreens(true);
  }

  // P.fic in slot 0 and, when `second` is not empty, S.fic in slot 1.
  void Open(const std::vector<std::string>& first, const std::vector<std::string>& second = {},
            int firstLength = 100, int secondLength = 100) {
    ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 0, "P.fic", firstLength, first));
    if (!second.empty()) {
      ASSERT_NO_FATAL_FAILURE(OpenNewCardFile(s, 1, "S.fic", secondLength, second));
    }
    ShowFilesLine(s);
  }

  // Slot `slot` holds the text file `name` of `kind` with `bytes`.
  void OpenText(int slot, const char* name, const std::string& bytes, int kind, int blockEnd) {
    files->PutFile(name, bytes);
    FileSlot& f = s.storage.slots[slot];
    std::strcpy(f.fileName, name);
    f.status = SlotStatus::kOpen;
    f.fileType = FileType::kTextFile;
    f.textKind = static_cast<int16_t>(kind);
    f.blockEnd = static_cast<int16_t>(blockEnd);
    f.recordLength = 256;
    f.recordBase = 0;
    f.sourceHandle = files->Open(name);
    ShowFilesLine(s);
  }

  // Makes the session work on `other` instead of the test session's files.
  void UseFiles(MemoryFileServices& other) {
    files = &other;
    s.dev.files = &other;
  }

  std::vector<std::string> Records(const char* name, int length = 100) const {
    return RecordsOf(files->FileContents(name), length);
  }

  // Row 2 of the screen at each Enter wait.
  std::vector<std::string> WaitRows() const { return RowTwoWaits(t); }

  // Runs `body` on `keys`, which it must read to the last.
  template <typename Body>
  void Run(const std::string& keys, Body body) {
    t.RunReadingEveryKey(keys, body);
  }

  TestSession t;
  Session& s = t.session;
  MemoryFileServices* files = &t.files;
};

// `messages`, each as row 2 shows it at its Enter wait.
std::vector<std::string> AtWaits(const std::vector<std::string>& messages);

// File services with faults bound to places in a file, as a failing disk
// has them, so that they strike the same record however the transfers are
// grouped: the file `limited` cannot grow past `limit` bytes (a write
// reaching past it stores what fits and fails as a short write, or as disk
// full when nothing fits), and a write covering byte `badByte` of `bad`
// fails with disk full, changing nothing, or with `dropping` is lost while
// reported done.
class FaultyFiles : public MemoryFileServices {
 public:
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override {
    const int64_t at = MemoryFileServices::Seek(h, offset, origin);
    if (at >= 0) position_[h] = at;
    return at;
  }
  int64_t Read(FileHandle h, void* buffer, int64_t count) override {
    const int64_t got = MemoryFileServices::Read(h, buffer, count);
    if (got > 0) position_[h] += got;
    return got;
  }
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override {
    const int64_t at = position_[h];
    if (HandleName(h) == bad && at <= badByte && badByte < at + count) {
      if (dropping) {
        position_[h] = at + count;
        return count;
      }
      FailAfter(FileOp::kWrite, 0, FileError::kNoSpace);
    } else if (HandleName(h) == limited && at + count > limit) {
      if (limit > at) {
        ShortWriteAfter(0, limit - at);
      } else {
        FailAfter(FileOp::kWrite, 0, FileError::kNoSpace);
      }
    }
    const int64_t wrote = MemoryFileServices::Write(h, buffer, count);
    if (wrote > 0) position_[h] = at + wrote;
    return wrote;
  }

  std::string limited;
  int64_t limit = 0;
  std::string bad;
  int64_t badByte = -1;
  bool dropping = false;

 private:
  std::map<FileHandle, int64_t> position_;
};

// A card file S.fic of `length`-byte records in slot 1 of `s` holding
// `kept` records, whose map still has the bits of `stale` more records
// that were cut off the file.
void OpenWornCardFile(Session& s, int length, const std::vector<std::string>& kept, int stale);

}  // namespace fich::testing
