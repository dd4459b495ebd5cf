/*
 * Runs PosixFileServices against real files in a fresh temporary folder and checks both what the
 * calls return and what is left on disk. The fixture maps drive B to that folder through a lookup
 * over its own map, so a test adds drives to the map before it builds its file services. Set-up
 * and final checks mostly go through the standard library, past the class under test. Many tests
 * walk a table of cases, with a trace naming the one that failed. The folder has to tell upper
 * from lower case, since some tests keep spellings of one name side by side.
 */
#include "platform/posix_file_services.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fich {
namespace {

namespace fs = std::filesystem;

// Widened before the shift, so that a product such as 5 * kGiB is worked out in 64 bits and does
// not overflow an int.
constexpr int64_t kGiB = int64_t{1} << 30;

// GoogleTest builds a new fixture object for each test, so neither the folder nor the drive map
// carries over from one test to the next.
class PosixFileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fich-files-XXXXXX");
    // mkdtemp overwrites the X's in place with the name it chose, which is why the pattern is a
    // modifiable string and is read back afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    env_["FICH_DRIVE_B"] = dir_.string();
  }
  // Takes subfolders along, but removes symbolic links themselves rather than what they lead to.
  void TearDown() override { fs::remove_all(dir_); }

  // File services seeing the drives of env_ as they are now.
  PosixFileServices Files() {
    // The lookup is called only while the constructor runs, and the folder names are copied there.
    // Later changes to env_ therefore reach only services made afterwards, and the captured
    // pointer is not needed once this returns.
    return PosixFileServices([this](const char* name) -> const char* {
      auto found = env_.find(name);
      return found == env_.end() ? nullptr : found->second.c_str();
    });
  }
  void PutFile(const std::string& name, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the next step opens it. A file already there is emptied first.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string FileContents(const std::string& name) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names in the temporary folder.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename());
    }
    // Directory iteration promises no order; sorting by byte value makes the list comparable with
    // a fixed one.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The names a search over `pattern` gives until it stops.
  std::vector<std::string> FoundNames(PosixFileServices& files, const char* pattern) {
    std::vector<std::string> names;
    char name[256];
    // FindFirst already hands out the first name, so the body runs before FindNext is asked. A
    // search that cannot start gives an empty list, and the caller tells the reason by LastError.
    for (bool more = files.FindFirst(pattern, name, sizeof name); more;
         more = files.FindNext(name, sizeof name)) {
      names.push_back(name);
    }
    return names;
  }
  // Makes one Read of up to 256 bytes from the current position, without going back to the start,
  // and moves the position on. At the end of the file it gives an empty string, which "<failed>"
  // keeps apart from an error.
  std::string ReadAll(PosixFileServices& files, FileHandle h) {
    char buffer[256];
    int64_t n = files.Read(h, buffer, sizeof buffer);
    return n < 0 ? "<failed>" : std::string(buffer, n);
  }

  fs::path dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(PosixFileServicesTest, OpenMatchesNamesWithoutRegardToCase) {
  PutFile("CARDS.FIC", "cards");
  PosixFileServices files = Files();
  // The first name is there as typed; the other two differ from the entry and need the search that
  // ignores case. The drive letter is tried in both cases as well.
  for (const char* name : {"b:CARDS.FIC", "B:cards.fic", "b:Cards.Fic"}) {
    SCOPED_TRACE(name);
    FileHandle h = files.Open(name);
    ASSERT_NE(h, kNoHandle);
    EXPECT_EQ(ReadAll(files, h), "cards");
    files.Close(h);
  }
}

TEST_F(PosixFileServicesTest, ExactSpellingWinsOverOtherCase) {
  PutFile("notes.txt", "lower");
  PutFile("NOTES.TXT", "upper");
  PosixFileServices files = Files();
  // Upper case sorts first, so this name would also win by byte order; the test after this one
  // asks for spellings that would not.
  FileHandle h = files.Open("b:NOTES.TXT");
  EXPECT_EQ(ReadAll(files, h), "upper");
  files.Close(h);
}

