/*
 * Pins down what MemoryFileServices does through its own calls: names, handles, reads and writes,
 * searches, injected faults and power cuts. Each test builds a fresh instance, so faults, call
 * counts and open handles do not carry over. Files are seeded first, then faults are armed, and
 * each fault is given the number of calls to let through before it strikes. In the tests of
 * syncing, TrackSyncs comes after the seeding, so that the seeded files count as already on disk
 * when the power is cut.
 */
#include "testing/memory_file_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fich::testing {
namespace {

// Makes a single Read from the current position, so it gives the rest of the file only up to 64
// bytes, and it moves the position on. A failed read turns into a text that no test here expects,
// which keeps it apart from an empty read at the end of the file.
std::string ReadAll(MemoryFileServices& files, FileHandle h) {
  char buffer[64];
  int64_t n = files.Read(h, buffer, sizeof buffer);
  // The length comes from n, so zero bytes inside the file survive into the string.
  return n < 0 ? "<failed>" : std::string(buffer, n);
}

TEST(MemoryFileServicesTest, NamesMatchWithoutRegardToCase) {
  MemoryFileServices files;
  files.PutFile("B:Cards.Fic", "cards");
  FileHandle h = files.Open("b:CARDS.FIC");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(ReadAll(files, h), "cards");
  // The handle reports the spelling the file was put under, not the one Open was given.
  EXPECT_EQ(files.HandleName(h), "B:Cards.Fic");
  // The drive is part of the name.
  EXPECT_EQ(files.Open("cards.fic"), kNoHandle);
  EXPECT_EQ(files.LastError(), FileError::kNotFound);
  // Create empties the file and keeps its first spelling.
  files.Close(files.Create("b:cards.FIC"));
  EXPECT_TRUE(files.Exists("B:CARDS.FIC"));
  EXPECT_EQ(files.FileContents("b:cards.fic"), "");
  files.Close(files.Create("New.Out"));
  EXPECT_EQ(files.FileNames(), (std::vector<std::string>{"B:Cards.Fic", "New.Out"}));
}

TEST(MemoryFileServicesTest, ALinkIsASecondNameOfOneFile) {
  MemoryFileServices files;
  files.PutFile("CARDS.fic", "cards");
  files.PutFile("b:CARDS.fic", "cards");
  ASSERT_TRUE(files.LinkFile("LINK.fic", "CARDS.fic"));
  EXPECT_FALSE(files.LinkFile("LINK.fic", "CARDS.fic"));  // taken
  EXPECT_FALSE(files.LinkFile("OTHER.fic", "MISSING.fic"));
  // The order ignores case: b sorts before C here, while a plain byte comparison would put the
  // capital C first.
  EXPECT_EQ(files.FileNames(), (std::vector<std::string>{"b:CARDS.fic", "CARDS.fic", "LINK.fic"}));
  const FileHandle h = files.Open("link.FIC");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(files.Write(h, "CARDS", 5), 5);
  EXPECT_EQ(files.FileContents("CARDS.fic"), "CARDS");
  // One number for one file, whichever name reaches it.
  auto identity = [&](const char* name) {
    // A new handle is opened for each question, so equal numbers must come from the file and not
    // from a shared handle.
    const FileHandle o = files.Open(name);
    FileIdentity id;
    EXPECT_TRUE(files.Identify(o, &id));
    files.Close(o);
    return id;
  };
  EXPECT_TRUE(identity("CARDS.fic").known);
  EXPECT_EQ(identity("CARDS.fic").number, identity("LINK.fic").number);
  EXPECT_NE(identity("CARDS.fic").number, identity("b:CARDS.fic").number);
  // Without file numbers Identify still succeeds, as the check inside the lambda demands; only
  // `known` turns false. A caller has to tell that apart from the failing call below.
  files.SetFileNumbers(false);
  EXPECT_FALSE(identity("CARDS.fic").known);
  files.FailAfter(FileOp::kIdentify, 0, FileError::kIo);
  FileIdentity failed;
  EXPECT_FALSE(files.Identify(h, &failed));
  EXPECT_EQ(files.LastError(), FileError::kIo);
  files.Close(h);
  // Removing a name leaves the file under the other.
  EXPECT_TRUE(files.Remove("CARDS.fic"));
  EXPECT_EQ(files.FileContents("LINK.fic"), "CARDS");
  EXPECT_EQ(files.FileNames(), (std::vector<std::string>{"b:CARDS.fic", "LINK.fic"}));
}

TEST(MemoryFileServicesTest, AFolderIsNoFile) {
  MemoryFileServices files;
  files.PutFolder("NOTES");
  EXPECT_EQ(files.Open("notes"), kNoHandle);
  EXPECT_EQ(files.LastError(), FileError::kIsFolder);
  EXPECT_EQ(files.OpenForReading("NOTES"), kNoHandle);
  EXPECT_EQ(files.LastError(), FileError::kIsFolder);
  EXPECT_EQ(files.Create("NOTES"), kNoHandle);
  EXPECT_EQ(files.LastError(), FileError::kIsFolder);
  // The refused Create left no file behind, and the folder itself is not listed among the files.
  EXPECT_TRUE(files.FileNames().empty());
}

TEST(MemoryFileServicesTest, SeekReadAndWrite) {
  MemoryFileServices files;
  files.PutFile("data", "0123456789");
  FileHandle h = files.Open("data");
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 10);
  // Seek returns the new position counted from the start: 10 - 4 = 6.
  EXPECT_EQ(files.Seek(h, -4, SeekOrigin::kEnd), 6);
  EXPECT_EQ(ReadAll(files, h), "6789");
  // A read at the end gives 0 bytes, which is not a failure, so the result is empty and not the
  // failure text.
  EXPECT_EQ(ReadAll(files, h), "");
  EXPECT_EQ(files.Seek(h, -1, SeekOrigin::kStart), -1);
  // Writing past the end leaves zero bytes in the gap.
  EXPECT_EQ(files.Seek(h, 12, SeekOrigin::kStart), 12);
  EXPECT_EQ(files.Write(h, "ab", 2), 2);
  // The length 14 is 10 digits, 2 zero bytes and 2 letters. Without it the string would end at the
  // first zero byte.
  EXPECT_EQ(files.FileContents("data"), std::string("0123456789\0\0ab", 14));
  EXPECT_EQ(files.Seek(h, 1, SeekOrigin::kStart), 1);
  EXPECT_EQ(files.Write(h, "X", 1), 1);
  // The write at 1 left the position at 2, and 14 - 2 = 12 bytes remain.
  EXPECT_EQ(ReadAll(files, h), std::string("23456789\0\0ab", 12));
}

