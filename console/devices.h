// The devices under the console services: what the PC's BIOS and DOS gave
// the program (screen, keyboard, printers, files and the process), as
// interfaces with a host implementation and test doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace fich {

class ScreenModel;

// Renders the screen model somewhere (a terminal, or nowhere).
class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with `screen`.
  virtual void Refresh(const ScreenModel& screen) = 0;
  // Called often during long work: refreshes when the last refresh is
  // older than about 100 ms, so progress counters move.
  virtual void Tick(const ScreenModel& screen) = 0;
  // Shows `screen` now and keeps it in view for about `milliseconds`
  // before returning, so that a sign meant to last no longer is seen; a
  // display nobody watches returns at once.
  virtual void Hold(const ScreenModel& screen, int milliseconds) = 0;
  // The BIOS equipment word; bit 4 set means a monochrome display.
  virtual uint16_t Equipment() const = 0;
  // Gives the host's screen back as the program ends (restores a terminal).
  virtual void Shutdown() {}
};

// What a key read brings: a 7-bit byte, a typed character beyond ASCII,
// or the reason no key will come.
enum class KeyEvent { kByte, kCharacter, kInputEnded, kSignal, kTerminalLost };

struct KeyRead {
  KeyEvent event = KeyEvent::kByte;
  uint8_t byte = 0;        // for kByte: the key byte, 0-127
  int signal = 0;          // for kSignal: the signal number
  char32_t character = 0;  // for kCharacter: a Unicode scalar above 127
};

// The keyboard as DOS delivered it: one byte per call, an extended key as
// 0 followed by its scan code (masked to 7 bits); besides, a typed
// character beyond ASCII comes whole as one kCharacter read.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key. `screen` is redrawn by the source itself
  // when the host needs it (a resize), so it is passed along.
  virtual KeyRead ReadKey(const ScreenModel& screen) = 0;
  // Reports a pending termination request without waiting, for long work
  // that reads no keys; kByte means none.
  virtual KeyRead PollTermination() = 0;
};

// The key that the bytes at the front of `bytes` (`length` of them, at
// least 1) give a source of raw key bytes (the headless input, a script):
// a valid UTF-8 sequence of a character above 127 is one kCharacter key;
// any other byte is one key byte, masked to 7 bits. `ended` says that no
// byte will follow these. *used is set to the bytes the key takes; it is 0
// when `bytes` is the start of a sequence that bytes still to come may
// complete (only when `ended` is false). With `scanOwed` (the last key was
// the byte 0) the first byte is an extended key's scan code, taken as it
// is, masked.
KeyRead KeyFromBytes(const uint8_t* bytes, size_t length, bool ended, bool scanOwed, size_t* used);

// Printer status bytes as the BIOS reports them: ready (not busy, selected)
// and a port that is off line or absent.
constexpr uint8_t kPrinterReady = 0x90;
constexpr uint8_t kPrinterNotReady = 0x30;

// What a port tells of a print job that failed: the bytes it was sent
// from the start of the job to its end did not all reach the printer.
struct PrintJobFailure {
  bool failed = false;  // false: no job failed
  int port = -1;        // the port of the failed job
  // What failed, for the user: one line of at most 80 printable ASCII
  // characters (a print command's first line of error output, say); may be
  // empty when nothing more is known.
  char reason[81] = {};
};

// The three parallel printer ports. A print job on a port runs from the
// first byte sent to it until Flush or Init ends it.
class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;
  // Initialises `port`, ending its job; returns its status byte.
  virtual uint8_t Init(int port) = 0;
  // Sends one byte; returns the status byte after it.
  virtual uint8_t Write(int port, uint8_t byte) = 0;
  // Hands what was printed to the host (ends the print jobs); called before
  // every key read and at the end.
  virtual void Flush() = 0;
  // The first job that failed among those ended since the last call, each
  // failure handed over once; `failed` false when none did. Ports whose
  // jobs never fail once their bytes are taken keep this default.
  virtual PrintJobFailure TakeJobFailure() { return PrintJobFailure{}; }
};

// How the program ends: restores the host and leaves the process.
class Host {
 public:
  virtual ~Host() = default;
  // Ends the program with `status` after `screen` has been shown for the
  // last time; `message` (may be null) goes to standard error.
  [[noreturn]] virtual void Terminate(const ScreenModel& screen, int status,
                                      const char* message) = 0;
};

// The DOS-like file operations through which card files, text files and the
// start-up script are read and written. Every transfer is one operation on
// the host, whose result is reported as it is.

// A handle to an open file; kNoHandle when there is none.
using FileHandle = int;
constexpr FileHandle kNoHandle = -1;

enum class SeekOrigin { kStart, kEnd };

// Why the last operation failed, in terms the program can show.
enum class FileError {
  kNone,
  kNotFound,      // no such file or folder
  kNoPermission,  // the host refused access
  kNoDrive,       // a drive letter without a mapping
  kBadName,       // a name the host cannot hold
  kNoSpace,       // the disk is full
  kIo,            // the device failed
  kShortWrite,    // fewer bytes written than asked
  kIsFolder,      // a folder where a file was meant
  kNotRegular,    // a device, pipe or socket, which is never written
  kOther,
};