TEST_F(PosixFileServicesTest, NameAsTypedIsUsedWithoutScanningTheFolder) {
  // Other spellings that come first in byte order, and many other files.
  PutFile("CARDS.FIC", "upper");
  PutFile("Cards.fic", "mixed");
  for (int i = 0; i < 500; ++i) PutFile("file" + std::to_string(i), "");
  PutFile("cards.fic", "lower");
  PosixFileServices files = Files();
  // By byte order "CARDS.FIC" would win, so getting "lower" shows that the spelling as typed comes
  // first.
  FileHandle h = files.Open("b:cards.fic");
  EXPECT_EQ(ReadAll(files, h), "lower");
  files.Close(h);
  h = files.OpenForReading("b:Cards.fic");
  EXPECT_EQ(ReadAll(files, h), "mixed");
  files.Close(h);
  // Both names were found by the first lstat in Resolve, which returns before the counter is
  // reached.
  EXPECT_EQ(files.folderScans(), 0u);
  // A name missing as typed still finds its other spelling, by a scan.
  h = files.Open("b:cArds.fic");
  // No entry is spelled "cArds.fic", so the first in byte order is taken: "CARDS.FIC" sorts before
  // "Cards.fic" and "cards.fic", because capitals have the lower byte values.
  EXPECT_EQ(ReadAll(files, h), "upper");
  files.Close(h);
  // Eight letters make 256 spellings, weighed as 256 * 150 = 38400 bytes. The scan is chosen as
  // long as stat gives the folder a size no greater than that.
  EXPECT_EQ(files.folderScans(), 1u);
}

TEST_F(PosixFileServicesTest, ALargeFolderMatchesAsAScanWould) {
  // Two spellings of one name, the first in byte order being "Ab.C"; a
  // name of many letters; a dangling link.
  PutFile("Ab.C", "first");
  PutFile("aB.c", "second");
  PutFile("manylettersinthisname.TXT", "long");
  ASSERT_EQ(symlink("target.fic", (dir_ / "lnk").c_str()), 0);
  // The folder must grow past 1200 bytes as stat tells it: a name with three letters has 8
  // spellings, and 8 * 150 = 1200 has to be less than the folder's size for them to be looked up
  // one by one.
  for (int i = 0; i < 2000; ++i) PutFile("filler" + std::to_string(i) + ".dat", "");
  struct Case {
    const char* name;
    const char* contents;  // of the file opened; nullptr when none opens
    uint64_t scans;        // folder scans made for it
  };
  // For "AB.C" the spellings tried are "AB.C", "AB.c", then "Ab.C", which is there, so "aB.c" is
  // not reached. "ab.q" runs through its 8 spellings in vain and fails without a scan. The long
  // name has 24 letters, over the limit of 16, so it is scanned for whatever the folder's size.
  const Case cases[] = {
      {"b:AB.C", "first", 0},
      {"b:ab.c", "first", 0},
      {"b:aB.c", "second", 0},
      {"b:ab.q", nullptr, 0},
      {"b:MANYLETTERSINTHISNAME.txt", "long", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New services for each case, so that the scan counter starts from zero.
    PosixFileServices files = Files();
    FileHandle h = files.OpenForReading(c.name);
    if (c.contents == nullptr) {
      EXPECT_EQ(h, kNoHandle);
      EXPECT_EQ(files.LastError(), FileError::kNotFound);
    } else {
      ASSERT_NE(h, kNoHandle);
      EXPECT_EQ(ReadAll(files, h), c.contents);
      files.Close(h);
    }
    EXPECT_EQ(files.folderScans(), c.scans);
  }
  // The link is the match of its other spelling: creating through it makes
  // its target.
  PosixFileServices files = Files();
  // "lnk" is the last of the 8 spellings of "LNK". It is found because the look-up uses lstat,
  // which sees the link itself even though its target is missing.
  FileHandle h = files.Create("b:LNK");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(files.Write(h, "new", 3), 3);
  files.Close(h);
  EXPECT_EQ(FileContents("target.fic"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "LNK"));
}

TEST_F(PosixFileServicesTest, DanglingLinkAsTypedIsTheMatch) {
  // The link names a missing file: creating through it makes that file,
  // not one with another spelling.
  PutFile("LINK.FIC", "other");
  // The target does not exist yet, so a check that followed the link would report nothing there.
  ASSERT_EQ(symlink("target.fic", (dir_ / "link.fic").c_str()), 0);
  PosixFileServices files = Files();
  FileHandle h = files.Create("b:link.fic");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(files.Write(h, "new", 3), 3);
  files.Close(h);
  EXPECT_EQ(FileContents("target.fic"), "new");
  EXPECT_EQ(FileContents("LINK.FIC"), "other");
  // No scan shows that the link was accepted as typed by the first lstat. Had the search by
  // spelling been reached, "LINK.FIC" could have been chosen, as it comes first in byte order.
  EXPECT_EQ(files.folderScans(), 0u);
}

TEST_F(PosixFileServicesTest, CreateEmptiesTheMatchingFileOrUsesTypedName) {
  PutFile("Notes.TXT", "old contents");
  PosixFileServices files = Files();
  FileHandle h = files.Create("b:NOTES.txt");
  ASSERT_NE(h, kNoHandle);
  // The end is at 0, so the old contents went when the file was opened, before anything was
  // written.
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 0);
  EXPECT_EQ(files.Write(h, "new", 3), 3);
  files.Close(h);
  h = files.Create("B:New.Fic");
  ASSERT_NE(h, kNoHandle);
  files.Close(h);
  // The existing file keeps its own spelling and no "NOTES.txt" appears beside it, while the new
  // file has the letters as typed.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"New.Fic", "Notes.TXT"}));
  EXPECT_EQ(FileContents("Notes.TXT"), "new");
}

