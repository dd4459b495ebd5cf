// File services over files held in memory, for tests: names match without
// regard to case (a drive prefix such as "b:" is simply part of the name),
// and any operation can be made to fail on a countdown. A search pattern
// "d:..." looks at the names that begin with "d:", one without a drive at
// the names that have none.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/devices.h"

namespace fich::testing {

// The operations a fault can be set on; kFind is FindFirst and FindNext,
// kAny counts every call of the others.
// kOpen counts OpenForReading too.
// A power cut (MemoryFileServices::CutPower) decides the fate of each
// change not yet on disk: gone, kept, or torn at 512-byte boundaries (a
// write keeps the pieces `pieces` marks: bit k for its kth piece of the
// file's 512-byte sectors, the bits taken over again past 64).
struct ChangeFate {
  enum Kind { kDropped, kKept, kTorn } kind = kKept;
  uint64_t pieces = 0;
};

enum class FileOp {
  kOpen,
  kCreate,
  kSeek,
  kRead,
  kWrite,
  kFlush,
  kFlushFolder,
  kFind,
  kRemove,
  kTruncate,
  kIdentify,
  kAny
};

class MemoryFileServices : public FileServices {
 public:
  // For FailAfter: fail every call from the chosen one on.
  static constexpr int kEveryCall = -1;