TEST(MemoryFileServicesTest, ReadAtIsAReadThatLeavesThePositionAndTheLastError) {
  MemoryFileServices files;
  files.PutFile("data", "0123456789");
  FileHandle h = files.Open("data");
  ASSERT_EQ(files.Seek(h, 2, SeekOrigin::kStart), 2);
  files.FailReadsOfByte("data", 8, FileError::kIo);
  // Lets three reads through and fails the fourth. The third read in the table fails because of
  // byte 8, yet it still uses up one count.
  files.FailAfter(FileOp::kRead, 3, FileError::kNoSpace);
  const int before = files.Calls(FileOp::kRead);
  // The rows share one countdown, so their order matters: adding or moving a row shifts which read
  // is the fourth. Reads at or past the end give 0 bytes, while a negative offset fails.
  const struct {
    int64_t offset;
    int64_t count;
    const char* bytes;  // null: the read fails
  } cases[] = {
      {0, 4, "0123"},  {5, 2, "56"}, {7, 2, nullptr},  // takes in byte 8
      {0, 4, nullptr},                                 // the fourth read
      {10, 4, ""},     {50, 4, ""},  {-1, 4, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    char buffer[16];
    const int64_t n = files.ReadAt(h, c.offset, buffer, c.count);
    if (c.bytes == nullptr) {
      EXPECT_EQ(n, -1);
    } else {
      // Stops here on a negative count, which would become a huge size in the cast below.
      ASSERT_GE(n, 0);
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.bytes);
    }
  }
  // All seven calls count as reads, the three that failed included.
  EXPECT_EQ(files.Calls(FileOp::kRead) - before, 7);
  // Three of the reads failed, yet none of them set the last error.
  EXPECT_EQ(files.LastError(), FileError::kNone);
  // The read below starts at 2 and takes in byte 8, so the faults have to be lifted first. That it
  // starts at 2 shows that ReadAt left the position alone.
  files.ClearFaults();
  EXPECT_EQ(ReadAll(files, h), "23456789");
}