TEST_F(PosixFileServicesTest, NamesThatCannotBeUsed) {
  PutFile("here.fic", "x");
  env_["FICH_DRIVE_D"] = "";
  // This drive is mapped, so the name passes the checks on its form and fails only at the system
  // call. Create fails too, since creating a file does not make its folder.
  env_["FICH_DRIVE_E"] = (dir_ / "missing").string();
  struct Case {
    const char* name;
    FileError open;
    // kNone here means that Create is expected to succeed.
    FileError create;
  };
  // The drive letter becomes an index from 0 to 9: 'k' gives 10, one too many, and '1' gives 49 -
  // 97 = -48. A drive mapped to an empty string counts as unmapped. The drive is checked before
  // the rest of the name, so the kBadName cases use a mapped drive or none.
  const Case cases[] = {
      {"c:here.fic", FileError::kNoDrive, FileError::kNoDrive},  // unmapped
      {"d:here.fic", FileError::kNoDrive, FileError::kNoDrive},  // empty
      {"k:here.fic", FileError::kNoDrive, FileError::kNoDrive},  // beyond j
      {"1:here.fic", FileError::kNoDrive, FileError::kNoDrive},
      {"b:", FileError::kBadName, FileError::kBadName},
      {"", FileError::kBadName, FileError::kBadName},
      {"b:../here.fic", FileError::kBadName, FileError::kBadName},
      {"b:\\here.fic", FileError::kBadName, FileError::kBadName},
      {"e:here.fic", FileError::kNotFound, FileError::kNotFound},
      {"b:absent.fic", FileError::kNotFound, FileError::kNone},
  };
  PosixFileServices files = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Open has to come before Create, which makes "absent.fic" and would let a later Open succeed.
    EXPECT_EQ(files.Open(c.name), kNoHandle);
    EXPECT_EQ(files.LastError(), c.open);
    FileHandle h = files.Create(c.name);
    // A success does not reset the last error, which still holds the one from Open, so only the
    // handle is checked here.
    if (c.create == FileError::kNone) {
      EXPECT_NE(h, kNoHandle);
      files.Close(h);
    } else {
      EXPECT_EQ(h, kNoHandle);
      EXPECT_EQ(files.LastError(), c.create);
    }
  }
}

