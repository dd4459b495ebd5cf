/*
 * Names lead through files_ to shared File objects, and open handles hold the same objects, so
 * links, handles and later puts see one set of bytes. A typical operation takes the lock, asks
 * Stopped, then Faulted, and only then checks its arguments and touches a file. While syncs are
 * tracked, changes reach the live bytes at once and are also queued on the File, while
 * syncedFiles_ keeps the names as the disk has them; a power cut replays the queue over the synced
 * bytes. The private helpers expect mutex_ to be held already, since locking it twice on one
 * thread is not allowed.
 */
#include "testing/memory_file_services.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "console/file_pattern.h"

namespace fich::testing {
namespace {

// The key a name is filed under: its letters in lower case.
std::string Folded(const std::string& name) {
  // Only A to Z change and the length stays the same, which FindFirst relies on when it uses the
  // size of a folded drive to skip the drive in an unfolded name.
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The drive prefix of `name` such as "b:", or empty when it has none.
std::string_view DriveOf(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : std::string_view();
}

}  // namespace

// Numbers start at 1 and are not given again, so a file removed and created anew under its old
// name has a different identity.
std::shared_ptr<MemoryFileServices::File> MemoryFileServices::NewFile(const std::string& name) {
  auto file = std::make_shared<File>();
  file->name = name;
  file->number = ++fileCount_;
  return file;
}

// Callers test for a null name first, because Folded builds a std::string from it.
bool MemoryFileServices::RefusedAsFolder(const char* name) {
  if (std::find(folders_.begin(), folders_.end(), Folded(name)) == folders_.end()) return false;
  Fail(FileError::kIsFolder);
  return true;
}

void MemoryFileServices::PutFile(const std::string& name, std::string bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An existing File is refilled in place, which keeps its number, its read-only mark and the
  // handles open on it.
  std::shared_ptr<File>& file = files_[Folded(name)];
  if (file == nullptr) file = NewFile(name);
  file->bytes = std::move(bytes);
  Touch(*file);
  // A file put is on disk, its entry too.
  file->synced = file->bytes;
  // The queue must go with the new synced bytes; older writes left in it would be replayed over
  // them at a power cut. A put passes neither Stopped nor Faulted, so a test can set up files
  // without using up its countdowns.
  file->unsynced.clear();
  if (tracking_) syncedFiles_[Folded(name)] = file;
}

std::string MemoryFileServices::FileContents(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(Folded(name));
  return found == files_.end() ? std::string() : found->second->bytes;
}

bool MemoryFileServices::Exists(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count(Folded(name)) != 0;
}

// Open and Create look at this mark, but Write does not: a handle opened for writing beforehand
// goes on writing. A name with no file is ignored.
void MemoryFileServices::SetReadOnly(const std::string& name, bool readOnly) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(Folded(name));
  if (found != files_.end()) found->second->readOnly = readOnly;
}

bool MemoryFileServices::LinkFile(const std::string& name, const std::string& existing) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = files_.find(Folded(existing));
  if (found == files_.end() || files_.count(Folded(name)) != 0) return false;
  // Both keys now share one File. While syncs are tracked, the new name is itself an unsynced
  // folder entry until FlushFolderOf.
  files_[Folded(name)] = found->second;
  linkNames_[Folded(name)] = name;
  return true;
}

void MemoryFileServices::CopyModifiedTime(const std::string& name, const std::string& other) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto to = files_.find(Folded(name));
  auto from = files_.find(Folded(other));
  if (to != files_.end() && from != files_.end()) to->second->modified = from->second->modified;
}

void MemoryFileServices::PutFolder(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  folders_.push_back(Folded(name));
}

std::vector<std::string> MemoryFileServices::FileNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [key, file] : files_) {
    // The shared File knows only its first name, so a link's own spelling has to come from
    // linkNames_.
    auto link = linkNames_.find(key);
    names.push_back(link != linkNames_.end() ? link->second : file->name);
  }
  return names;
}

std::vector<FileHandle> MemoryFileServices::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<FileHandle> handles;
  for (const auto& entry : open_) handles.push_back(entry.first);
  return handles;
}

std::string MemoryFileServices::HandleName(FileHandle h) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = open_.find(h);
  return found == open_.end() ? std::string() : found->second.file->name;
}

int MemoryFileServices::Calls(FileOp op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_[static_cast<int>(op)];
}