// Four threads read through the same handle that this thread seeks and writes with. Each read must
// give four equal letters; a mixture such as "bbaa" would mean that a read saw half a write.
TEST(MemoryFileServicesTest, ReadAtFromOtherThreadsSeesWholeWrites) {
  MemoryFileServices files;
  files.PutFile("data", "aaaa");
  FileHandle h = files.Open("data");
  std::vector<std::thread> readers;
  // Each thread writes only to its own element and the vector is not resized while they run, so
  // the elements need no lock.
  std::vector<std::string> torn(4);
  for (size_t k = 0; k < torn.size(); ++k) {
    // k is captured by value because the loop changes it while the threads run.
    readers.emplace_back([&, k] {
      for (int i = 0; i < 2000; ++i) {
        char buffer[4];
        if (files.ReadAt(h, 0, buffer, 4) != 4) continue;
        const std::string read(buffer, 4);
        if (read != "aaaa" && read != "bbbb") torn[k] = read;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    // Each write moves the position on by 4. Without the seek the file would grow, and the bytes
    // being read would change only once.
    files.Seek(h, 0, SeekOrigin::kStart);
    files.Write(h, i % 2 == 0 ? "bbbb" : "aaaa", 4);
  }
  // The threads use locals of this test, and `torn` may be read only once they have ended.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn, std::vector<std::string>(4));
}

TEST(MemoryFileServicesTest, ReadOnlyFilesCutsRemovalsAndStamps) {
  MemoryFileServices files;
  files.PutFile("text", "abcdef");
  files.SetReadOnly("TEXT");
  // Open asks for a handle that can write, so a read-only file refuses it; OpenForReading below
  // still gets one.
  EXPECT_EQ(files.Open("text"), kNoHandle);
  EXPECT_EQ(files.LastError(), FileError::kNoPermission);
  EXPECT_EQ(files.Create("text"), kNoHandle);
  FileHandle reading = files.OpenForReading("text");
  ASSERT_NE(reading, kNoHandle);
  EXPECT_EQ(ReadAll(files, reading), "abcdef");
  EXPECT_EQ(files.Write(reading, "x", 1), -1);
  EXPECT_EQ(files.LastError(), FileError::kNoPermission);

  FileHandle later = files.Create("later");
  // The comparison is strict, so the stamps have to differ even for two steps that follow each
  // other at once.
  EXPECT_LT(files.ModifiedTime(reading), files.ModifiedTime(later));
  const int64_t created = files.ModifiedTime(later);
  EXPECT_EQ(files.Write(later, "12345", 5), 5);
  EXPECT_GT(files.ModifiedTime(later), created);
  EXPECT_TRUE(files.Truncate(later, 2));
  EXPECT_EQ(files.FileContents("later"), "12");

  // The name goes although the handle `later` is still open.
  EXPECT_TRUE(files.Remove("LATER"));
  EXPECT_FALSE(files.Exists("later"));
  EXPECT_FALSE(files.Remove("later"));
  EXPECT_EQ(files.LastError(), FileError::kNotFound);
}

TEST(MemoryFileServicesTest, HandlesAndRemovedFiles) {
  MemoryFileServices files;
  files.PutFile("a", "first");
  files.PutFile("b", "second");
  FileHandle a = files.Open("a");
  FileHandle b = files.Open("B");
  EXPECT_EQ(files.OpenHandles(), (std::vector<FileHandle>{a, b}));
  files.Remove("b");
  EXPECT_FALSE(files.Exists("b"));
  // An open handle keeps the file itself, so its contents outlast the name.
  EXPECT_EQ(ReadAll(files, b), "second");
  files.Close(a);
  files.Close(b);
  EXPECT_TRUE(files.OpenHandles().empty());
  // Even a read of no bytes fails on a closed handle, and the error is kOther.
  EXPECT_EQ(files.Read(a, nullptr, 0), -1);
  EXPECT_EQ(files.LastError(), FileError::kOther);
}

// Each operation with a fault after one call: the first call works, the
// second fails with the fault's error and changes nothing, the third works.
TEST(MemoryFileServicesTest, FaultFiresOnTheCallAfterTheCountdown) {
  // `call` makes one attempt and tells whether it worked, so that a single loop can test every
  // operation in the table.
  struct Case {
    const char* label;
    FileOp op;
    std::function<bool(MemoryFileServices&, FileHandle)> call;
  };
  const Case cases[] = {
      {"open", FileOp::kOpen,
       [](MemoryFileServices& f, FileHandle) { return f.Open("data") != kNoHandle; }},
      {"create", FileOp::kCreate,
       [](MemoryFileServices& f, FileHandle) { return f.Create("other") != kNoHandle; }},
      {"seek", FileOp::kSeek,
       [](MemoryFileServices& f, FileHandle h) { return f.Seek(h, 0, SeekOrigin::kEnd) == 4; }},
      {"read", FileOp::kRead,
       [](MemoryFileServices& f, FileHandle h) {
         char byte;
         // Going back to the start lets each attempt read the same byte. The seek counts as kSeek
         // and so does not use up the countdown for kRead.
         f.Seek(h, 0, SeekOrigin::kStart);
         return f.Read(h, &byte, 1) == 1;
       }},
      {"write", FileOp::kWrite,
       [](MemoryFileServices& f, FileHandle h) {
         f.Seek(h, 0, SeekOrigin::kStart);
         return f.Write(h, "W", 1) == 1;
       }},
      {"flush", FileOp::kFlush, [](MemoryFileServices& f, FileHandle h) { return f.Flush(h); }},
      {"flush folder", FileOp::kFlushFolder,
       [](MemoryFileServices& f, FileHandle) { return f.FlushFolderOf("data"); }},
      {"find", FileOp::kFind,
       [](MemoryFileServices& f, FileHandle) {
         char name[8];
         return f.FindFirst("*.*", name, sizeof name);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileServices files;
    // Four bytes, because the seek case expects the end at 4.
    files.PutFile("data", "abcd");
    FileHandle h = files.Open("data");
    // Armed after the Open above, which would otherwise count as the first call in the open case
    // and shift the fault by one.
    files.FailAfter(c.op, 1, FileError::kIo);
    EXPECT_TRUE(c.call(files, h));
    // Taken after the first call, since in the write case that one has already turned "abcd" into
    // "Wbcd".
    std::string before = files.FileContents("data");
    EXPECT_FALSE(c.call(files, h));
    EXPECT_EQ(files.LastError(), FileError::kIo);
    EXPECT_EQ(files.FileContents("data"), before);
    EXPECT_TRUE(c.call(files, h));
  }
}

TEST(MemoryFileServicesTest, FailedOpenAndCreateLeaveNoHandleOrFile) {
  MemoryFileServices files;
  files.PutFile("data", "abcd");
  // A countdown of 0 strikes the very next call.
  files.FailAfter(FileOp::kCreate, 0, FileError::kNoSpace);
  EXPECT_EQ(files.Create("new"), kNoHandle);
  EXPECT_FALSE(files.Exists("new"));
  // The first fault was spent on the call above, so it is armed again for a file that exists.
  files.FailAfter(FileOp::kCreate, 0, FileError::kNoSpace);
  EXPECT_EQ(files.Create("data"), kNoHandle);
  // Create would have emptied the file; the fault has to strike before that.
  EXPECT_EQ(files.FileContents("data"), "abcd");
  files.FailAfter(FileOp::kOpen, 0, FileError::kNoPermission);
  EXPECT_EQ(files.Open("data"), kNoHandle);
  EXPECT_EQ(files.LastError(), FileError::kNoPermission);
  EXPECT_TRUE(files.OpenHandles().empty());
}

TEST(MemoryFileServicesTest, AnyCountsEveryOperation) {
  MemoryFileServices files;
  files.PutFile("data", "abcd");
  // The countdown runs over all operations together: Open and Seek pass, and the first Read is the
  // third call.
  files.FailAfter(FileOp::kAny, 2, FileError::kIo);
  FileHandle h = files.Open("data");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(files.Seek(h, 1, SeekOrigin::kStart), 1);
  char byte;
  EXPECT_EQ(files.Read(h, &byte, 1), -1);
  EXPECT_EQ(files.Read(h, &byte, 1), 1);
  // Byte 1 of "abcd": the failed read did not move the position.
  EXPECT_EQ(byte, 'b');
  EXPECT_EQ(files.Calls(FileOp::kRead), 2);
  // Open, Seek and two Reads make four; PutFile is not counted.
  EXPECT_EQ(files.Calls(FileOp::kAny), 4);
}

TEST(MemoryFileServicesTest, FaultsThatRepeat) {
  MemoryFileServices files;
  files.PutFile("data", "");
  FileHandle h = files.Open("data");
  // Lets one write through, fails the next two and is then spent, which gives 1, -1, -1, 1. The
  // fault on Flush has a countdown of its own.
  files.FailAfter(FileOp::kWrite, 1, FileError::kNoSpace, 2);
  files.FailAfter(FileOp::kFlush, 0, FileError::kIo, MemoryFileServices::kEveryCall);
  std::vector<int64_t> results;
  for (int i = 0; i < 4; ++i) results.push_back(files.Write(h, "x", 1));
  EXPECT_EQ(results, (std::vector<int64_t>{1, -1, -1, 1}));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(files.Flush(h));
  files.ClearFaults();
  EXPECT_TRUE(files.Flush(h));
  // Only the two writes that worked left a byte.
  EXPECT_EQ(files.FileContents("data"), "xx");
}

TEST(MemoryFileServicesTest, ShortWriteKeepsPartAndFails) {
  MemoryFileServices files;
  files.PutFile("data", "");
  FileHandle h = files.Open("data");
  // Lets one write through, then stores 3 bytes of the next one.
  files.ShortWriteAfter(1, 3);
  EXPECT_EQ(files.Write(h, "head", 4), 4);
  // The result is -1 and not 3, although "abc" does reach the file. A caller learns how much was
  // stored only by looking at the file.
  EXPECT_EQ(files.Write(h, "abcdef", 6), -1);
  EXPECT_EQ(files.LastError(), FileError::kShortWrite);
  EXPECT_EQ(files.FileContents("data"), "headabc");
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 7);
  // Never the whole request, even when asked to keep more.
  files.ShortWriteAfter(0, 10);
  // Asked to keep 10 bytes of 2, it keeps 1, so that the write still falls short.
  EXPECT_EQ(files.Write(h, "xy", 2), -1);
  EXPECT_EQ(files.FileContents("data"), "headabcx");
  EXPECT_EQ(files.Write(h, "z", 1), 1);
}

// The names a search over `pattern` gives until it stops.
std::vector<std::string> FoundNames(MemoryFileServices& files, const char* pattern) {
  std::vector<std::string> names;
  char name[64];
  // Stops at the first false, whether the names ran out or the call failed. The last error stays
  // as that call left it, so the caller can tell which it was.
  for (bool more = files.FindFirst(pattern, name, sizeof name); more;
       more = files.FindNext(name, sizeof name)) {
    names.push_back(name);
  }
  return names;
}

TEST(MemoryFileServicesTest, SearchLooksAtTheNamesOfItsDrive) {
  MemoryFileServices files;
  for (const char* name :
       {"B:Cards.Fic", "b:notes.fic", "b:_x.fic", "B:other.txt", "local.fic", "c:far.fic"}) {
    files.PutFile(name, "x");
  }
  struct Case {
    const char* pattern;
    std::vector<std::string> expected;
  };
  // Names come back without their drive, sorted as if in capitals: the underscore follows the
  // capital letters but precedes the small ones, so _x.fic comes last.
  const Case cases[] = {
      {"b:*.FIC", {"Cards.Fic", "notes.fic", "_x.fic"}},
      {"B:*.*", {"Cards.Fic", "notes.fic", "other.txt", "_x.fic"}},
      {"*.fic", {"local.fic"}},  // no drive: the names without one
      {"d:*.*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FoundNames(files, c.pattern), c.expected);
    // A search that found names ends with the same error as one that found none.
    EXPECT_EQ(files.LastError(), FileError::kNotFound);
  }
  // A drive with no pattern after it is a bad name, not a search without results.
  EXPECT_FALSE(files.FindFirst("b:", nullptr, 0));
  EXPECT_EQ(files.LastError(), FileError::kBadName);
}

TEST(MemoryFileServicesTest, SearchKeepsItsNamesAndCanFailOnFindNext) {
  MemoryFileServices files;
  files.PutFile("alpha.fic", "x");
  files.PutFile("beta.fic", "x");
  // FindFirst passes and the first FindNext fails.
  files.FailAfter(FileOp::kFind, 1, FileError::kIo);
  // Room for three characters and the closing zero, so longer names arrive cut short.
  char name[4];
  ASSERT_TRUE(files.FindFirst("*.fic", name, sizeof name));
  EXPECT_EQ(std::string(name), "alp");
  // The search keeps the names it found at its start: beta.fic still comes although it is removed,
  // and gamma.fic does not come although it is there.
  files.PutFile("gamma.fic", "x");
  files.Remove("beta.fic");
  EXPECT_FALSE(files.FindNext(name, sizeof name));
  EXPECT_EQ(files.LastError(), FileError::kIo);
  // The failed call gave nothing away: the name is still to come.
  ASSERT_TRUE(files.FindNext(name, sizeof name));
  EXPECT_EQ(std::string(name), "bet");
  EXPECT_FALSE(files.FindNext(name, sizeof name));
  EXPECT_EQ(files.LastError(), FileError::kNotFound);
  EXPECT_EQ(files.Calls(FileOp::kFind), 4);
  // Every call counts, the removal too.
  EXPECT_EQ(files.Calls(FileOp::kAny), 5);
}

// A power cut keeps what was synced and gives each change since one fate.
TEST(MemoryFileServicesTest, APowerCutKeepsWhatWasSyncedAndDecidesTheRest) {
  // Two sectors of 512 bytes.
  const std::string old(1024, 'o');
  // Bytes 100 to 899 written over the old ones: sectors 0 and 1 of the file.
  const std::string written(800, 'n');
  const std::string fresh = old.substr(0, 100) + written + old.substr(900);
  // The write starts at 100, so 512 - 100 = 412 of its bytes fall in the first sector and the
  // other 388 in the second. For a torn write, 1 keeps only the first piece and 2 only the second.
  const struct {
    const char* name;
    ChangeFate fate;
    bool synced;
    std::string after;
  } cases[] = {
      {"dropped", {ChangeFate::kDropped, 0}, false, old},
      {"kept", {ChangeFate::kKept, 0}, false, fresh},
      {"torn: the first sector kept",
       {ChangeFate::kTorn, 1},
       false,
       old.substr(0, 100) + written.substr(0, 412) + old.substr(512)},
      {"torn: the second sector kept",
       {ChangeFate::kTorn, 2},
       false,
       old.substr(0, 512) + written.substr(412) + old.substr(900)},
      {"synced before the cut", {ChangeFate::kDropped, 0}, true, fresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileServices files;
    files.PutFile("CARDS.fic", old);
    files.TrackSyncs();
    const FileHandle h = files.Open("CARDS.fic");
    files.Seek(h, 100, SeekOrigin::kStart);
    ASSERT_EQ(files.Write(h, written.data(), 800), 800);
    if (c.synced) {
      ASSERT_TRUE(files.Flush(h));
    }
    // One write is one change, however many sectors it touches.
    EXPECT_EQ(files.UnsyncedChanges(), c.synced ? 0 : 1);
    std::vector<int> pieces;
    // Asked once for each unsynced change, with the number of its pieces. After a Flush there is
    // nothing to ask about, so the fate of the last row, kDropped, has no effect.
    files.CutPower([&](int, int n) {
      pieces.push_back(n);
      return c.fate;
    });
    EXPECT_EQ(pieces, c.synced ? std::vector<int>{} : std::vector<int>{2});
    EXPECT_EQ(files.FileContents("CARDS.fic"), c.after);
  }
}

// A file created or removed is so on disk once its folder is synced.
TEST(MemoryFileServicesTest, APowerCutUndoesFolderEntriesNotSynced) {
  for (bool folderSynced : {false, true}) {
    SCOPED_TRACE(folderSynced);
    MemoryFileServices files;
    files.PutFile("OLD.jnl", "journal");
    files.TrackSyncs();
    const FileHandle h = files.Create("NEW.jnl");
    ASSERT_EQ(files.Write(h, "new", 3), 3);
    // Syncs the contents of the new file but not its entry in the folder. The creation and the
    // removal are therefore the 2 changes still open below.
    ASSERT_TRUE(files.Flush(h));
    files.Close(h);
    ASSERT_TRUE(files.Remove("OLD.jnl"));
    if (folderSynced) {
      // Both files are in the same folder, so one sync settles the creation and the removal.
      ASSERT_TRUE(files.FlushFolderOf("NEW.jnl"));
    }
    EXPECT_EQ(files.UnsyncedChanges(), folderSynced ? 0 : 2);
    // Drops whatever is still unsynced: without the folder sync NEW.jnl vanishes and OLD.jnl
    // returns with its contents.
    files.CutPower([](int, int) { return ChangeFate{ChangeFate::kDropped, 0}; });
    EXPECT_EQ(files.Exists("NEW.jnl"), folderSynced);
    EXPECT_EQ(files.Exists("OLD.jnl"), !folderSynced);
    if (!folderSynced) {
      EXPECT_EQ(files.FileContents("OLD.jnl"), "journal");
    }
  }
}

TEST(MemoryFileServicesTest, AStoppedMachineChangesNothingMore) {
  MemoryFileServices files;
  files.PutFile("CARDS.fic", "old");
  files.TrackSyncs();
  // Lets one change through. The Open below does not use it up, as the first write still works.
  files.StopAfter(1);
  const FileHandle h = files.Open("CARDS.fic");
  ASSERT_EQ(files.Write(h, "n", 1), 1);
  EXPECT_EQ(files.Write(h, "e", 1), -1);
  EXPECT_EQ(files.LastError(), FileError::kIo);
  EXPECT_FALSE(files.Flush(h));
  // A stopped machine refuses even a seek, which would change nothing.
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kStart), -1);
  // The count stands at two although two writes and a Flush were tried.
  EXPECT_EQ(files.ChangeCalls(), 2);
  EXPECT_EQ(files.FileContents("CARDS.fic"), "nld");
  files.CutPower([](int, int) { return ChangeFate{ChangeFate::kKept, 0}; });
  EXPECT_EQ(files.FileContents("CARDS.fic"), "nld");
  // After the power cut the services answer again, and the old handle still works.
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 3);
}

}  // namespace
}  // namespace fich::testing
