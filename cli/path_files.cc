#include "cli/path_files.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "storage/card_format.h"
#include "storage/storage_state.h"

namespace fich {
namespace {

std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string IndexNameOf(const std::string& name) {
  char index[kIndexNameSize];
  MakeIndexFileName(name.c_str(), index);
  return index;
}

// A name's stem: up to its first '.'.
std::string StemOf(const std::string& name) { return name.substr(0, name.find('.')); }

// The longest name a slot holds.
constexpr size_t kSlotNameLength = kSlotNameSize - 1;
// A drive letter and its colon, as the folder services know their folder.
const char kFolderDrive[] = "a:";

}  // namespace

PathFileServices::PathFileServices(FileServices& plain, FolderFiles folderFiles)
    : plain_(plain), folderFiles_(std::move(folderFiles)), last_(&plain), finder_(&plain) {}

bool PathFileServices::Map(const std::string& path, std::string* name, std::string* error) {
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    *error = "not a file name";
    return false;
  }
  const std::string index = IndexNameOf(base);
  if (Folded(index) == Folded(base)) {
    *error = "the .map extension is for index files";
    return false;
  }
  Target source;
  Target map;
  source.shown = path;
  map.shown = slash == std::string::npos ? index : path.substr(0, slash + 1).append(index);
  if (slash == std::string::npos) {
    source.files = map.files = &plain_;
    source.name = path;
    map.name = index;
  } else {
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    auto& files = folders_[folder];
    if (!files) files = folderFiles_(folder);
    source.files = map.files = files.get();
    source.name = std::string(kFolderDrive).append(base);
    map.name = std::string(kFolderDrive).append(index);
  }
  // The file's own name serves when a slot holds it and it is not taken;
  // in the current folder a name that fits needs no stand-in at all, and a
  // drive letter in front of it goes through that drive's folder.
  std::string slotName = base;
  const bool fits = base.size() <= kSlotNameLength &&
                    (slash == std::string::npos || base.find(':') == std::string::npos);
  // The files of its stem, which share its index, are looked for beside
  // it, unless files of that stem are mapped in two places.
  Beside& beside = stems_[Folded(StemOf(base))];
  if (beside.uses > 0 && beside.files != source.files) beside.files = nullptr;
  if (beside.uses++ == 0) {
    beside.files = source.files;
    beside.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  }
  if (!fits || names_.count(Folded(base)) != 0 || names_.count(Folded(index)) != 0) {
    slotName = "~" + std::to_string(++standIns_) + "~";
    source.standIn = map.standIn = true;
  } else if (slash == std::string::npos) {
    *name = path;
    return true;
  }
  names_[Folded(slotName)] = source;
  names_[Folded(IndexNameOf(slotName))] = map;
  *name = slotName;
  return true;
}

bool PathFileServices::IsOwnName(const std::string& name) const {
  auto it = names_.find(Folded(name));
  return it == names_.end() || !it->second.standIn;
}

void PathFileServices::Unmap(const std::string& name) {
  // The stem Map kept: of the path a mapped name leads to, else of the name.
  auto it = names_.find(Folded(name));
  const std::string path = it != names_.end() ? it->second.shown : name;
  auto stem = stems_.find(Folded(StemOf(path.substr(path.rfind('/') + 1))));
  if (stem != stems_.end() && --stem->second.uses == 0) stems_.erase(stem);
  names_.erase(Folded(IndexNameOf(name)));
  names_.erase(Folded(name));
}