void MemoryFileServices::FailAfter(FileOp op, int count, FileError error, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A fault with no failures left would still fail one call if it were due at once, because
  // Faulted fires a fault before it drops the spent ones.
  if (times == 0) return;
  faults_.push_back(Fault{op, count, error, times, -1});
}

void MemoryFileServices::ShortWriteAfter(int count, int64_t written) {
  std::lock_guard<std::mutex> lock(mutex_);
  // `written` is kept at 0 or above because a negative value marks an ordinary fault, which Write
  // refuses before storing anything.
  faults_.push_back(
      Fault{FileOp::kWrite, count, FileError::kShortWrite, 1, std::max<int64_t>(written, 0)});
}

void MemoryFileServices::TrackSyncs() {
  std::lock_guard<std::mutex> lock(mutex_);
  tracking_ = true;
  // This copies the map but shares the File objects, so comparing pointers per name later tells
  // whether a folder entry has changed, whatever happened to the bytes.
  syncedFiles_ = files_;
  changeCalls_ = 0;
  for (auto& [key, file] : files_) {
    file->synced = file->bytes;
    file->unsynced.clear();
  }
}

void MemoryFileServices::StopAfter(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  stopIn_ = count;
}

int MemoryFileServices::ChangeCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changeCalls_;
}

// Counting needs tracking_, so a StopAfter countdown stands still until TrackSyncs is called. The
// call that stops the machine is counted in changeCalls_, later ones are not.
bool MemoryFileServices::Stopped(bool changes) {
  if (!stopped_ && changes && tracking_) {
    ++changeCalls_;
    // Zero is tested before the decrement, so with StopAfter(2) two change calls pass, taking
    // stopIn_ from 2 to 0, and the third stops. At -1 neither line acts.
    if (stopIn_ == 0) stopped_ = true;
    if (stopIn_ > 0) --stopIn_;
  }
  if (stopped_) Fail(FileError::kIo);
  return stopped_;
}

void MemoryFileServices::Hold(File& file, Change change) {
  if (tracking_) file.unsynced.push_back(std::move(change));
}

namespace {

// The 512-byte sectors of a file that `count` bytes at `offset` reach.
int SectorPieces(int64_t offset, int64_t count) {
  // An empty write still counts as one piece. Otherwise the sectors of the first and last byte
  // decide: 600 bytes at offset 500 end at byte 1099, so they reach sectors 0 to 2, three pieces.
  if (count <= 0) return 1;
  return static_cast<int>((offset + count - 1) / 512 - offset / 512 + 1);
}

// Writes `bytes` at `offset` of `disk`, zero bytes filling a gap.
void PutBytes(std::string& disk, int64_t offset, std::string_view bytes) {
  if (bytes.empty()) return;
  const size_t end = static_cast<size_t>(offset) + bytes.size();
  // The disk can be shorter than the offset when an earlier write was dropped and this one kept;
  // the lost stretch then reads as zeros.
  if (disk.size() < end) disk.resize(end, '\0');
  std::memcpy(disk.data() + offset, bytes.data(), bytes.size());
}

}  // namespace

// The order and the rules for counting must match DiskAfterCut, which numbers the changes it
// passes to `fate` in the same way.
int MemoryFileServices::UnsyncedChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<const File*> seen;
  int count = 0;
  // Both maps are walked because a file removed since the last folder sync is only in syncedFiles_
  // and a new one only in files_. The set keeps a file reached by several names or by both maps
  // from being counted twice.
  for (const auto* map : {&files_, &syncedFiles_}) {
    for (const auto& [key, file] : *map) {
      if (seen.insert(file.get()).second) count += static_cast<int>(file->unsynced.size());
    }
  }
  std::set<std::string> names;
  for (const auto& [key, file] : files_) names.insert(key);
  for (const auto& [key, file] : syncedFiles_) names.insert(key);
  for (const std::string& key : names) {
    auto now = files_.find(key);
    auto disk = syncedFiles_.find(key);
    // Entries are compared as File pointers. A name removed and created again since the last
    // folder sync is one change, and one created and removed again is none. A newly created, empty
    // file counts twice in all: its cut to size 0 and its entry.
    if ((now == files_.end() ? nullptr : now->second) !=
        (disk == syncedFiles_.end() ? nullptr : disk->second)) {
      ++count;
    }
  }
  return count;
}