  // Makes `name` hold `bytes`, creating it if needed; handles open on it
  // see the new contents.
  void PutFile(const std::string& name, std::string bytes);
  // The contents of `name`; empty when there is no such file.
  std::string FileContents(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Makes `name` one the host will not let the program write: Open and
  // Create fail with kNoPermission, OpenForReading still opens it.
  void SetReadOnly(const std::string& name, bool readOnly = true);
  // Makes `name` a second name of the file `existing` (as a hard or
  // symbolic link does): both reach the same bytes, and the file keeps the
  // name it was first given. False when there is no file `existing` or
  // `name` is taken.
  bool LinkFile(const std::string& name, const std::string& existing);
  // Makes `name` a folder: every open and create of it fails with
  // kIsFolder, and it is among no file names.
  void PutFolder(const std::string& name);
  // Gives `name` the stamp of the last change of `other`, as a copy that
  // keeps the time (cp -p) has it; nothing else changes.
  void CopyModifiedTime(const std::string& name, const std::string& other);
  // Whether Identify gives file numbers (true at the start); false stands
  // for a host that has none.
  void SetFileNumbers(bool given) { fileNumbers_ = given; }
  // The names of all files, each link's as given, in order of their folded
  // names.
  std::vector<std::string> FileNames() const;

  // The handles now open, in ascending order.
  std::vector<FileHandle> OpenHandles() const;
  // The name of the file `h` is open on; empty for no open handle.
  std::string HandleName(FileHandle h) const;
  // How many calls of `op` were made (kAny: of all of them).
  int Calls(FileOp op) const;

  // After `count` more calls of `op` succeed (or fail for other reasons),
  // the next `times` calls fail with `error` (kEveryCall: all later ones).
  // A failed call changes nothing. Several faults may be set at once.
  void FailAfter(FileOp op, int count, FileError error, int times = 1);
  // After `count` more writes, the next write stores only its first
  // `written` bytes (fewer than asked) and fails with kShortWrite.
  void ShortWriteAfter(int count, int64_t written);
  // From now on every read of `name` that would cover byte `position`
  // fails with `error` (a lasting fault at a place in the file).
  void FailReadsOfByte(const std::string& name, int64_t position, FileError error);
  // Removes every fault that has not fired yet.
  void ClearFaults();

  // Power-loss simulation, in the manner of a crash test: from the call on,
  // what the files hold now is taken as on disk, and every later change
  // (a write, a cut, a create or a removal) is held apart until a sync
  // puts it there: Flush a file's data and size, FlushFolderOf every
  // create and removal so far.
  void TrackSyncs();
  // After `count` more calls that change files or put them on disk
  // (writes, cuts, creates, removals and syncs) the machine stops: that
  // call and every later one of any kind fails with kIo, changing nothing.
  void StopAfter(int count);
  // The calls that change files or put them on disk since TrackSyncs.
  int ChangeCalls() const;
  // The changes not on disk now, each one fate: every write and cut (each
  // file's in their order), then every create or removal whose folder
  // entry is not on disk.
  int UnsyncedChanges() const;
  // The power is cut: each unsynced change, in the order UnsyncedChanges
  // counts them, meets `fate(k, pieces)` (pieces: its 512-byte sectors; 1
  // for a cut, a create or a removal, where torn means kept), and the
  // files become what is then on disk. The machine runs again, no change
  // held apart; TrackSyncs starts tracking again.
  void CutPower(const std::function<ChangeFate(int change, int pieces)>& fate);
  // The files, by the names first given, as CutPower with `fate` would
  // leave them; nothing changes.
  std::map<std::string, std::string> PowerCutImage(
      const std::function<ChangeFate(int change, int pieces)>& fate) const;

  FileHandle Open(const char* name) override;
  FileHandle OpenForReading(const char* name) override;
  FileHandle Create(const char* name) override;
  bool Remove(const char* name) override;
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override;
  int64_t Read(FileHandle h, void* buffer, int64_t count) override;
  // Counted and faulted as a read (FileOp::kRead); safe from any thread, as
  // every other call is: one lock guards the files.
  int64_t ReadAt(FileHandle h, int64_t offset, void* buffer, int64_t count) override;
  // Writing past the end fills the gap with zero bytes.
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override;
  bool Truncate(FileHandle h, int64_t size) override;
  // A stamp from a counter that every change of any file advances (putting
  // a file and writing, creating or cutting it).
  int64_t ModifiedTime(FileHandle h) override;
  // The file's number, one for each file put or created (device 1).
  bool Identify(FileHandle h, FileIdentity* identity) override;
  void Close(FileHandle h) override;
  bool Flush(FileHandle h) override;
  bool FlushFolderOf(const char* name) override;
  // The names are taken when the search starts; files put or removed later
  // do not change what FindNext gives.
  bool FindFirst(const char* pattern, char* name, int size) override;
  bool FindNext(char* name, int size) override;
  FileError LastError() const override { return lastError_; }

 private:
  // A write or a cut held apart from the disk.
  struct Change {
    bool cut = false;
    int64_t offset = 0;  // a write's place, a cut's size
    std::string bytes;   // a write's bytes
  };
  struct File {
    std::string name;  // as first given
    std::string bytes;
    int64_t modified = 0;  // the stamp of its last change
    bool readOnly = false;
    int64_t number = 0;  // its file number
    // While syncs are tracked: the bytes on disk, and the changes since.
    std::string synced;
    std::vector<Change> unsynced;
  };
  struct OpenFile {
    std::shared_ptr<File> file;
    int64_t position = 0;
    bool forReading = false;
  };
  struct Fault {
    FileOp op;
    int countdown;  // calls still to pass
    FileError error;
    int times;        // failures still to come; kEveryCall for no end
    int64_t written;  // for a short write, the bytes kept; else -1
  };

  // Counts a call of `op` against the faults; true when one of them makes
  // it fail, which is then copied to `fired`.
  bool Faulted(FileOp op, Fault* fired);
  // Records `error` as the last failure; returns -1, what a failed call of
  // the handle and byte-count operations returns.
  int Fail(FileError error);
  OpenFile* Find(FileHandle h);
  FileHandle OpenOn(std::shared_ptr<File> file, bool forReading = false);
  // Marks `file` as changed now.
  void Touch(File& file) { file.modified = ++clock_; }
  // Gives the next name of the search, or fails with kNotFound at its end.
  bool GiveNextFound(char* name, int size);

  // While syncs are tracked: holds a change of `file` apart from the disk.
  void Hold(File& file, Change change);
  // What a power cut with `fate` leaves: the folder entries, and the bytes
  // on disk of each file they hold.
  void DiskAfterCut(const std::function<ChangeFate(int change, int pieces)>& fate,
                    std::map<std::string, std::shared_ptr<File>>* entries,
                    std::map<const File*, std::string>* disks) const;
  // Whether the machine has stopped: counts a call that changes files or
  // puts them on disk, and fails it (and every call once stopped).
  bool Stopped(bool changes);

  // Makes a new file first called `name`, with its own file number.
  std::shared_ptr<File> NewFile(const std::string& name);
  // Fails with kIsFolder when `name` is a folder. True when it is.
  bool RefusedAsFolder(const char* name);

  std::map<std::string, std::shared_ptr<File>> files_;  // by folded name
  std::map<std::string, std::string> linkNames_;        // a link's name, by folded name
  std::vector<std::string> folders_;                    // folded
  int64_t fileCount_ = 0;                               // the last file number given
  bool fileNumbers_ = true;
  std::map<FileHandle, OpenFile> open_;
  FileHandle nextHandle_ = 5;  // handles 0-4 belong to the standard devices
  std::vector<Fault> faults_;
  struct ByteFault {
    std::string name;  // as first given
    int64_t position;
    FileError error;
  };
  std::vector<ByteFault> byteFaults_;
  std::vector<std::string> found_;  // the names of the last search, in order
  size_t nextFound_ = 0;            // the next of found_ to give
  int calls_[static_cast<int>(FileOp::kAny) + 1] = {};
  // Guards everything here: ReadAt may come from other threads.
  mutable std::mutex mutex_;
  FileError lastError_ = FileError::kNone;
  int64_t clock_ = 0;  // the stamp of the last change of any file
  // Power-loss simulation: whether syncs are tracked, the folder entries
  // on disk (by folded name), the change calls made and those left before
  // the machine stops (-1: it does not).
  bool tracking_ = false;
  std::map<std::string, std::shared_ptr<File>> syncedFiles_;
  int changeCalls_ = 0;
  int stopIn_ = -1;
  bool stopped_ = false;
};

}  // namespace fich::testing
