// The DOS-like file operations through which card files, text files and the
// start-up script are read and written. Every transfer is one operation on
// the host, whose result is reported as it is.
#pragma once

#include <cstdint>

namespace fich {

// A handle to an open file; kNoHandle when there is none.
using FileHandle = int;
constexpr FileHandle kNoHandle = -1;

enum class SeekOrigin { kStart, kEnd };

// Why the last operation failed, in terms the program can show.
enum class FileError {
  kNone,
  kNotFound,       // no such file or folder
  kNoPermission,   // the host refused access
  kNoDrive,        // a drive letter without a mapping
  kBadName,        // a name the host cannot hold
  kNoSpace,        // the disk is full
  kIo,             // the device failed
  kShortWrite,     // fewer bytes written than asked
  kOther,
};

// A short text for `error`, such as "file not found".
const char* FileErrorText(FileError error);

class FileServices {
 public:
  virtual ~FileServices() = default;
  // Opens an existing file for reading and writing, binary.
  virtual FileHandle Open(const char* name) = 0;
  // Creates a file, or empties an existing one, for reading and writing.
  virtual FileHandle Create(const char* name) = 0;
  // Moves the file position; returns the new position, or -1.
  virtual int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) = 0;
  // Reads at the file position; returns the bytes read (fewer at the end of
  // the file, 0 there) or -1. The position advances by what was read.
  virtual int64_t Read(FileHandle h, void* buffer, int64_t count) = 0;
  // Writes at the file position; returns `count`, or -1 on failure, a short
  // write included.
  virtual int64_t Write(FileHandle h, const void* buffer, int64_t count) = 0;
  virtual void Close(FileHandle h) = 0;
  // Puts the file's data on disk; returns false on failure.
  virtual bool Flush(FileHandle h) = 0;
  // Puts the folder entry of a newly created `name` on disk.
  virtual bool FlushFolderOf(const char* name) = 0;
  // The reason of the last failure.
  virtual FileError LastError() const = 0;
};

}  // namespace fich