// First works out the disk bytes of each file in either map, then which File each name leads to.
// `fate` runs with the lock held, so it must not call back into this object.
void MemoryFileServices::DiskAfterCut(const std::function<ChangeFate(int change, int pieces)>& fate,
                                      std::map<std::string, std::shared_ptr<File>>* entries,
                                      std::map<const File*, std::string>* disks) const {
  int k = 0;
  for (const auto* map : {&files_, &syncedFiles_}) {
    for (const auto& [key, file] : *map) {
      // A file already worked out is skipped, so its changes use up no more numbers.
      if (disks->count(file.get()) != 0) continue;
      std::string disk = file->synced;
      for (const Change& c : file->unsynced) {
        const int64_t count = static_cast<int64_t>(c.bytes.size());
        const ChangeFate f = fate(k++, c.cut ? 1 : SectorPieces(c.offset, count));
        // The number is used up even for a dropped change, so the fates of the later ones do not
        // shift.
        if (f.kind == ChangeFate::kDropped) continue;
        if (c.cut) {
          // A cut has a single piece and is applied whole whether its fate is kept or torn; it can
          // also lengthen the file with zeros.
          disk.resize(static_cast<size_t>(c.offset), '\0');
        } else if (f.kind == ChangeFate::kKept) {
          PutBytes(disk, c.offset, c.bytes);
        } else {
          // Each sector's part of the write, kept or not as its bit says.
          int64_t at = c.offset;
          for (int piece = 0; at < c.offset + count; ++piece) {
            // The piece ends at the next sector boundary or at the end of the write. For 600 bytes
            // at 500 the pieces are 500-511, 512-1023 and 1024-1099, and `pieces` of 5 keeps the
            // first and the last.
            const int64_t end = std::min(c.offset + count, (at / 512 + 1) * 512);
            if ((f.pieces >> (piece % 64) & 1) != 0) {
              PutBytes(disk, at, std::string_view(c.bytes).substr(at - c.offset, end - at));
            }
            at = end;
          }
        }
      }
      (*disks)[file.get()] = std::move(disk);
    }
  }
  std::set<std::string> names;
  for (const auto& [key, file] : files_) names.insert(key);
  for (const auto& [key, file] : syncedFiles_) names.insert(key);
  for (const std::string& key : names) {
    auto now = files_.find(key);
    auto disk = syncedFiles_.find(key);
    std::shared_ptr<File> current = now == files_.end() ? nullptr : now->second;
    std::shared_ptr<File> synced = disk == syncedFiles_.end() ? nullptr : disk->second;
    // `fate` is asked, and a number used, only where the entry differs. A dropped change brings
    // back the old File: a removed name returns, and a created one is left out because its synced
    // side is null.
    if (current != synced && fate(k++, 1).kind == ChangeFate::kDropped) current = synced;
    if (current != nullptr) (*entries)[key] = current;
  }
}

std::map<std::string, std::string> MemoryFileServices::PowerCutImage(
    const std::function<ChangeFate(int change, int pieces)>& fate) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::shared_ptr<File>> entries;
  std::map<const File*, std::string> disks;
  DiskAfterCut(fate, &entries, &disks);
  std::map<std::string, std::string> image;
  // The lookup cannot miss, since each entry's File came from one of the two maps walked for
  // `disks`. Links to one file fall together under its first name.
  for (const auto& [key, file] : entries) image[file->name] = disks.at(file.get());
  return image;
}

void MemoryFileServices::CutPower(const std::function<ChangeFate(int change, int pieces)>& fate) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::shared_ptr<File>> entries;
  std::map<const File*, std::string> disks;
  DiskAfterCut(fate, &entries, &disks);
  for (auto& [key, file] : entries) {
    // The result becomes both the live and the synced bytes, and the queue is emptied, so the
    // files start again with nothing pending.
    file->bytes = disks.at(file.get());
    file->synced = file->bytes;
    file->unsynced.clear();
    Touch(*file);
  }
  // Names whose creation was lost disappear here, but a handle still open on such a file keeps its
  // File alive.
  files_ = entries;
  syncedFiles_ = files_;
  tracking_ = false;
  stopped_ = false;
  stopIn_ = -1;
}

