#include "storage/card_create.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/journal.h"
#include "storage/record_access.h"

namespace fich {
namespace {

constexpr int kDefaultRightMargin = 77;

// Puts the cursor at (2, col), clears the rest of the row and reads a field
// of `width` characters into `answer` (room for width + 1 bytes). Returns
// the ending key.
int ReadAnswer(Session& s, int col, int width, char* answer) {
  // The plain default options: starts empty, no start-up script.
  char descriptor[] = "S                    ";
  SetCursor(s, 2, col);
  ClearLine(s, 0, 0);
  answer[0] = 0;
  return InputField(s, width - 1, descriptor, answer);
}

// The answer as a number: leading blanks skipped, at most four characters
// taken. False when it starts with no number.
bool ReadNumber(const char* answer, int* number) { return std::sscanf(answer, "%4d", number) == 1; }

// The user declined or gave up: the slot stays closed without a name.
int GiveUp(FileSlot& f) {
  f.status = SlotStatus::kClosed;
  f.fileName[0] = 0;
  return kKeyEsc;
}

// Asks the record length and then the right margin; Esc at the margin asks
// the length again. False for Esc at the length.
bool AskLengthAndMargin(Session& s, FileSlot& f) {
  for (;;) {
    ShowOnRow(s, 2, "Maximum Characters Per Record: (32 - 4800) ");
    int length = 0;
    for (;;) {
      char answer[6];
      if (ReadAnswer(s, 48, 5, answer) == kKeyEsc) return false;
      if (ReadNumber(answer, &length) && length >= kMinRecordLength && length <= kMaxRecordLength) {
        break;
      }
    }
    f.recordLength = static_cast<int16_t>(length);

    ShowOnRow(s, 2, "Right margin: (2 - 77) ");
    int margin = 0;
    bool escaped = false;
    for (;;) {
      char answer[4];
      if (ReadAnswer(s, 24, 3, answer) == kKeyEsc) {
        escaped = true;
        break;
      }
      if (answer[0] == 0) {
        std::snprintf(answer, sizeof answer, "%d", kDefaultRightMargin);
        SetCursor(s, 2, 24);
        ClearLine(s, 0, 0);
        PrintText(s, "%s", answer);
      }
      if (ReadNumber(answer, &margin) && margin >= 2 && margin <= kDefaultRightMargin) {
        break;
      }
    }
    if (escaped) continue;
    f.rightMargin = static_cast<int16_t>(margin - 1);
    f.workMargin = f.rightMargin;
    return true;
  }
}

// Puts the folder entry of a newly created `name` on disk; reports a
// failure. 1 on success.
int FlushFolderEntry(Session& s, const char* name) {
  if (s.dev.files->FlushFolderOf(name)) return 1;
  s.storage.storageError = kSourceUnusable;
  ReportFileFailure(s, "Error saving to disk");
  return 0;
}

// Whether a file `name` is there. One that cannot be opened for another
// reason than being missing counts as there, so that it is never removed.
bool FileIsThere(FileServices& files, const char* name) {
  const FileHandle h = files.OpenForReading(name);
  if (h != kNoHandle) {
    files.Close(h);
    return true;
  }
  return files.LastError() != FileError::kNotFound;
}

// Undoes a failed create of the file `name` open as `h` (kNoHandle when it
// was never made) and closes it: a file the create made is removed, one
// that was there before, which the create emptied, is cut back to empty.
// What fails here is not reported: the create's own failure was.
void UndoCreatedFile(FileServices& files, FileHandle* h, const char* name, bool wasThere) {
  if (*h == kNoHandle) return;
  if (wasThere) files.Truncate(*h, 0);
  files.Close(*h);
  *h = kNoHandle;
  if (!wasThere) files.Remove(name);
}

// Whether `byte` may stand at `at` (below kSourceHeaderSize) of the source
// header a create writes: the magic, the kind "Text", the encoding mark,
// the record length ("%5d"), 'M' and the margin, the name, zeros elsewhere.
bool FitsNewHeader(int at, uint8_t byte) {
  constexpr int kMagicEnd = sizeof kSourceMagic - 1;
  constexpr int kKindAt = 20;
  constexpr int kLengthAt = 30;
  constexpr int kLengthEnd = 35;
  constexpr int kMarginMarkAt = 50;
  constexpr int kMarginAt = 52;
  constexpr int kNameAt = 80;
  constexpr int kNameEnd = 95;
  if (at < kMagicEnd) return byte == static_cast<uint8_t>(kSourceMagic[at]);
  if (at >= kKindAt && at < kKindAt + 4) return byte == static_cast<uint8_t>("Text"[at - kKindAt]);
  if (at == kEncodingAt) return byte == 0 || byte == kEncodingMark;
  if (at >= kLengthAt && at < kLengthEnd) return byte == ' ' || (byte >= '0' && byte <= '9');
  if (at == kMarginMarkAt) return byte == 'M';
  // The margin is kept one less than asked (2 to 77).
  if (at == kMarginAt) return byte >= 1 && byte < kDefaultRightMargin;
  // The name, its first 15 bytes: any bytes, zeros after a short one.
  if (at >= kNameAt && at < kNameEnd) return true;
  return byte == 0;
}

// Whether `a` and `b` are the same text but for the case of ASCII letters.
bool SameFolded(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// Creates both files of the slot's new card file in `encoding` with the
// record length and margin set, as CreateCardFile's results tell.
int MakeCardFiles(Session& s, int slot, TextEncoding encoding, uint8_t* image) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  char indexName[kIndexNameSize];
  MakeIndexFileName(f.fileName, indexName);
  // The index file may be another file's of the same stem (NOTES.map of
  // NOTES.TXT beside a new NOTES.fic): it is left alone.
  if (IndexOnDiskIsAnotherFiles(s, slot)) {
    ShowAnotherFilesIndex(s, slot);
    s.storage.storageError = kIndexUnusable;
    f.status = SlotStatus::kNone;
    return 0;
  }
  // The Open flow builds over a missing or empty source file, and the
  // index file may be one left behind: a failed create takes away only
  // what it made of them.
  const bool sourceWasThere = FileIsThere(files, f.fileName);
  const bool indexWasThere = FileIsThere(files, indexName);
  if (CreateSourceFile(s, slot) == 0) return 0;
  int built = OpenIndexFile(s, IndexOpen::kBuild, slot);
  if (built == 1) {
    // A new card file's headers carry no text-file kind, whatever the slot
    // held before.
    f.fileType = FileType::kTextCard;
    f.encoding = encoding;
    f.textStart = 0;
    built = WriteHeaders(s, HeadersToWrite::kBoth, slot, image);
  }
  if (built == 1) {
    // Headers that did not reach the disk count as not written.
    if (CommitSlotWrites(s, slot) == 0) {
      s.storage.storageError = kHeaderWriteFailed;
      built = 0;
    } else {
      built = FlushFolderEntry(s, f.fileName) == 1 && FlushFolderEntry(s, indexName) == 1;
    }
  }
  if (built == 1) {
    CloseSlotFiles(s, slot);
    // A journal of an earlier pair of the name would undo nothing of this one.
    RemoveStaleJournal(s, f.fileName);
    return 1;
  }
  // The pair holds no record yet, so nothing of it is worth keeping.
  UndoCreatedFile(files, &f.indexHandle, indexName, indexWasThere);
  UndoCreatedFile(files, &f.sourceHandle, f.fileName, sourceWasThere);
  f.status = SlotStatus::kNone;
  return 0;
}

}  // namespace

bool ParseEncodingName(const char* name, TextEncoding* encoding) {
  if (SameFolded(name, "utf-8")) {
    *encoding = TextEncoding::kUtf8;
  } else if (SameFolded(name, "cp437")) {
    *encoding = TextEncoding::kCodePage437;
  } else {
    return false;
  }
  return true;
}

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* name = "";
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && value[0] != 0) {
      name = value;
      break;
    }
  }
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return false;
  // The character set runs to the modifier, as in de_DE.UTF-8@euro.
  const std::string set(dot + 1, std::strcspn(dot + 1, "@"));
  return SameFolded(set.c_str(), "utf-8") || SameFolded(set.c_str(), "utf8");
}