std::string PathFileServices::Explain(const std::string& text) const {
  // The index's name holds its file's: the longer names go first.
  std::vector<std::pair<std::string, const Target*>> standIns;
  for (const auto& [key, target] : names_) {
    if (target.standIn) standIns.emplace_back(key, &target);
  }
  std::sort(standIns.begin(), standIns.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::string out = text;
  for (const auto& [key, target] : standIns) {
    for (size_t at = Folded(out).find(key); at != std::string::npos;
         at = Folded(out).find(key, at + target->shown.size())) {
      out.replace(at, key.size(), target->shown);
    }
  }
  return out;
}

PathFileServices::Target PathFileServices::Find(const char* name) {
  auto it = names_.find(Folded(name));
  if (it != names_.end()) return it->second;
  const std::string plain = name;
  if (plain.find_first_of(":/") == std::string::npos) {
    // A file that shares the stem of a file in a folder lies beside it.
    auto beside = stems_.find(Folded(StemOf(plain)));
    if (beside != stems_.end() && beside->second.files != nullptr &&
        beside->second.files != &plain_) {
      return Target{beside->second.files, std::string(kFolderDrive).append(plain),
                    beside->second.folder + plain, false};
    }
  }
  return Target{&plain_, name, name, false};
}

FileServices& PathFileServices::Owner(FileHandle h) {
  std::lock_guard<std::mutex> hold(handlesLock_);
  auto it = handles_.find(h);
  last_ = it == handles_.end() ? &plain_ : it->second;
  return *last_;
}

FileHandle PathFileServices::Opened(const Target& t, FileHandle h) {
  last_ = t.files;
  std::lock_guard<std::mutex> hold(handlesLock_);
  if (h != kNoHandle) handles_[h] = t.files;
  return h;
}

FileHandle PathFileServices::Open(const char* name) {
  const Target t = Find(name);
  return Opened(t, t.files->Open(t.name.c_str()));
}

FileHandle PathFileServices::OpenForReading(const char* name) {
  const Target t = Find(name);
  return Opened(t, t.files->OpenForReading(t.name.c_str()));
}

FileHandle PathFileServices::Create(const char* name) {
  const Target t = Find(name);
  return Opened(t, t.files->Create(t.name.c_str()));
}

bool PathFileServices::Remove(const char* name) {
  const Target t = Find(name);
  last_ = t.files;
  return t.files->Remove(t.name.c_str());
}

int64_t PathFileServices::Seek(FileHandle h, int64_t offset, SeekOrigin origin) {
  return Owner(h).Seek(h, offset, origin);
}

int64_t PathFileServices::Read(FileHandle h, void* buffer, int64_t count) {
  return Owner(h).Read(h, buffer, count);
}

int64_t PathFileServices::ReadAt(FileHandle h, int64_t offset, void* buffer, int64_t count) {
  FileServices* owner = &plain_;
  {
    std::lock_guard<std::mutex> hold(handlesLock_);
    auto it = handles_.find(h);
    if (it != handles_.end()) owner = it->second;
  }
  return owner->ReadAt(h, offset, buffer, count);
}

int64_t PathFileServices::Write(FileHandle h, const void* buffer, int64_t count) {
  return Owner(h).Write(h, buffer, count);
}

bool PathFileServices::Truncate(FileHandle h, int64_t size) { return Owner(h).Truncate(h, size); }

int64_t PathFileServices::ModifiedTime(FileHandle h) { return Owner(h).ModifiedTime(h); }

bool PathFileServices::Identify(FileHandle h, FileIdentity* identity) {
  return Owner(h).Identify(h, identity);
}

void PathFileServices::Close(FileHandle h) {
  Owner(h).Close(h);
  std::lock_guard<std::mutex> hold(handlesLock_);
  handles_.erase(h);
}

bool PathFileServices::Flush(FileHandle h) { return Owner(h).Flush(h); }

bool PathFileServices::FlushFolderOf(const char* name) {
  const Target t = Find(name);
  last_ = t.files;
  return t.files->FlushFolderOf(t.name.c_str());
}

bool PathFileServices::FindFirst(const char* pattern, char* name, int size) {
  // A name made known leads to the folder of its file.
  const Target t = Find(pattern);
  finder_ = last_ = t.files;
  return t.files->FindFirst(t.name.c_str(), name, size);
}

bool PathFileServices::FindNext(char* name, int size) {
  last_ = finder_;
  return finder_->FindNext(name, size);
}

}  // namespace fich