// Every fault on `op` or on any operation counts the call; of those that
// fire together the one set first gives the failure.
bool MemoryFileServices::Faulted(FileOp op, Fault* fired) {
  // Calls refused by Stopped do not get this far and are not counted; calls that fail later for
  // another reason are.
  ++calls_[static_cast<int>(op)];
  ++calls_[static_cast<int>(FileOp::kAny)];
  bool failed = false;
  for (Fault& fault : faults_) {
    if (fault.op != op && fault.op != FileOp::kAny) continue;
    // With a countdown of 2, two calls pass and the third fires the fault.
    if (fault.countdown > 0) {
      --fault.countdown;
      continue;
    }
    if (!failed) *fired = fault;
    failed = true;
    // Each due fault uses up one failure, even when an earlier one supplies the error. kEveryCall
    // is negative, so it is not decremented and never reaches the 0 that removes a fault.
    if (fault.times > 0) --fault.times;
  }
  std::erase_if(faults_, [](const Fault& fault) { return fault.times == 0; });
  return failed;
}

int MemoryFileServices::Fail(FileError error) {
  lastError_ = error;
  return -1;
}

// The pointer leads into open_ and is good until that handle is closed; callers use it only under
// the lock they already hold.
MemoryFileServices::OpenFile* MemoryFileServices::Find(FileHandle h) {
  auto found = open_.find(h);
  if (found == open_.end()) {
    Fail(FileError::kOther);
    return nullptr;
  }
  return &found->second;
}

FileHandle MemoryFileServices::OpenOn(std::shared_ptr<File> file, bool forReading) {
  // Handles only count up, so a closed one is not given out again and stays invalid.
  FileHandle h = nextHandle_++;
  open_[h] = OpenFile{std::move(file), 0, forReading};
  return h;
}

FileHandle MemoryFileServices::Open(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(false)) return -1;
  Fault fired = {};
  if (Faulted(FileOp::kOpen, &fired)) return Fail(fired.error);
  if (name == nullptr || name[0] == 0) return Fail(FileError::kBadName);
  if (RefusedAsFolder(name)) return -1;
  auto found = files_.find(Folded(name));
  if (found == files_.end()) return Fail(FileError::kNotFound);
  // Refused already at the open, not at the first write; OpenForReading leaves this test out and
  // marks its handle instead.
  if (found->second->readOnly) return Fail(FileError::kNoPermission);
  return OpenOn(found->second);
}

FileHandle MemoryFileServices::OpenForReading(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(false)) return -1;
  Fault fired = {};
  if (Faulted(FileOp::kOpen, &fired)) return Fail(fired.error);
  if (name == nullptr || name[0] == 0) return Fail(FileError::kBadName);
  if (RefusedAsFolder(name)) return -1;
  auto found = files_.find(Folded(name));
  if (found == files_.end()) return Fail(FileError::kNotFound);
  return OpenOn(found->second, true);
}

FileHandle MemoryFileServices::Create(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(true)) return -1;
  Fault fired = {};
  if (Faulted(FileOp::kCreate, &fired)) return Fail(fired.error);
  if (name == nullptr || name[0] == 0) return Fail(FileError::kBadName);
  if (RefusedAsFolder(name)) return -1;
  std::shared_ptr<File>& file = files_[Folded(name)];
  if (file == nullptr) file = NewFile(name);
  // This must come before the clearing, so that a refused create leaves the contents alone.
  if (file->readOnly) return Fail(FileError::kNoPermission);
  // An existing file is emptied in place and keeps its number; its other names and open handles
  // see it empty too.
  file->bytes.clear();
  Hold(*file, Change{true, 0, {}});
  Touch(*file);
  return OpenOn(file);
}

bool MemoryFileServices::Remove(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(true)) return false;
  Fault fired = {};
  if (Faulted(FileOp::kRemove, &fired)) {
    Fail(fired.error);
    return false;
  }
  // Only the name goes. Open handles, other links and, while syncs are tracked, the synced entry
  // may still hold the File, so its bytes outlive the removal.
  if (name == nullptr || files_.erase(Folded(name)) == 0) {
    Fail(FileError::kNotFound);
    return false;
  }
  linkNames_.erase(Folded(name));
  return true;
}

int64_t MemoryFileServices::Seek(FileHandle h, int64_t offset, SeekOrigin origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(false)) return -1;
  Fault fired = {};
  if (Faulted(FileOp::kSeek, &fired)) return Fail(fired.error);
  OpenFile* open = Find(h);
  if (open == nullptr) return -1;
  int64_t base = origin == SeekOrigin::kEnd ? static_cast<int64_t>(open->file->bytes.size()) : 0;
  // The first test avoids overflow in base + offset, and the second then refuses a place before
  // the start. In a 10-byte file, -4 from the end gives 6. A place past the end is allowed.
  if (offset > std::numeric_limits<int64_t>::max() - base || base + offset < 0) {
    return Fail(FileError::kOther);
  }
  open->position = base + offset;
  return open->position;
}