TEST_F(PosixFileServicesTest, IdentityTellsOneFileUnderTwoNames) {
  PutFile("CARDS.fic", "cards");
  fs::create_directory(dir_ / "other");
  // A second letter for the same folder: the identity must not depend on the drive typed.
  env_["FICH_DRIVE_C"] = dir_.string();
  env_["FICH_DRIVE_D"] = (dir_ / "other").string();
  fs::create_symlink("CARDS.fic", dir_ / "LINK.fic");
  fs::create_hard_link(dir_ / "CARDS.fic", dir_ / "HARD.fic");
  // A copy that keeps the time, under the same name in another folder.
  fs::copy_file(dir_ / "CARDS.fic", dir_ / "other" / "CARDS.fic");
  // Name, contents and time now all agree with the first file, so only the device and inode
  // numbers can tell the copy apart.
  fs::last_write_time(dir_ / "other" / "CARDS.fic", fs::last_write_time(dir_ / "CARDS.fic"));
  PutFile("TWIN.fic", "cards");
  struct Case {
    const char* name;
    bool same;  // as b:CARDS.fic
  };
  // The symbolic link counts as the same file because Identify asks about the opened descriptor,
  // which is that of the target. A hard link is another name for one inode, while a copy has an
  // inode of its own.
  const Case cases[] = {
      {"b:cards.FIC", true}, {"b:LINK.fic", true},   {"b:HARD.fic", true},  {"c:CARDS.fic", true},
      {"c:link.fic", true},  {"d:CARDS.fic", false}, {"b:TWIN.fic", false},
  };
  PosixFileServices files = Files();
  const FileHandle first = files.Open("b:CARDS.fic");
  FileIdentity mine;
  ASSERT_TRUE(files.Identify(first, &mine));
  EXPECT_TRUE(mine.known);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileHandle h = files.Open(c.name);
    ASSERT_NE(h, kNoHandle);
    FileIdentity theirs;
    ASSERT_TRUE(files.Identify(h, &theirs));
    // Both numbers are compared, since an inode number is unique only within its device.
    EXPECT_EQ(theirs.known && theirs.device == mine.device && theirs.number == mine.number, c.same);
    files.Close(h);
  }
  files.Close(first);
  FileIdentity closed;
  // Closing took the handle out of the table of open ones, so it is refused before any system
  // call.
  EXPECT_FALSE(files.Identify(first, &closed));
}

TEST_F(PosixFileServicesTest, FilesThatAreNotRegularAreNeverWritten) {
  fs::create_directory(dir_ / "folder");
  // Opening a pipe for reading would normally wait for a writer, and there is none here; the test
  // would hang if the open did wait.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir_ / "pipelink");
  struct Case {
    const char* name;
    FileError error;       // of Open and Create
    bool opensForReading;  // without waiting for a writer
  };
  const Case cases[] = {
      {"b:folder", FileError::kIsFolder, false},
      {"b:pipe", FileError::kNotRegular, true},
      {"b:pipelink", FileError::kNotRegular, true},
  };
  PosixFileServices files = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Open and Create both ask for write access, so OpenResolved refuses the entry by its type
    // before opening it.
    EXPECT_EQ(files.Open(c.name), kNoHandle);
    EXPECT_EQ(files.LastError(), c.error);
    EXPECT_EQ(files.Create(c.name), kNoHandle);
    EXPECT_EQ(files.LastError(), c.error);
    // Reading takes the other way: the entry is opened first and its type checked on the
    // descriptor. That turns away the folder but lets the pipe through.
    const FileHandle h = files.OpenForReading(c.name);
    EXPECT_EQ(h != kNoHandle, c.opensForReading);
    if (h == kNoHandle) {
      EXPECT_EQ(files.LastError(), FileError::kIsFolder);
    }
    // For the folder this passes kNoHandle, which Close ignores because it is not among the open
    // handles.
    files.Close(h);
  }
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
  EXPECT_STREQ(FileErrorText(FileError::kIsFolder), "a folder, not a file");
}