bool ChooseNewFileEncoding(const EnvironmentLookup& variable, TextEncoding* encoding,
                           std::string* error) {
  const char* chosen = variable("FICH_ENCODING");
  if (chosen != nullptr && chosen[0] != 0) {
    if (ParseEncodingName(chosen, encoding)) return true;
    *error = std::string("FICH_ENCODING is utf-8 or cp437, not '") + chosen + "'";
    return false;
  }
  *encoding = LocaleIsUtf8(variable("LC_ALL"), variable("LC_CTYPE"), variable("LANG"))
                  ? TextEncoding::kUtf8
                  : TextEncoding::kCodePage437;
  return true;
}

bool IsUnbuiltSource(const uint8_t* bytes, int64_t size) {
  if (size == 0) return true;
  if (size > kSourceHeaderSize) return false;
  if (std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; })) return true;
  if (size == kSourceHeaderSize || size < kCardMagicSize) return false;
  for (int at = 0; at < size; ++at) {
    if (!FitsNewHeader(at, bytes[at])) return false;
  }
  return true;
}

Unbuilt FindUnbuiltSource(FileServices& files, FileHandle h, int64_t size) {
  if (size > kSourceHeaderSize) return Unbuilt::kNo;
  uint8_t bytes[kSourceHeaderSize];
  if (size > 0 &&
      (files.Seek(h, 0, SeekOrigin::kStart) != 0 || files.Read(h, bytes, size) != size)) {
    return Unbuilt::kUnreadable;
  }
  return IsUnbuiltSource(bytes, size) ? Unbuilt::kYes : Unbuilt::kNo;
}

