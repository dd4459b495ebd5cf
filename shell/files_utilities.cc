#include "shell/files_utilities.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/menu_engine.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "dialog/shown_text.h"
#include "search/display_windows.h"
#include "session.h"
#include "storage/card_format.h"

namespace fich {
namespace {

// Dir: the pattern field holds 16 characters (UTF-8, as file names are);
// the names stand four a row, 19 columns apart, each cut to 18 cells so
// that a blank always parts it from the next; the first page fills rows 4
// to 19, and each further row comes in on row 19.
constexpr int kPatternLastPos = 15;
constexpr int kPatternBytes = (kPatternLastPos + 1) * 4 + 1;
constexpr int kNameColumns[] = {1, 20, 39, 58};
constexpr int kShownNameSize = 18;
constexpr int kFirstListRow = 4;
constexpr int kLastListRow = 19;

// Info: each text is the help text's header and at most 80 columns.
constexpr int kInfoColumns = 80;
static_assert(sizeof(MenuTable::informationHelp[0]) >= kMenuHeaderSize + kInfoColumns + 1);

// The directory search of one listing: the pattern's drive as typed, put
// in front of every name the file services give.
class DirectorySearch {
 public:
  explicit DirectorySearch(const char* pattern) : pattern_(pattern) {
    if (pattern[0] != 0 && pattern[1] == ':') {
      std::memcpy(shown_, pattern, 2);
      prefix_ = 2;
    }
  }
  // Fetches the first (then the next) name; false when none is left.
  bool Next(FileServices& files) {
    char* name = shown_ + prefix_;
    const int size = static_cast<int>(sizeof shown_) - prefix_;
    bool found = started_ ? files.FindNext(name, size) : files.FindFirst(pattern_, name, size);
    started_ = true;
    return found;
  }
  // The fetched name: the drive, then the name as the file services give
  // it.
  const char* shown() const { return shown_; }

 private:
  const char* pattern_;
  char shown_[2 + kSlotNameSize] = {};
  int prefix_ = 0;
  bool started_ = false;
};

// Writes `name` (UTF-8, as the host gives it) at (row, col), the whole
// characters that fit 18 cells, cell by cell: a host file name may hold
// control bytes, which must not move the cursor as teletype output would.
void WriteName(Session& s, int row, int col, const char* name) {
  SetCursor(s, row, col);
  ShowText(s, name, kShownNameSize);
}

// Info's name for the slot's file type.
const char* FileTypeName(const FileSlot& f) {
  switch (f.fileType) {
    case FileType::kTextCard:
      return "Fich text";
    case FileType::kDataCard:
      return "Fich data";
    case FileType::kTextFile:
      if (f.textKind == 1) return "ASCII";
      if (f.textKind == 2) return "WordStar";
      if (f.textKind == 3) return "WordPerfect";
      return "Unknown";
    default:
      return "Unknown";
  }
}

// Info's name for the encoding of the slot's file, after its type: UTF-8
// or code page 437 for a card file; for a text file "UTF-8" when it is
// read so, else nothing (its type tells how it is read).
const char* EncodingName(const FileSlot& f) {
  if (f.encoding == TextEncoding::kUtf8) return " UTF-8";
  return f.fileType == FileType::kTextFile ? "" : " CP437";
}

// The slot's records counted as RecordCount counts them (a card file's
// whole records after the header, every 256-byte block of a text file, the
// last partial one included), but in 64 bits: Info shows the whole count
// of any file. 0 when the size cannot be learnt.
int64_t FullRecordCount(Session& s, const FileSlot& f) {
  int64_t size = s.dev.files->Seek(f.sourceHandle, 0, SeekOrigin::kEnd);
  if (size <= 0) return 0;
  if (f.fileType == FileType::kTextFile)
    return size / kTextBlockSize + (size % kTextBlockSize != 0 ? 1 : 0);
  if (size <= kSourceHeaderSize || f.recordLength <= 0) return 0;
  return (size - kSourceHeaderSize) / f.recordLength;
}

}  // namespace

void ListDirectory(Session& s) {
  ClearMenuRows(s);
  s.shell.dirShown = YesNo::kYes;
  SetCursor(s, 1, 0);
  PrintText(s, "Directory Search Pattern:  ");
  char pattern[kPatternBytes] = "*.*";
  char descriptor[] = "COMBT     MYYYYYY       ";
  SetCursor(s, 1, 27);
  // Whatever key ends the field, Esc included, the pattern is listed.
  {
    const FieldEncoding names(s, TextEncoding::kUtf8);
    InputField(s, kPatternLastPos, descriptor, pattern, kPatternBytes);
  }
  ClearWindow(s, 0);
  DrawWindowFrame(s, 1, 0);

  FileServices& files = *s.dev.files;
  DirectorySearch search(pattern);
  bool pending = search.Next(files);  // a name fetched, not yet shown
  for (int row = kFirstListRow; row <= kLastListRow && pending; ++row) {
    for (int col : kNameColumns) {
      if (!pending) break;
      WriteName(s, row, col, search.shown());
      pending = search.Next(files);
    }
  }
  // The window counts as full, so each further row waits at the more
  // prompt first; it is asked only once a further name is known to exist.
  s.windows.windowLine[0] = s.windows.windowHeight[0];
  while (pending) {
    if (WindowNewLine(s, 0, 1) == kKeyEsc) break;
    for (int col : kNameColumns) {
      if (!pending) break;
      WriteName(s, kLastListRow, col, search.shown());
      pending = search.Next(files);
    }
  }
}

void SetDefaultDrive(Session& s) {
  for (;;) {
    ClearMenuRows(s);
    SetCursor(s, 2, 0);
    WriteCells(s, kScreenCols, ' ', s.highlightAttr);
    PrintText(s, "Press <ESC> to keep current default drive");
    SetCursor(s, 1, 0);
    const char drive = s.storage.drivePrefix;
    PrintText(s, "Current default disk drive: %c ", drive != 0 ? drive : ' ');
    SetCursor(s, 1, 30);
    PrintText(s, "Enter new default disk drive: ");
    SetCursor(s, 1, 63);
    // An extended key is read whole and comes as 0: its scan code is no
    // letter typed.
    int key = static_cast<int>(ReadKeyPress(s).character());
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    switch (key) {
      case kKeyEsc:
        return;
      case kKeyEnter:
        s.storage.drivePrefix = 0;
        return;
      default:
        if (key >= 'a' && key <= 'j') {
          s.storage.drivePrefix = static_cast<char>(key);
          return;
        }
        break;  // any other key: asked again
    }
  }
}

void ShowFileInfo(Session& s) {
  ClearMenuRows(s);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const FileSlot& f = s.storage.slots[slot];
    // Room for the longest text whole: the longest type and encoding
    // names, a 16-bit length and a 64-bit count.
    char text[128] = "          FILE NOT OPENED ";
    if (f.status == SlotStatus::kOpen) {
      std::snprintf(text, sizeof text,
                    "          FILE TYPE:  %s%s   RECORD LENGTH = %d  RECORDS IN FILE = %" PRId64,
                    FileTypeName(f), EncodingName(f), f.recordLength, FullRecordCount(s, f));
    }
    // A text longer than 80 columns is cut there.
    char* help = s.menus.informationHelp[slot];
    const size_t length = std::min(std::strlen(text), size_t{kMenuHeaderSize + kInfoColumns});
    std::memcpy(help, text, length);
    help[length] = 0;
  }
  // Whatever ends the menu, its answer is not used.
  SelectMenu(s, s.menus.information.line, 0, 1, 0, s.menus.information.help);
  ClearMenuRows(s);
}

}  // namespace fich