TEST_F(PosixFileServicesTest, NameWithoutDriveIsInTheCurrentFolder) {
  PutFile("Start.Txt", "script");
  fs::path previous = fs::current_path();
  fs::current_path(dir_);
  PosixFileServices files = Files();
  // Without a drive the folder is ".", resolved when the file is opened and not when the services
  // are made, so the current folder must still be the temporary one here.
  FileHandle h = files.Open("START.TXT");
  // Put back before the assertion, which would leave the test at once and the process in a folder
  // that TearDown removes. The open handle does not depend on the current folder.
  fs::current_path(previous);
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(ReadAll(files, h), "script");
}

TEST_F(PosixFileServicesTest, DrivesComeFromTheEnvironment) {
  PutFile("env.fic", "mapped");
  setenv("FICH_DRIVE_J", dir_.c_str(), 1);
  PosixFileServices files;
  // The constructor has already copied the folder name, so the variable can go before the drive is
  // used, and it does not leak into other tests.
  unsetenv("FICH_DRIVE_J");
  FileHandle h = files.Open("J:ENV.FIC");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(ReadAll(files, h), "mapped");
}

TEST_F(PosixFileServicesTest, SeekAndShortReads) {
  PutFile("data", "0123456789");
  PosixFileServices files = Files();
  FileHandle h = files.Open("b:data");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 10);
  EXPECT_EQ(files.Seek(h, 4, SeekOrigin::kStart), 4);
  EXPECT_EQ(ReadAll(files, h), "456789");  // fewer than asked, no error
  EXPECT_EQ(ReadAll(files, h), "");        // at the end
  // Counted from the end: 10 - 3 = 7.
  EXPECT_EQ(files.Seek(h, -3, SeekOrigin::kEnd), 7);
  EXPECT_EQ(ReadAll(files, h), "789");
  // 10 - 11 would be before the start of the file, so the call fails and leaves the position
  // alone.
  EXPECT_EQ(files.Seek(h, -11, SeekOrigin::kEnd), -1);
  // A position past the end is allowed; reading there gives no bytes and no error.
  EXPECT_EQ(files.Seek(h, 20, SeekOrigin::kStart), 20);
  EXPECT_EQ(ReadAll(files, h), "");
}

TEST_F(PosixFileServicesTest, WritesAtThePositionAndAdvanceIt) {
  PutFile("data", "abcdef");
  PosixFileServices files = Files();
  FileHandle h = files.Open("b:data");
  ASSERT_EQ(files.Seek(h, 2, SeekOrigin::kStart), 2);
  EXPECT_EQ(files.Write(h, "XY", 2), 2);
  // The two bytes went to offsets 2 and 3, so reading goes on at 4. Reads and writes share one
  // position.
  EXPECT_EQ(ReadAll(files, h), "ef");
  // The read ended at 6, the old size, so this byte makes the file grow to 7.
  EXPECT_EQ(files.Write(h, "!", 1), 1);
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 7);
  EXPECT_TRUE(files.Flush(h));
  files.Close(h);
  EXPECT_EQ(FileContents("data"), "abXYef!");
}

TEST_F(PosixFileServicesTest, ReadOnlyHandlesCutsRemovalsAndTimes) {
  PutFile("data", "abcdef");
  PutFile("older", "x");
  // Set a full hour apart, so that the comparison below does not hang on how finely the file
  // system keeps time.
  fs::last_write_time(dir_ / "older", fs::last_write_time(dir_ / "data") - std::chrono::hours(1));
  PosixFileServices files = Files();
  FileHandle reading = files.OpenForReading("b:DATA");
  ASSERT_NE(reading, kNoHandle);
  EXPECT_EQ(ReadAll(files, reading), "abcdef");
  // Writing through a descriptor opened for reading gives EBADF, which is reported as
  // kNoPermission.
  EXPECT_EQ(files.Write(reading, "x", 1), -1);
  EXPECT_EQ(files.LastError(), FileError::kNoPermission);
  // Only the failure is checked: systems may give EINVAL or EBADF here, and these map to different
  // errors.
  EXPECT_FALSE(files.Truncate(reading, 1));
  FileHandle older = files.Open("b:older");
  EXPECT_LT(files.ModifiedTime(older), files.ModifiedTime(reading));
  files.Close(older);

  FileHandle h = files.Open("b:data");
  EXPECT_TRUE(files.Truncate(h, 3));
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 3);
  files.Close(h);
  files.Close(reading);
  EXPECT_EQ(FileContents("data"), "abc");

  EXPECT_TRUE(files.Remove("b:Data"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"older"}));
  EXPECT_FALSE(files.Remove("b:data"));
  EXPECT_EQ(files.LastError(), FileError::kNotFound);
  EXPECT_FALSE(files.Remove("z:data"));
  EXPECT_EQ(files.LastError(), FileError::kNoDrive);
  EXPECT_EQ(files.ModifiedTime(h), -1);
}