void MemoryFileServices::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
  byteFaults_.clear();
}

void MemoryFileServices::FailReadsOfByte(const std::string& name, int64_t position,
                                         FileError error) {
  std::lock_guard<std::mutex> lock(mutex_);
  byteFaults_.push_back({name, position, error});
}

int64_t MemoryFileServices::Read(FileHandle h, void* buffer, int64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(false)) return -1;
  Fault fired = {};
  if (Faulted(FileOp::kRead, &fired)) return Fail(fired.error);
  OpenFile* open = Find(h);
  if (open == nullptr) return -1;
  if (count < 0) return Fail(FileError::kOther);
  const std::string& bytes = open->file->bytes;
  int64_t size = static_cast<int64_t>(bytes.size());
  // At or past the end this is 0, which is a successful read of nothing and not a failure.
  int64_t n = open->position >= size ? 0 : std::min(count, size - open->position);
  // The range uses the clamped count, so a position past the end of the file does not fire. With a
  // fault at byte 100, 10 bytes from 90 pass and 11 fail. The name must equal the File's first
  // name exactly, case included. A failure leaves the position where it was.
  for (const ByteFault& b : byteFaults_) {
    if (b.name == open->file->name && b.position >= open->position &&
        b.position < open->position + n) {
      return Fail(b.error);
    }
  }
  if (n > 0) std::memcpy(buffer, bytes.data() + open->position, n);
  open->position += n;
  return n;
}

int64_t MemoryFileServices::ReadAt(FileHandle h, int64_t offset, void* buffer, int64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted and faulted as a read, but LastError stays as it was.
  if (stopped_) return -1;
  Fault fired = {};
  if (Faulted(FileOp::kRead, &fired)) return -1;
  auto open = open_.find(h);
  if (open == open_.end() || offset < 0 || count < 0) return -1;
  const std::string& bytes = open->second.file->bytes;
  const int64_t size = static_cast<int64_t>(bytes.size());
  const int64_t n = offset >= size ? 0 : std::min(count, size - offset);
  for (const ByteFault& b : byteFaults_) {
    if (b.name == open->second.file->name && b.position >= offset && b.position < offset + n) {
      return -1;
    }
  }
  if (n > 0) std::memcpy(buffer, bytes.data() + offset, n);
  return n;
}

int64_t MemoryFileServices::Write(FileHandle h, const void* buffer, int64_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(true)) return -1;
  Fault fired = {};
  bool faulted = Faulted(FileOp::kWrite, &fired);
  // An ordinary fault ends here with nothing stored; a short write goes on to the handle checks
  // and stores its part.
  if (faulted && fired.written < 0) return Fail(fired.error);
  OpenFile* open = Find(h);
  if (open == nullptr) return -1;
  if (count < 0) return Fail(FileError::kOther);
  if (open->forReading) return Fail(FileError::kNoPermission);
  // A short write keeps fewer bytes than asked, as a filling disk does.
  int64_t n = faulted ? std::min(fired.written, std::max<int64_t>(count - 1, 0)) : count;
  std::string& bytes = open->file->bytes;
  if (n > 0) {
    size_t end = static_cast<size_t>(open->position + n);
    // Writing 3 bytes at position 10 of a 4-byte file makes it 13 long, with zeros in bytes 4 to
    // 9.
    if (bytes.size() < end) bytes.resize(end, '\0');
    std::memcpy(bytes.data() + open->position, buffer, n);
    // Only the bytes really stored are queued, so a power cut cannot bring back the part a short
    // write left out.
    Hold(*open->file,
         Change{false, open->position, std::string(static_cast<const char*>(buffer), n)});
  }
  // The position moves past the stored part even when the call then fails, so a retry continues
  // after it unless the caller seeks back.
  open->position += n;
  if (n > 0) Touch(*open->file);
  if (faulted) return Fail(fired.error);
  return count;
}

