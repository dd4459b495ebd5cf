#include "platform/posix_file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "console/file_pattern.h"

namespace fich {
namespace {

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

// The reason a system call gave, in the program's terms.
FileError ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileError::kNotFound;
    case EACCES:
    case EPERM:
    case EBADF:  // a write through a handle opened for reading
    case EROFS:
    case ETXTBSY:
      return FileError::kNoPermission;
    case EISDIR:
      return FileError::kIsFolder;
    case ENAMETOOLONG:
    case EILSEQ:
      return FileError::kBadName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kNoSpace;
    case EIO:
      return FileError::kIo;
    default:
      return FileError::kOther;
  }
}

// The entry of `folder` that is called `name` without regard to case: the
// exact spelling when it is there, else the first in byte order; `name`
// itself when none matches or the folder cannot be read.
std::string MatchFolderEntry(const std::string& folder, const char* name) {
  std::string match = name;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return match;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name) != 0) continue;
    if (std::strcmp(entry->d_name, name) == 0) {
      match = name;
      break;
    }
    if (!found || std::strcmp(entry->d_name, match.c_str()) < 0) {
      match = entry->d_name;
      found = true;
    }
  }
  closedir(dir);
  return match;
}

// A folder scan costs about as much for each of these bytes of the folder
// (its size as stat tells it) as one look-up of a name in it.
constexpr int64_t kFolderBytesPerLookUp = 150;
// A name with more letters than this is always matched by a scan.
constexpr int kMostLettersLookedUp = 16;

// The entry of `folder` that is called `name` without regard to case, found
// by looking up its spellings one by one: those of its bytes that have
// another case take either, and the spellings are tried in byte order, so
// the first one there is the one a scan would choose. False when the
// spellings are too many to be cheaper than a scan of the folder, which
// must then be read; else true, with `*match` the entry or `name` itself
// when none is there.
bool LookUpSpellings(const std::string& folder, const char* name, std::string* match) {
  std::string spelling = name;
  // For each byte that has two cases, its place and both of them, the
  // lower byte value first.
  struct Choice {
    size_t at;
    char first;
    char second;
  };
  std::vector<Choice> choices;
  for (size_t i = 0; i < spelling.size(); ++i) {
    const int c = static_cast<unsigned char>(spelling[i]);
    const int other = std::toupper(c) != c ? std::toupper(c) : std::tolower(c);
    if (other == c) continue;
    if (choices.size() == kMostLettersLookedUp) return false;
    choices.push_back(
        {i, static_cast<char>(std::min(c, other)), static_cast<char>(std::max(c, other))});
  }
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 ||
      (int64_t{1} << choices.size()) * kFolderBytesPerLookUp >= info.st_size) {
    return false;
  }
  const std::string prefix = folder + "/";
  // The spellings in byte order: the first choice is the highest bit.
  const uint64_t count = uint64_t{1} << choices.size();
  for (uint64_t k = 0; k < count; ++k) {
    for (size_t b = 0; b < choices.size(); ++b) {
      const bool second = (k >> (choices.size() - 1 - b) & 1) != 0;
      spelling[choices[b].at] = second ? choices[b].second : choices[b].first;
    }
    if (lstat((prefix + spelling).c_str(), &info) == 0) {
      *match = spelling;
      return true;
    }
  }
  *match = name;
  return true;
}