TEST_F(PosixFileServicesTest, OffsetsBeyondFourGigabytes) {
  PutFile("big", "");
  fs::resize_file(dir_ / "big", 5 * kGiB);  // sparse: takes no disk space
  PosixFileServices files = Files();
  FileHandle h = files.Open("b:BIG");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 5 * kGiB);
  // 4 GiB + 7 cut to 32 bits would be 7, so an offset narrowed on the way would put the bytes near
  // the start of the file.
  const int64_t at = 4 * kGiB + 7;
  ASSERT_EQ(files.Seek(h, at, SeekOrigin::kStart), at);
  EXPECT_EQ(files.Write(h, "abc", 3), 3);
  ASSERT_EQ(files.Seek(h, at - 1, SeekOrigin::kStart), at - 1);
  char buffer[5] = {};
  EXPECT_EQ(files.Read(h, buffer, 5), 5);
  // The bytes around "abc" were never written and read as zeros. The length is given because the
  // text holds zero bytes, which would otherwise end it.
  EXPECT_EQ(std::string(buffer, 5), std::string("\0abc\0", 5));
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 5 * kGiB);
  // One byte past the end, at 5 GiB + 1. Writing there leaves a gap of one byte, so the new size
  // is 5 GiB + 2.
  ASSERT_EQ(files.Seek(h, 1, SeekOrigin::kEnd), 5 * kGiB + 1);
  EXPECT_EQ(files.Write(h, "z", 1), 1);
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), 5 * kGiB + 2);
}

TEST_F(PosixFileServicesTest, FullDiskFailsTheWrite) {
  // A file that may grow no further, as on a full disk: the limit on the
  // size of a file (the signal it raises ignored) fails the write too.
  PutFile("data", "x");
  PosixFileServices files = Files();
  FileHandle h = files.Open("b:data");
  ASSERT_NE(h, kNoHandle);
  rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  rlimit limit = was;
  // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
  // again afterwards.
  limit.rlim_cur = 4096;
  // Ignored before the limit is set, because by default this signal ends the process instead of
  // letting the write fail with EFBIG.
  void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // Exactly at the limit, so not one byte fits. A longer write starting below it could be cut
  // short and give kShortWrite instead.
  EXPECT_EQ(files.Seek(h, 4096, SeekOrigin::kStart), 4096);
  EXPECT_EQ(files.Write(h, "x", 1), -1);
  const FileError error = files.LastError();
  // The limit and the signal handler belong to the whole process, so both are put back here, with
  // the error already saved.
  setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(error, FileError::kNoSpace);
  // A device is not written at all.
  if (access("/dev/full", W_OK) == 0) {
    // The services made above do not see this drive; a new object has to read the map.
    env_["FICH_DRIVE_A"] = "/dev";
    PosixFileServices devices = Files();
    EXPECT_EQ(devices.Open("a:FULL"), kNoHandle);
    EXPECT_EQ(devices.LastError(), FileError::kNotRegular);
  }
}

