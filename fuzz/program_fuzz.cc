// The whole program in memory: a card file pair and a text file with its
// index, any of their bytes, and a key script through the real start-up
// and main loop, which end when the keys run out. A script of the looking
// kind never confirms anything and never reaches a command that writes
// (its bytes are mapped away from them), and must leave every file byte
// for byte as it was; a free script may do anything but crash or hang.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/keys.h"
#include "fuzz/fuzz_support.h"
#include "shell/main_loop.h"
#include "testing/doubles.h"
#include "testing/doubles_session.h"

using fich::FileError;
using fich::FileHandle;
using fich::SeekOrigin;
using fich::fuzz::FuzzInput;
using fich::fuzz::Require;
using fich::testing::DoublesSession;

namespace {

// The in-memory files with a disk of bounded size: a write that would take
// a file past kDiskSize fails as a full disk does, so that no script can
// grow a file without bound.
class BoundedFiles : public fich::FileServices {
 public:
  static constexpr int64_t kDiskSize = 4 << 20;

  explicit BoundedFiles(fich::testing::MemoryFileServices& files) : files_(files) {}

  FileHandle Open(const char* name) override { return Opened(files_.Open(name)); }
  FileHandle OpenForReading(const char* name) override {
    return Opened(files_.OpenForReading(name));
  }
  FileHandle Create(const char* name) override { return Opened(files_.Create(name)); }
  bool Remove(const char* name) override { return Forward(files_.Remove(name)); }
  int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) override {
    full_ = false;
    const int64_t at = files_.Seek(h, offset, origin);
    if (at >= 0) position_[h] = at;
    return at;
  }
  int64_t Read(FileHandle h, void* buffer, int64_t count) override {
    full_ = false;
    const int64_t n = files_.Read(h, buffer, count);
    if (n > 0) position_[h] += n;
    return n;
  }
  int64_t Write(FileHandle h, const void* buffer, int64_t count) override {
    full_ = position_[h] + count > kDiskSize;
    if (full_) return -1;
    const int64_t n = files_.Write(h, buffer, count);
    if (n > 0) position_[h] += n;
    return n;
  }
  bool Truncate(FileHandle h, int64_t size) override {
    full_ = size > kDiskSize;
    return !full_ && files_.Truncate(h, size);
  }
  int64_t ModifiedTime(FileHandle h) override { return files_.ModifiedTime(h); }
  bool Identify(FileHandle h, fich::FileIdentity* identity) override {
    full_ = false;
    return files_.Identify(h, identity);
  }
  void Close(FileHandle h) override {
    position_.erase(h);
    files_.Close(h);
  }
  bool Flush(FileHandle h) override { return Forward(files_.Flush(h)); }
  bool FlushFolderOf(const char* name) override { return Forward(files_.FlushFolderOf(name)); }
  bool FindFirst(const char* pattern, char* name, int size) override {
    return Forward(files_.FindFirst(pattern, name, size));
  }
  bool FindNext(char* name, int size) override { return Forward(files_.FindNext(name, size)); }
  FileError LastError() const override { return full_ ? FileError::kNoSpace : files_.LastError(); }

 private:
  FileHandle Opened(FileHandle h) {
    full_ = false;
    if (h != fich::kNoHandle) position_[h] = 0;
    return h;
  }
  bool Forward(bool result) {
    full_ = false;
    return result;
  }

  fich::testing::MemoryFileServices& files_;
  std::map<FileHandle, int64_t> position_;
  bool full_ = false;
};

// The key bytes of a looking script: no yes to any question, no letter or
// key that starts a command that writes or moves a menu's highlight onto
// one, and of the extended keys only those that neither move a menu's
// highlight nor edit.
std::string LookingKeys(const std::string& script) {
  static const char kBarred[] = "YyMmEeWwCcDdKk \b\t\x7f";
  static const char kInstead[] = {'N', '\r', fich::kKeyEsc, 'Q'};
  static const uint8_t kScans[] = {fich::kScanF3,   fich::kScanF4,   fich::kScanUp,
                                   fich::kScanDown, fich::kScanPgUp, fich::kScanPgDn};
  std::string keys;
  bool scanNext = false;
  for (char c : script) {
    const uint8_t byte = static_cast<uint8_t>(c) & 0x7F;
    if (scanNext) {
      keys += static_cast<char>(kScans[byte % sizeof kScans]);
      scanNext = false;
    } else if (byte != 0 && std::strchr(kBarred, byte) != nullptr) {
      keys += kInstead[byte % sizeof kInstead];
    } else {
      keys += static_cast<char>(byte);
      scanNext = byte == 0;
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.Byte();
  const bool free = (flags & 1) != 0;
  const char* const names[] = {"LIST.fic", "LIST.map", "NOTES.TXT", "NOTES.map"};
  DoublesSession f;
  std::vector<std::string> before;
  for (int i = 0; i < 4; ++i) {
    std::string bytes = input.Piece();
    // Bits 1 to 4 leave a file out.
    if ((flags & (2 << i)) == 0) f.files.PutFile(names[i], bytes);
    before.push_back(bytes);
  }
  const std::string script = input.Rest();
  f.keys.Add(free ? script : LookingKeys(script));
  BoundedFiles bounded(f.files);
  f.session.dev.files = &bounded;

  fich::testing::ProgramEnded end{-1, "", ""};
  try {
    fich::RunFich(f.session);
  } catch (const fich::testing::ProgramEnded& ended) {
    end = ended;
  }
  Require(end.status == 0 || end.status == 2, "the program ends by Exit or when the keys run out");
  if (free) return 0;
  for (int i = 0; i < 4; ++i) {
    if ((flags & (2 << i)) != 0) continue;
    Require(f.files.Exists(names[i]), "no file is removed");
    Require(f.files.FileContents(names[i]) == before[i], "every file stays byte for byte");
  }
  return 0;
}