bool MemoryFileServices::Truncate(FileHandle h, int64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(true)) return false;
  Fault fired = {};
  if (Faulted(FileOp::kTruncate, &fired)) {
    Fail(fired.error);
    return false;
  }
  OpenFile* open = Find(h);
  if (open == nullptr) return false;
  if (size < 0 || open->forReading) {
    Fail(size < 0 ? FileError::kOther : FileError::kNoPermission);
    return false;
  }
  // A larger size extends the file with zeros. Handle positions stay as they are, even when they
  // now lie past the end.
  open->file->bytes.resize(static_cast<size_t>(size), '\0');
  Hold(*open->file, Change{true, size, {}});
  Touch(*open->file);
  return true;
}

int64_t MemoryFileServices::ModifiedTime(FileHandle h) {
  std::lock_guard<std::mutex> lock(mutex_);
  OpenFile* open = Find(h);
  return open == nullptr ? -1 : open->file->modified;
}

bool MemoryFileServices::Identify(FileHandle h, FileIdentity* identity) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(false)) return false;
  Fault fired = {};
  if (Faulted(FileOp::kIdentify, &fired)) {
    Fail(fired.error);
    return false;
  }
  // Names linked to one file give equal identities, as the number belongs to the File and not to
  // the name.
  OpenFile* open = Find(h);
  if (open == nullptr) return false;
  *identity = fileNumbers_ ? FileIdentity{true, 1, static_cast<uint64_t>(open->file->number)}
                           : FileIdentity{};
  return true;
}

void MemoryFileServices::Close(FileHandle h) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unknown handle is ignored. The File itself goes once no name or other handle holds it.
  open_.erase(h);
}

bool MemoryFileServices::Flush(FileHandle h) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(true)) return false;
  Fault fired = {};
  if (Faulted(FileOp::kFlush, &fired)) {
    Fail(fired.error);
    return false;
  }
  OpenFile* open = Find(h);
  if (open == nullptr) return false;
  // This settles the contents only. A new file also needs FlushFolderOf, or a power cut may still
  // drop its name.
  open->file->synced = open->file->bytes;
  open->file->unsynced.clear();
  return true;
}

bool MemoryFileServices::FlushFolderOf(const char* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(true)) return false;
  Fault fired = {};
  if (Faulted(FileOp::kFlushFolder, &fired)) {
    Fail(fired.error);
    return false;
  }
  if (name == nullptr || name[0] == 0) {
    Fail(FileError::kBadName);
    return false;
  }
  // One folder holds every file here.
  if (tracking_) syncedFiles_ = files_;
  return true;
}

bool MemoryFileServices::FindFirst(const char* pattern, char* name, int size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Stopped(false)) return false;
  Fault fired = {};
  if (Faulted(FileOp::kFind, &fired)) {
    Fail(fired.error);
    return false;
  }
  // The old results go before the pattern is checked, so after a bad pattern FindNext finds
  // nothing left over from an earlier search.
  found_.clear();
  nextFound_ = 0;
  if (pattern == nullptr || pattern[0] == 0) {
    Fail(FileError::kBadName);
    return false;
  }
  std::string drive = Folded(std::string(DriveOf(pattern)));
  // For "B:*.txt" the drive is "b:" and the rest "*.txt". The names kept in found_ have no drive
  // either.
  const char* rest = pattern + drive.size();
  if (rest[0] == 0) {
    Fail(FileError::kBadName);
    return false;
  }
  // The keys are folded, so their drives compare with the folded one.
  for (const auto& [key, file] : files_) {
    if (DriveOf(key) != drive) continue;
    auto link = linkNames_.find(key);
    const char* stored =
        (link != linkNames_.end() ? link->second : file->name).c_str() + drive.size();
    if (MatchesFilePattern(rest, stored)) found_.push_back(stored);
  }
  std::sort(found_.begin(), found_.end(), FileNameBefore);
  return GiveNextFound(name, size);
}

bool MemoryFileServices::FindNext(char* name, int size) {
  std::lock_guard<std::mutex> lock(mutex_);
  Fault fired = {};
  if (Faulted(FileOp::kFind, &fired)) {
    Fail(fired.error);
    return false;
  }
  return GiveNextFound(name, size);
}

bool MemoryFileServices::GiveNextFound(char* name, int size) {
  // The index moves only when a name is given, so calls past the end keep failing with kNotFound.
  // A first search without matches fails here too.
  if (nextFound_ >= found_.size()) {
    Fail(FileError::kNotFound);
    return false;
  }
  PutFoundName(found_[nextFound_++], name, size);
  return true;
}

}  // namespace fich::testing