TEST_F(PosixFileServicesTest, ReadAtLeavesThePositionAndTheLastError) {
  PutFile("data", "0123456789");
  PosixFileServices files = Files();
  FileHandle h = files.Open("b:data");
  ASSERT_NE(h, kNoHandle);
  ASSERT_EQ(files.Seek(h, 2, SeekOrigin::kStart), 2);
  // Leaves a known last error, kNotFound, for the check at the end of the test.
  ASSERT_EQ(files.Open("b:missing"), kNoHandle);
  const struct {
    int64_t offset;
    int64_t count;
    const char* bytes;  // null: the read fails
  } cases[] = {
      {0, 4, "0123"}, {7, 10, "789"}, {10, 4, ""}, {50, 4, ""}, {3, 0, ""}, {-1, 4, nullptr},
  };
  // A read that runs into the end gives what is there: 10 bytes asked for at offset 7 give 3. At
  // or past the end the result is 0, not a failure. The negative offset is refused before any
  // system call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    char buffer[16];
    const int64_t n = files.ReadAt(h, c.offset, buffer, c.count);
    if (c.bytes == nullptr) {
      EXPECT_EQ(n, -1);
    } else {
      ASSERT_GE(n, 0);
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.bytes);
    }
  }
  // The position is still 2, where Seek put it, after all the reads at other offsets.
  EXPECT_EQ(ReadAll(files, h), "23456789");
  // Even the refused ReadAt left the last error alone; ReadAt touches no member, as other threads
  // may be calling it.
  EXPECT_EQ(files.LastError(), FileError::kNotFound);
}

TEST_F(PosixFileServicesTest, ClosedHandleFails) {
  PutFile("data", "abc");
  PosixFileServices files = Files();
  FileHandle h = files.Open("b:data");
  files.Close(h);
  // The second Close finds no entry and does nothing. Closing the number again could hit another
  // file that had since been given the same descriptor.
  files.Close(h);
  char byte;
  EXPECT_EQ(files.Read(h, &byte, 1), -1);
  EXPECT_EQ(files.Write(h, "x", 1), -1);
  EXPECT_EQ(files.Seek(h, 0, SeekOrigin::kEnd), -1);
  // ReadAt does not consult the table of open handles; it fails because the system no longer knows
  // the descriptor. That holds here because nothing has been opened since that could have taken
  // over the number.
  EXPECT_EQ(files.ReadAt(h, 0, &byte, 1), -1);
  EXPECT_FALSE(files.Flush(h));
  EXPECT_EQ(files.LastError(), FileError::kOther);
}

TEST_F(PosixFileServicesTest, FlushFolderOfFollowsTheDrive) {
  PosixFileServices files = Files();
  // The file need not exist: a name without a match still resolves to its folder, and only the
  // folder is opened and synced.
  EXPECT_TRUE(files.FlushFolderOf("b:NEW.FIC"));
  EXPECT_TRUE(files.FlushFolderOf("NEW.FIC"));
  EXPECT_FALSE(files.FlushFolderOf("c:NEW.FIC"));
  EXPECT_EQ(files.LastError(), FileError::kNoDrive);
}

TEST_F(PosixFileServicesTest, SearchGivesMatchingRegularFilesInOrder) {
  for (const char* name : {"Cards.FIC", "notes.fic", "NOTES.FIC", "zeta.Fic", "_first.fic",
                           "cards.fic.bak", "other.txt", "README"}) {
    PutFile(name, "x");
  }
  // The folder's name fits "*.fic", so only the check of its type keeps it out of the results.
  fs::create_directory(dir_ / "sub.fic");
  PutFile("sub.fic/inner.fic", "x");
  fs::create_symlink("other.txt", dir_ / "link.fic");
  fs::create_symlink("sub.fic", dir_ / "dirlink.fic");
  fs::create_symlink("missing", dir_ / "dangling.fic");
  env_["FICH_DRIVE_J"] = (dir_ / "sub.fic").string();
  struct Case {
    const char* pattern;
    // The order is part of the check. Names are listed without regard to case, "NOTES.FIC" before
    // "notes.fic" when only case differs, and "_" after the letters. "*.*" also takes "README",
    // which has no dot, while "*" alone takes only names without one.
    std::vector<std::string> expected;
  };
  // The folder, the links to it and the dangling link are never given.
  const Case cases[] = {
      {"b:*.fic", {"Cards.FIC", "link.fic", "NOTES.FIC", "notes.fic", "zeta.Fic", "_first.fic"}},
      {"b:*.*",
       {"Cards.FIC", "cards.fic.bak", "link.fic", "NOTES.FIC", "notes.fic", "other.txt", "README",
        "zeta.Fic", "_first.fic"}},
      {"B:*.BAK", {"cards.fic.bak"}},
      {"b:*", {"README"}},
      {"b:N?TES.*", {"NOTES.FIC", "notes.fic"}},
      {"b:*.doc", {}},
      {"j:*.FIC", {"inner.fic"}},  // the drive chooses the folder
  };
  PosixFileServices files = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FoundNames(files, c.pattern), c.expected);
    // A search that has run out ends with this error, and so does one that matched nothing, since
    // FindFirst gets its first name through FindNext.
    EXPECT_EQ(files.LastError(), FileError::kNotFound);
  }
}

