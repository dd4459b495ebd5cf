// The DOS-like file operations over POSIX files. A name is "d:NAME" or
// "NAME": the drive letter a to j (either case) stands for the host folder
// named by FICH_DRIVE_A ... FICH_DRIVE_J, no drive for the current folder.
// An existing file whose name matches without regard to case is used; a new
// one is created with the letters as typed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/devices.h"

namespace fich {

class PosixFileServices : public FileServices {
 public:
  // Gives the value of an environment variable, or null when it is unset.
  using Lookup = std::function<const char*(const char*)>;

  // Takes the drive folders from the process environment.
  PosixFileServices();
  // Takes the drive folders from `lookup`, once, here.
  explicit PosixFileServices(const Lookup& lookup);
  // Closes every handle still open.
  ~PosixFileServices() override;
  PosixFileServices(const PosixFileServices&) = delete;
  PosixFileServices& operator=(const PosixFileServices&) = delete;

  FileHandle Open(const char* name) override;
  FileHandle OpenForReading(const char* name) override;
  FileHandle Create(const char* name) override;
  bool Remove(const char* name) override;
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override;
  // One system call per transfer; only an interrupted one is repeated.
  int64_t Read(FileHandle h, void* buffer, int64_t count) override;
  // One pread per call (an interrupted one is repeated), safe from any thread.
  int64_t ReadAt(FileHandle h, int64_t offset, void* buffer, int64_t count) override;
  // One system call; fewer bytes written than asked fail with kShortWrite,
  // the position still advancing by what was written.
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override;
  bool Truncate(FileHandle h, int64_t size) override;
  int64_t ModifiedTime(FileHandle h) override;
  // The device and inode numbers of the file.
  bool Identify(FileHandle h, FileIdentity* identity) override;
  void Close(FileHandle h) override;
  bool Flush(FileHandle h) override;
  bool FlushFolderOf(const char* name) override;
  // Reads the folder once: what it gains or loses afterwards does not change
  // the names FindNext gives. Symbolic links to regular files count as the
  // files; the pattern takes its drive as a name does.
  bool FindFirst(const char* pattern, char* name, int size) override;
  bool FindNext(char* name, int size) override;
  FileError LastError() const override { return lastError_; }
  // Counts the folder scans made to match a name without regard to case:
  // a name found as typed makes none, nor one whose few spellings are
  // looked up one by one in a folder too large to scan as cheaply.
  uint64_t folderScans() const { return folderScans_; }

 private:
  static constexpr int kDriveCount = 10;  // a to j

  // Where a name leads: the folder and the full path of the file in it.
  struct Resolved {
    std::string folder;
    std::string path;
  };

  // Splits off the drive: the folder it names (no drive: the current one)
  // and the single file name after it; false with lastError_ set when the
  // name cannot be used.
  bool SplitName(const char* name, std::string* folder, const char** rest);
  // Splits off the drive and finds the folder entry; false with lastError_
  // set when the name cannot be used.
  bool Resolve(const char* name, Resolved* out);
  FileHandle OpenResolved(const char* name, int flags);
  // The position of an open handle, or null with lastError_ set.
  int64_t* PositionOf(FileHandle h);

  std::array<std::string, kDriveCount> driveFolders_;  // empty: unmapped
  std::unordered_map<FileHandle, int64_t> positions_;  // the open handles
  std::vector<std::string> found_;                     // the names of the last search, in order
  size_t nextFound_ = 0;                               // the next of found_ to give
  FileError lastError_ = FileError::kNone;
  uint64_t folderScans_ = 0;
};

}  // namespace fich
