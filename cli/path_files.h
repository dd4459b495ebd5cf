// File names as a shell gives them: paths into any folder, and names too
// long for a file slot, reached through the slot's short names. Each file
// is made known under a name a slot can hold (its own name when that fits
// and is free); that name and the index file name derived from it lead to
// the file and its index in the file's folder. Every other name goes to
// the plain file services as it is, drive letters included.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "console/devices.h"

namespace fich {

class PathFileServices : public FileServices {
 public:
  // File services for one host folder, reached as drive a: of them.
  using FolderFiles = std::function<std::unique_ptr<FileServices>(const std::string& folder)>;

  PathFileServices(FileServices& plain, FolderFiles folderFiles);

  // Makes `path` reachable and sets *name to the name a slot is to hold for
  // it. False with *error set when the path names no file (it ends in a
  // slash) or names an index file, whose own index it would be.
  bool Map(const std::string& path, std::string* name, std::string* error);
  // Whether `name` is a file's own name as Map gave it (not a stand-in).
  bool IsOwnName(const std::string& name) const;
  // Forgets the file made known as `name` (and its index).
  void Unmap(const std::string& name);
  // Replaces each stand-in name in `text` by the path it stands for.
  std::string Explain(const std::string& text) const;

  FileHandle Open(const char* name) override;
  FileHandle OpenForReading(const char* name) override;
  FileHandle Create(const char* name) override;
  bool Remove(const char* name) override;
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override;
  int64_t Read(FileHandle h, void* buffer, int64_t count) override;
  // May come from another thread, as the interface allows.
  int64_t ReadAt(FileHandle h, int64_t offset, void* buffer, int64_t count) override;
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override;
  bool Truncate(FileHandle h, int64_t size) override;
  int64_t ModifiedTime(FileHandle h) override;
  bool Identify(FileHandle h, FileIdentity* identity) override;
  void Close(FileHandle h) override;
  bool Flush(FileHandle h) override;
  bool FlushFolderOf(const char* name) override;
  // A pattern that is a name made known searches that file's folder.
  bool FindFirst(const char* pattern, char* name, int size) override;
  bool FindNext(char* name, int size) override;
  FileError LastError() const override { return last_->LastError(); }

 private:
  // Where a slot's name leads: the services and the name they know.
  struct Target {
    FileServices* files = nullptr;
    std::string name;
    std::string shown;  // what the user calls it
    bool standIn = false;
  };

  // The services and name `name` leads to.
  Target Find(const char* name);
  // The services holding handle `h`.
  FileServices& Owner(FileHandle h);
  FileHandle Opened(const Target& t, FileHandle h);

  // Where the files of one stem lie: beside the file of that stem mapped
  // in a folder.
  struct Beside {
    FileServices* files = nullptr;
    std::string folder;  // as the user gave it, with its slash
    int uses = 0;        // the mapped files of the stem there
  };

  FileServices& plain_;
  FolderFiles folderFiles_;
  std::map<std::string, Beside> stems_;  // by the stem, folded to lower case
  std::map<std::string, std::unique_ptr<FileServices>> folders_;
  std::map<std::string, Target> names_;          // by the slot's name, folded to lower case
  std::map<FileHandle, FileServices*> handles_;  // guarded by handlesLock_
  mutable std::mutex handlesLock_;
  FileServices* last_;
  FileServices* finder_;  // the services of the search FindFirst started
  int standIns_ = 0;
};

}  // namespace fich