// Which file an open handle reaches, as the host numbers its files: two
// handles reach one file (through two names, links or drives) exactly when
// their identities are equal. `known` false where the host gives no file
// numbers.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t number = 0;
};

// A short text for `error`, such as "file not found".
const char* FileErrorText(FileError error);

class FileServices {
 public:
  virtual ~FileServices() = default;
  // Opens an existing file for reading and writing, binary. A folder fails
  // with kIsFolder and any other file that is not a regular one with
  // kNotRegular, without waiting.
  virtual FileHandle Open(const char* name) = 0;
  // Opens an existing file for reading only, binary: for a file the host
  // will not let the program write. Writes through the handle fail with
  // kNoPermission. A folder fails with kIsFolder; a pipe or device opens
  // without waiting for its other end.
  virtual FileHandle OpenForReading(const char* name) = 0;
  // Creates a file, or empties an existing one, for reading and writing;
  // refuses what Open refuses.
  virtual FileHandle Create(const char* name) = 0;
  // Removes the file `name`; false on failure (kNotFound when there is no
  // such file). A handle still open on it keeps working on its bytes.
  virtual bool Remove(const char* name) = 0;
  // Moves the file position; returns the new position, or -1.
  virtual int64_t Seek(FileHandle h, int64_t offset, SeekOrigin origin) = 0;
  // Reads at the file position; returns the bytes read (fewer at the end of
  // the file, 0 there) or -1. The position advances by what was read.
  virtual int64_t Read(FileHandle h, void* buffer, int64_t count) = 0;
  // Reads up to `count` bytes at `offset` without moving the file position;
  // returns the bytes read (fewer at the end of the file, 0 there) or -1.
  // Unlike every other call it may be made from several threads at once,
  // while the program's own thread goes on with other calls (none closing
  // `h`), and it leaves LastError as it was. Services that cannot offer
  // that keep this default, which always fails.
  virtual int64_t ReadAt(FileHandle /*h*/, int64_t /*offset*/, void* /*buffer*/,
                         int64_t /*count*/) {
    return -1;
  }
  // Writes at the file position; returns `count`, or -1 on failure, a short
  // write included.
  virtual int64_t Write(FileHandle h, const void* buffer, int64_t count) = 0;
  // Cuts the file to `size` bytes (or fills it with zero bytes up to them);
  // the position stays. False on failure.
  virtual bool Truncate(FileHandle h, int64_t size) = 0;
  // When the file's data last changed: a count that only grows as time
  // goes on (nanoseconds on the host), so two files' times compare; -1 on
  // failure.
  virtual int64_t ModifiedTime(FileHandle h) = 0;
  // Which file `h` reaches, into *identity; false on failure. Services
  // whose host gives no file numbers keep this default, which gives an
  // identity that is not known.
  virtual bool Identify(FileHandle /*h*/, FileIdentity* identity) {
    *identity = FileIdentity{};
    return true;
  }
  virtual void Close(FileHandle h) = 0;
  // Puts the file's data on disk; returns false on failure.
  virtual bool Flush(FileHandle h) = 0;
  // Puts the folder entry of a newly created `name` on disk.
  virtual bool FlushFolderOf(const char* name) = 0;
  // Directory search, find first and find next: the regular files of the
  // folder the pattern's drive names (no drive: the current folder) whose
  // names match the pattern's name part as MatchesFilePattern says, in the
  // order of their names folded to upper case, ties by their bytes.
  // FindFirst starts a search over `pattern` ("d:*.fic", "*.*", "notes.?")
  // and gives its first name; FindNext gives the next one. Each writes the
  // name as stored, without the drive, NUL-terminated and cut to `size` - 1
  // bytes. False when no name is left (LastError kNotFound) or the folder
  // cannot be searched (kNoDrive, kNotFound, kNoPermission ...).
  virtual bool FindFirst(const char* pattern, char* name, int size) = 0;
  virtual bool FindNext(char* name, int size) = 0;
  // The reason of the last failure.
  virtual FileError LastError() const = 0;
};

// A thread that Threads started; destroying it waits for its work to end.
class WorkThread {
 public:
  virtual ~WorkThread() = default;
};

// Threads for work beside the program's own (a search reading ahead).
// This base starts plain threads and knows no processors; the host's may
// place them. Start and the destruction of what it gives are for one
// thread at a time.
class Threads {
 public:
  virtual ~Threads() = default;
  // The processor the calling thread runs on now, or -1 when unknown.
  virtual int CurrentProcessor() { return -1; }
  // How many processors the program may run on (0 when unknown).
  virtual int ProcessorCount();
  // Runs `work` on a new thread, kept off processor `awayFrom` and off the
  // calling thread's where the host can place threads: a new thread may
  // otherwise wait for the busy thread that started it to give up its
  // processor. Null when the system gave no thread.
  virtual std::unique_ptr<WorkThread> Start(std::function<void()> work, int awayFrom);
};

// The devices a session talks to; none is owned. Without `threads`, plain
// threads are started.
struct Devices {
  Display* display = nullptr;
  KeySource* keys = nullptr;
  PrinterPorts* printers = nullptr;
  FileServices* files = nullptr;
  Host* host = nullptr;
  Threads* threads = nullptr;
};

}  // namespace fich