// Whether `entry` of `dir` is a regular file, or a symbolic link to one, as
// open would find it.
bool IsRegularFile(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  // Some file systems leave the type unknown; a link is followed.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info;
  return fstatat(dirfd(dir), entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

PosixFileServices::PosixFileServices()
    : PosixFileServices([](const char* variable) -> const char* { return std::getenv(variable); }) {
}

PosixFileServices::PosixFileServices(const Lookup& lookup) {
  char variable[] = "FICH_DRIVE_A";
  for (int drive = 0; drive < kDriveCount; ++drive) {
    variable[sizeof variable - 2] = static_cast<char>('A' + drive);
    const char* folder = lookup(variable);
    if (folder != nullptr) driveFolders_[drive] = folder;
  }
}

PosixFileServices::~PosixFileServices() {
  for (const auto& open : positions_) close(open.first);
}

bool PosixFileServices::SplitName(const char* name, std::string* folder, const char** rest) {
  if (name == nullptr || name[0] == 0) {
    lastError_ = FileError::kBadName;
    return false;
  }
  folder->assign(1, '.');
  if (name[1] == ':') {
    int drive = std::tolower(static_cast<unsigned char>(name[0])) - 'a';
    if (drive < 0 || drive >= kDriveCount || driveFolders_[drive].empty()) {
      lastError_ = FileError::kNoDrive;
      return false;
    }
    *folder = driveFolders_[drive];
    name += 2;
  }
  // One file name only: a folder path is not a name a user can type here.
  if (name[0] == 0 || std::strpbrk(name, "/\\") != nullptr) {
    lastError_ = FileError::kBadName;
    return false;
  }
  *rest = name;
  return true;
}

bool PosixFileServices::Resolve(const char* name, Resolved* out) {
  const char* rest = nullptr;
  if (!SplitName(name, &out->folder, &rest)) return false;
  out->path = out->folder + "/" + rest;
  // The name as typed is its own match when it is there (a dangling link
  // too, as the folder lists it): only a missing one costs more.
  struct stat info;
  if (lstat(out->path.c_str(), &info) == 0) return true;
  // In a large folder, looking up each spelling of a short name is cheaper.
  std::string match;
  if (!LookUpSpellings(out->folder, rest, &match)) {
    ++folderScans_;
    match = MatchFolderEntry(out->folder, rest);
  }
  out->path = out->folder + "/" + match;
  return true;
}

FileHandle PosixFileServices::OpenResolved(const char* name, int flags) {
  Resolved resolved;
  if (!Resolve(name, &resolved)) return kNoHandle;
  // What is not a regular file is refused before it is opened for writing.
  struct stat info;
  if ((flags & O_ACCMODE) != O_RDONLY && stat(resolved.path.c_str(), &info) == 0 &&
      !S_ISREG(info.st_mode)) {
    lastError_ = S_ISDIR(info.st_mode) ? FileError::kIsFolder : FileError::kNotRegular;
    return kNoHandle;
  }
  int fd;
  // A pipe or device does not hold the open up waiting for its other end.
  do {
    fd = open(resolved.path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    lastError_ = ErrorFromErrno(errno);
    return kNoHandle;
  }
  // Checked again on what was opened: the entry may have changed since.
  FileError refused = FileError::kNone;
  if (fstat(fd, &info) != 0) {
    refused = ErrorFromErrno(errno);
  } else if (S_ISDIR(info.st_mode)) {
    refused = FileError::kIsFolder;
  } else if (!S_ISREG(info.st_mode) && (flags & O_ACCMODE) != O_RDONLY) {
    refused = FileError::kNotRegular;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    refused = ErrorFromErrno(errno);
  }
  if (refused != FileError::kNone) {
    close(fd);
    lastError_ = refused;
    return kNoHandle;
  }
  positions_[fd] = 0;
  return fd;
}

FileHandle PosixFileServices::Open(const char* name) { return OpenResolved(name, O_RDWR); }

FileHandle PosixFileServices::OpenForReading(const char* name) {
  return OpenResolved(name, O_RDONLY);
}

FileHandle PosixFileServices::Create(const char* name) {
  return OpenResolved(name, O_RDWR | O_CREAT | O_TRUNC);
}

bool PosixFileServices::Remove(const char* name) {
  Resolved resolved;
  if (!Resolve(name, &resolved)) return false;
  if (unlink(resolved.path.c_str()) != 0) {
    lastError_ = ErrorFromErrno(errno);
    return false;
  }
  return true;
}

int64_t* PosixFileServices::PositionOf(FileHandle h) {
  auto open = positions_.find(h);
  if (open == positions_.end()) {
    lastError_ = FileError::kOther;
    return nullptr;
  }
  return &open->second;
}

int64_t PosixFileServices::Seek(FileHandle h, int64_t offset, SeekOrigin origin) {
  int64_t* position = PositionOf(h);
  if (position == nullptr) return -1;
  int64_t base = 0;
  if (origin == SeekOrigin::kEnd) {
    struct stat info;
    if (fstat(h, &info) != 0) {
      lastError_ = ErrorFromErrno(errno);
      return -1;
    }
    base = info.st_size;
  }
  if (offset > std::numeric_limits<int64_t>::max() - base || base + offset < 0) {
    lastError_ = FileError::kOther;
    return -1;
  }
  *position = base + offset;
  return *position;
}

int64_t PosixFileServices::Read(FileHandle h, void* buffer, int64_t count) {
  int64_t* position = PositionOf(h);
  if (position == nullptr) return -1;
  if (count < 0) {
    lastError_ = FileError::kOther;
    return -1;
  }
  ssize_t n;
  do {
    n = pread(h, buffer, static_cast<size_t>(count), *position);
  } while (n < 0 && errno == EINTR);
  // A pipe has no positions: it is read in its own order.
  if (n < 0 && errno == ESPIPE) {
    do {
      n = read(h, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
  }
  if (n < 0) {
    lastError_ = ErrorFromErrno(errno);
    return -1;
  }
  *position += n;
  return n;
}

int64_t PosixFileServices::ReadAt(FileHandle h, int64_t offset, void* buffer, int64_t count) {
  // The handle is the descriptor itself: nothing shared with the other
  // calls is looked at, so that any thread may call this.
  if (h < 0 || offset < 0 || count < 0) return -1;
  ssize_t n;
  do {
    n = pread(h, buffer, static_cast<size_t>(count), offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t PosixFileServices::Write(FileHandle h, const void* buffer, int64_t count) {
  int64_t* position = PositionOf(h);
  if (position == nullptr) return -1;
  if (count < 0) {
    lastError_ = FileError::kOther;
    return -1;
  }
  if (count == 0) return 0;
  // An interrupted call has written nothing, so it may be repeated.
  ssize_t n;
  do {
    n = pwrite(h, buffer, static_cast<size_t>(count), *position);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    lastError_ = ErrorFromErrno(errno);
    return -1;
  }
  *position += n;
  if (n < count) {
    lastError_ = FileError::kShortWrite;
    return -1;
  }
  return n;
}

bool PosixFileServices::Truncate(FileHandle h, int64_t size) {
  if (PositionOf(h) == nullptr) return false;
  int result;
  do {
    result = ftruncate(h, size);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    lastError_ = ErrorFromErrno(errno);
    return false;
  }
  return true;
}

int64_t PosixFileServices::ModifiedTime(FileHandle h) {
  if (PositionOf(h) == nullptr) return -1;
  struct stat info;
  if (fstat(h, &info) != 0) {
    lastError_ = ErrorFromErrno(errno);
    return -1;
  }
  return int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
}

bool PosixFileServices::Identify(FileHandle h, FileIdentity* identity) {
  if (PositionOf(h) == nullptr) return false;
  struct stat info;
  if (fstat(h, &info) != 0) {
    lastError_ = ErrorFromErrno(errno);
    return false;
  }
  *identity =
      FileIdentity{true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

void PosixFileServices::Close(FileHandle h) {
  if (positions_.erase(h) == 0) return;
  // The descriptor is gone after close even when it reports a failure.
  close(h);
}

bool PosixFileServices::Flush(FileHandle h) {
  if (PositionOf(h) == nullptr) return false;
  if (fdatasync(h) != 0) {
    lastError_ = ErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool PosixFileServices::FlushFolderOf(const char* name) {
  Resolved resolved;
  if (!Resolve(name, &resolved)) return false;
  int fd = open(resolved.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = ErrorFromErrno(errno);
    return false;
  }
  bool synced = fsync(fd) == 0;
  if (!synced) lastError_ = ErrorFromErrno(errno);
  close(fd);
  return synced;
}

bool PosixFileServices::FindFirst(const char* pattern, char* name, int size) {
  // A failed start leaves no names from an earlier search behind.
  found_.clear();
  nextFound_ = 0;
  std::string folder;
  const char* rest = nullptr;
  if (!SplitName(pattern, &folder, &rest)) return false;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    lastError_ = ErrorFromErrno(errno);
    return false;
  }
  std::vector<std::string> names;
  int readError = 0;
  while (true) {
    // readdir reports its failure only through errno.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      readError = errno;
      break;
    }
    if (MatchesFilePattern(rest, entry->d_name) && IsRegularFile(dir, *entry)) {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
  if (readError != 0) {
    lastError_ = ErrorFromErrno(readError);
    return false;
  }
  std::sort(names.begin(), names.end(), FileNameBefore);
  found_ = std::move(names);
  return FindNext(name, size);
}

bool PosixFileServices::FindNext(char* name, int size) {
  if (nextFound_ >= found_.size()) {
    lastError_ = FileError::kNotFound;
    return false;
  }
  PutFoundName(found_[nextFound_++], name, size);
  return true;
}

}  // namespace fich