TEST_F(PosixFileServicesTest, SearchWithoutDriveIsInTheCurrentFolder) {
  PutFile("Start.Txt", "script");
  PutFile("other.fic", "x");
  fs::path previous = fs::current_path();
  fs::current_path(dir_);
  PosixFileServices files = Files();
  // FindFirst opens "." at this moment, so the folder is changed around the whole search.
  std::vector<std::string> found = FoundNames(files, "START.*");
  fs::current_path(previous);
  EXPECT_EQ(found, (std::vector<std::string>{"Start.Txt"}));
}

// A search that cannot start fails with the reason, and leaves nothing of
// the search before it for FindNext.
TEST_F(PosixFileServicesTest, SearchesThatCannotStart) {
  PutFile("one.fic", "x");
  PutFile("two.fic", "x");
  env_["FICH_DRIVE_E"] = (dir_ / "missing").string();
  struct Case {
    const char* pattern;
    FileError error;
  };
  const Case cases[] = {
      {"c:*.*", FileError::kNoDrive},  // unmapped
      {"k:*.*", FileError::kNoDrive},  // beyond j
      {"e:*.*", FileError::kNotFound},    {"b:", FileError::kBadName},
      {"", FileError::kBadName},          {nullptr, FileError::kBadName},
      {"b:sub/*.*", FileError::kBadName}, {"b:..\\*.*", FileError::kBadName},
  };
  PosixFileServices files = Files();
  char name[64];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Each case starts from a search that worked and still has "two.fic" to give. If the failed
    // start did not clear the list, the FindNext below would return that name.
    ASSERT_TRUE(files.FindFirst("b:*.fic", name, sizeof name));
    EXPECT_FALSE(files.FindFirst(c.pattern, name, sizeof name));
    EXPECT_EQ(files.LastError(), c.error);
    EXPECT_FALSE(files.FindNext(name, sizeof name));
    EXPECT_EQ(files.LastError(), FileError::kNotFound);
  }
}

TEST_F(PosixFileServicesTest, SearchReadsTheFolderOnceAndEnds) {
  PutFile("alpha.fic", "x");
  PutFile("beta.fic", "x");
  PosixFileServices files = Files();
  char name[64];
  EXPECT_FALSE(files.FindNext(name, sizeof name));  // no search yet
  EXPECT_EQ(files.LastError(), FileError::kNotFound);
  char small[4];
  ASSERT_TRUE(files.FindFirst("b:*.fic", small, sizeof small));
  // Four bytes hold three characters and the closing zero, so a name too long for the buffer is
  // cut and the call still succeeds.
  EXPECT_EQ(std::string(small), "alp");
  // Changes to the folder after FindFirst do not reach the search.
  PutFile("gamma.fic", "x");
  fs::remove(dir_ / "beta.fic");
  ASSERT_TRUE(files.FindNext(name, sizeof name));
  // The file is gone by now, but its name was collected by FindFirst; a caller may be given a name
  // that no longer opens.
  EXPECT_EQ(std::string(name), "beta.fic");
  // Asked twice, to show that a finished search stays finished and does not start over.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(files.FindNext(name, sizeof name));
    EXPECT_EQ(files.LastError(), FileError::kNotFound);
  }
  // A new search reads the folder again.
  EXPECT_EQ(FoundNames(files, "b:*.fic"), (std::vector<std::string>{"alpha.fic", "gamma.fic"}));
}

}  // namespace
}  // namespace fich