int CreateSourceFile(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  s.storage.storageError = kStorageOk;
  ShowWait(s, 1, 65);
  // Only a missing file is created: one that is there is taken when it is
  // unbuilt, so that no record or text is ever lost to a create. The new
  // header covers all an unbuilt file holds.
  f.sourceHandle = files.Open(f.fileName);
  if (f.sourceHandle != kNoHandle) {
    const int64_t size = files.Seek(f.sourceHandle, 0, SeekOrigin::kEnd);
    const Unbuilt unbuilt =
        size < 0 ? Unbuilt::kUnreadable : FindUnbuiltSource(files, f.sourceHandle, size);
    if (unbuilt == Unbuilt::kYes) return 1;
    if (unbuilt == Unbuilt::kUnreadable) {
      ReportFileFailure(s, "Unable to create file");
    } else {
      ShowOnRow(s, 2, "The file is not empty!  ");
      WaitForEnter(s);
    }
    files.Close(f.sourceHandle);
  } else if (files.LastError() != FileError::kNotFound) {
    ReportFileFailure(s, "Unable to create file");
  } else {
    f.sourceHandle = files.Create(f.fileName);
    if (f.sourceHandle != kNoHandle) return 1;
    ShowOnRow(s, 2, "ERROR has occured during creation of file !! ");
    WaitForEnter(s);
  }
  f.sourceHandle = kNoHandle;
  f.status = SlotStatus::kNone;
  s.storage.storageError = kSourceUnusable;
  return 0;
}

int CreateCardFile(Session& s, int slot, uint8_t* image) {
  FileSlot& f = s.storage.slots[slot];
  ShowOnRow(s, 2, "Unable to open file.  Do you want to build the file? (y/n) ");
  SetCursor(s, 2, 61);
  if (ReadYesNo(s) == 'N') return GiveUp(f);
  if (!AskLengthAndMargin(s, f)) return GiveUp(f);
  return MakeCardFiles(s, slot, s.storage.newFileEncoding, image);
}

int BuildCardFile(Session& s, int slot, int recordLength, int rightMargin, uint8_t* image,
                  TextEncoding encoding) {
  FileSlot& f = s.storage.slots[slot];
  f.recordLength = static_cast<int16_t>(recordLength);
  f.rightMargin = static_cast<int16_t>(rightMargin - 1);
  f.workMargin = f.rightMargin;
  return MakeCardFiles(s, slot, encoding, image);
}

}  // namespace fich
