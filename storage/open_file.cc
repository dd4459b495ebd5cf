#include "storage/open_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/menu_engine.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "dialog/menus.h"
#include "dialog/shown_text.h"
#include "session.h"
#include "storage/card_create.h"
#include "storage/card_format.h"
#include "storage/journal.h"
#include "storage/record_access.h"
#include "storage/text_index.h"

namespace fich {
namespace {

// The typed name's field: 14 characters.
constexpr int kNameField = kFileNameSize - 1;

// Completes the typed name into `name` (kSlotNameSize bytes): the default
// drive in front when it has none, ".fic" when it has no extension, a
// final dot dropped. A stem of any length is kept whole.
void CompleteName(const Session& s, const char* typed, char* name) {
  std::string full;
  if (std::strchr(typed, ':') == nullptr && s.storage.drivePrefix != 0) {
    full.push_back(s.storage.drivePrefix);
    full.push_back(':');
  }
  full.append(typed);
  const size_t dot = full.find('.');
  if (dot == std::string::npos) {
    full.append(".fic");
  } else if (dot + 1 == full.size()) {
    full.pop_back();  // a final dot: the name has no extension
  }
  std::snprintf(name, kSlotNameSize, "%s", full.c_str());
}

// Whether the index file of `name` would be the file itself (an extension
// "map" in any case): building that index would destroy the file.
bool NamesItsOwnIndex(const char* name) {
  char index[kIndexNameSize];
  MakeIndexFileName(name, index);
  return SameNameFolded(index, name);
}

// What the index step learnt of the slot's index file.
enum class IndexFinding {
  kUsable,     // this file's index, up to date: the slot is ready
  kFailed,     // a header could not be read (reported): the name again
  kUnusable,   // missing, empty or of another version (reported)
  kOtherFile,  // its kind is not this file's (reported)
  kOutOfDate,  // this file's, but its file changed since (reported)
};

// Whether an index header's kind digit (byte 25) fits the slot's file: a
// text kind for a text file, none for a card file.
bool KindFits(const FileSlot& f, uint8_t kindDigit) {
  return f.fileType == FileType::kTextFile ? kindDigit >= '1' && kindDigit <= '3' : kindDigit == 0;
}

// What the date check learnt of the slot's open index.
enum class IndexDate { kUpToDate, kOutOfDate, kUnknown };

// Whether the slot's open index misses records of its file: it has fewer
// map sectors than the records need, or (a text file) the text changed
// after the index was written. kUnknown when the record count or a time
// cannot be learnt, after "Error reading source file: " (or "... index
// file: ") and the reason.
IndexDate DateOfIndex(Session& s, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  if (s.storage.storageError != kStorageOk) {
    ReportFileFailure(s, "Error reading source file");
    return IndexDate::kUnknown;
  }
  // Record r lies in sector r / 16 + 1.
  const int64_t needed = count > 0 ? count / kRecordsPerSector + 1 : 0;
  if (f.mapSectorCount < needed) return IndexDate::kOutOfDate;
  if (f.fileType != FileType::kTextFile) return IndexDate::kUpToDate;
  const int64_t textTime = files.ModifiedTime(f.sourceHandle);
  const int64_t indexTime = textTime < 0 ? -1 : files.ModifiedTime(f.indexHandle);
  if (indexTime < 0) {
    ReportFileFailure(s, textTime < 0 ? "Error reading source file" : "Error reading index file");
    return IndexDate::kUnknown;
  }
  return textTime > indexTime ? IndexDate::kOutOfDate : IndexDate::kUpToDate;
}

// Opens and checks the slot's index file, and then reads both headers
// again (the index header first); a new index (`justBuilt`) is taken as
// up to date. Every finding but kUsable has been reported.
IndexFinding CheckIndex(Session& s, int slot, bool justBuilt) {
  FileSlot& f = s.storage.slots[slot];
  const int opened = OpenIndexFile(s, IndexOpen::kOpen, slot);
  if (opened == 1) ReadHeaders(s, slot, HeadersToRead::kIndex);
  const int error = s.storage.storageError;
  if (error == kIndexUnusable || error == kNotVersionOne) return IndexFinding::kUnusable;
  // Its size could not be learnt (reported): it may well be whole.
  if (opened == 0) return IndexFinding::kFailed;
  // Both headers again; a second failure asks for the name.
  if (ReadHeaders(s, slot, HeadersToRead::kIndex) == 0) return IndexFinding::kFailed;
  // The index header is in the record buffer until the source header's read.
  uint8_t header[kIndexHeaderSize];
  std::memcpy(header, s.storage.recordBuffer, sizeof header);
  if (ReadHeaders(s, slot, HeadersToRead::kSource) == 0) return IndexFinding::kFailed;
  if (!KindFits(f, header[kIndexKindAt]) || IsAnotherFilesIndex(s, slot, header)) {
    ShowAnotherFilesIndex(s, slot);
    return IndexFinding::kOtherFile;
  }
  IndexDate date = justBuilt ? IndexDate::kUpToDate : DateOfIndex(s, slot);
  if (date == IndexDate::kUnknown) return IndexFinding::kFailed;
  if (f.fileType == FileType::kTextFile) {
    // The source header's read detected the text afresh: an index that is
    // up to date rules, so that the text is read as it was indexed; an
    // out-of-date one is built again for the text as it is now.
    if (date == IndexDate::kUpToDate && IndexedTextEncoding(header) == TextEncoding::kUtf8) {
      f.encoding = TextEncoding::kUtf8;
    }
  } else if (IndexedTextEncoding(header) != f.encoding) {
    // A card file's encoding is its source header's. An index that records
    // another was not built for these records as they are spelt, and its
    // map may leave out records a search must find: it is built again.
    date = IndexDate::kOutOfDate;
  }
  if (date == IndexDate::kOutOfDate) {
    ShowOnRow(s, 2, "Index file is out of date!  ");
    WaitForEnter(s);
    return IndexFinding::kOutOfDate;
  }
  return IndexFinding::kUsable;
}

// Leaves the slot's text file open without its index: the search reads
// every block. Returns 1, the slot being ready.
int UseTextUnindexed(Session& s, FileSlot& f) {
  f.notIndexed = IndexUse::kNotUsed;
  f.recordLength = kTextBlockSize;
  if (f.indexHandle != kNoHandle) s.dev.files->Close(f.indexHandle);
  f.indexHandle = kNoHandle;
  return 1;
}

// The index step: opens and checks the index file, and offers to build it
// when it is missing, empty, of another version or out of date. 1 when the
// slot is ready; 0 when the name is to be asked again.
int OpenIndexOrOffer(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  bool built = false;
  for (;;) {
    const IndexFinding found = CheckIndex(s, slot, built);
    if (found == IndexFinding::kUsable) return 1;
    if (found == IndexFinding::kFailed) return 0;
    const bool text = f.fileType == FileType::kTextFile;
    if (found == IndexFinding::kOtherFile && text) {
      // Indexing would destroy the other file's index: the text is read
      // without one. Esc at its kind, or a text that cannot be read, goes
      // back to the name.
      if (AskTextFileKind(s, slot) != 1) return 0;
      return UseTextUnindexed(s, f);
    }
    // An out-of-date index of a text file still tells its kind and end of
    // block.
    const bool kindKnown = text && found == IndexFinding::kOutOfDate;
    ClearRow(s, 2);
    PrintText(s, "Index file? (Y/N) ");
    SetCursor(s, 2, 18);
    if (ReadYesNo(s) == 'N') {
      f.notIndexed = IndexUse::kNotUsed;
      if (!text) {
        ClearRow(s, 2);
        PrintText(s, "Fich files must be indexed!  ");
        WaitForEnter(s);
        return 0;
      }
      const int asked = kindKnown ? 1 : AskTextFileKind(s, slot);
      if (asked == 0) return 0;
      if (asked == kKeyEsc) continue;
      // A text file can be used without its map; an unusable index file
      // is not kept open.
      return UseTextUnindexed(s, f);
    }
    const int asked = text && !kindKnown ? AskTextFileKind(s, slot) : 1;
    // A text whose line end cannot be learnt goes back to the name.
    if (asked == 0) return 0;
    if (asked == kKeyEsc) continue;
    f.recordLength = kTextBlockSize;
    if (IndexSourceFile(s, slot, reinterpret_cast<uint8_t*>(s.storage.recordBuffer)) == 0) {
      return 0;
    }
    built = true;
  }
}

}  // namespace

int PromptFileName(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  ClearMenuRows(s);
  SetCursor(s, 1, 0);
  PrintMenuText(s, s.menus.open.help[slot]);
  ClearLine(s, 0, 0);
  SetCursor(s, 2, 0);
  PrintText(s, "FILE NAME: ");
  char descriptor[] = "CNMBT     MYYYY                      ";
  // The name is UTF-8, as the host's names are: up to 4 bytes a character.
  char typed[kNameField * 4 + 1] = {};
  SetCursor(s, 2, 11);
  ClearLine(s, 0, 0);
  f.fileName[0] = 0;
  int key;
  {
    const FieldEncoding names(s, TextEncoding::kUtf8);
    key = InputField(s, kNameField - 1, descriptor, typed, sizeof typed);
  }
  if (key == kKeyEsc || typed[0] == 0) return kKeyEsc;
  CompleteName(s, typed, f.fileName);
  SetCursor(s, 1, 26);
  ShowText(s, f.fileName, kScreenCols - 26);
  ClearRow(s, 2);
  return 1;
}

int OpenSourceFile(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  FileServices& files = *s.dev.files;
  s.storage.storageError = kStorageOk;
  f.readOnly = false;
  f.sourceHandle = files.Open(f.fileName);
  if (f.sourceHandle < 0 && files.LastError() == FileError::kNoPermission) {
    // Fich never writes a text file, and a card file it may not write can
    // still be searched and browsed.
    f.sourceHandle = OpenForReadingOnly(s, f.fileName);
    f.readOnly = f.sourceHandle != kNoHandle;
  }
  if (f.sourceHandle < 0) {
    f.sourceHandle = kNoHandle;
    if (files.LastError() == FileError::kNotFound) {
      s.storage.storageError = kSourceUnusable;
    } else {
      // It is there but cannot be used: never offer to build over it.
      s.storage.storageError = kUnreadableFile;
      ReportFileFailure(s, "Unable to open file");
    }
    return 0;
  }
  const int64_t size = files.Seek(f.sourceHandle, 0, SeekOrigin::kEnd);
  // A file that holds no record and no text, as a create cut off by a power
  // cut leaves it, is offered to be built again as an empty one is.
  const Unbuilt unbuilt =
      size < 0 ? Unbuilt::kUnreadable : FindUnbuiltSource(files, f.sourceHandle, size);
  if (unbuilt == Unbuilt::kUnreadable) {
    s.storage.storageError = kUnreadableFile;
    ReportFileFailure(s, "Unable to open file");
  } else if (unbuilt == Unbuilt::kYes) {
    s.storage.storageError = kSourceUnusable;
    ClearRow(s, 2);
    PrintText(s, "Fich file is empty!  ");
    WaitForEnter(s);
  } else {
    return 1;
  }
  files.Close(f.sourceHandle);
  f.sourceHandle = kNoHandle;
  return 0;
}

int OpenSlotFile(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  uint8_t* image = reinterpret_cast<uint8_t*>(s.storage.recordBuffer);
  s.storage.storageError = kStorageOk;
  int result = 1;
  for (;;) {
    if (PromptFileName(s, slot) == kKeyEsc) {
      if (f.status == SlotStatus::kOpen) CloseSlotFiles(s, slot);
      f.status = SlotStatus::kClosed;
      result = kKeyEsc;
      break;
    }
    // The file the slot held goes first, whatever follows. (A round that
    // went back to the name has closed its own files.)
    if (f.status == SlotStatus::kOpen) CloseSlotFiles(s, slot);
    f.notIndexed = IndexUse::kUsed;
    if (NamesItsOwnIndex(f.fileName)) {
      ClearRow(s, 2);
      PrintText(s, "The .map extension is for index files!  ");
      WaitForEnter(s);
      continue;
    }
    ShowWait(s, 1, 65);
    int built = 1;
    for (;;) {
      OpenSourceFile(s, slot);
      SetCursor(s, 1, 65);
      ClearLine(s, 0, 0);
      ClearRow(s, 2);
      if (s.storage.storageError != kSourceUnusable) break;
      built = CreateCardFile(s, slot, image);
      if (built != 1) break;
    }
    if (built != 1) {
      result = built;
      break;
    }
    if (s.storage.storageError == kUnreadableFile) continue;
    // A header that cannot be read leaves the file's kind unknown, and a
    // record length that no record operation could use stops here too.
    if (ReadHeaders(s, slot, HeadersToRead::kSource) == 0 ||
        RollBackInterruptedChange(s, slot) == 0) {
      CloseSlotFiles(s, slot);
      continue;
    }
    if (OpenIndexOrOffer(s, slot) == 1) {
      f.status = SlotStatus::kOpen;
      break;
    }
    CloseSlotFiles(s, slot);
  }
  ClearMenuRows(s);
  if (f.fileType == FileType::kTextFile) f.recordLength = kTextBlockSize;
  return result;
}

namespace {

// OpenWithoutAsking, a card file's index checked only when `cardIndexNeeded`.
int OpenQuietly(Session& s, int slot, bool cardIndexNeeded) {
  FileSlot& f = s.storage.slots[slot];
  if (f.status == SlotStatus::kOpen) CloseSlotFiles(s, slot);
  f.status = SlotStatus::kClosed;
  f.notIndexed = IndexUse::kUsed;
  if (NamesItsOwnIndex(f.fileName)) {
    ShowOnRow(s, 2, "The .map extension is for index files!  ");
    WaitForEnter(s);
    return 0;
  }
  if (OpenSourceFile(s, slot) == 0) return 0;
  if (ReadHeaders(s, slot, HeadersToRead::kSource) == 0 ||
      RollBackInterruptedChange(s, slot) == 0) {
    CloseSlotFiles(s, slot);
    return 0;
  }
  if (f.fileType != FileType::kTextFile && !cardIndexNeeded) {
    f.notIndexed = IndexUse::kNotUsed;
    f.status = SlotStatus::kOpen;
    return 1;
  }
  IndexFinding found = IndexFinding::kUnusable;
  if (f.fileType == FileType::kTextFile) {
    // A text file without an index is no failure: it is read through.
    char indexName[kIndexNameSize];
    MakeIndexFileName(f.fileName, indexName);
    const FileHandle h = s.dev.files->OpenForReading(indexName);
    if (h != kNoHandle) {
      s.dev.files->Close(h);
      found = CheckIndex(s, slot, false);
    }
  } else {
    found = CheckIndex(s, slot, false);
  }
  if (found == IndexFinding::kUsable) {
    f.status = SlotStatus::kOpen;
  } else if (f.fileType == FileType::kTextFile && found != IndexFinding::kFailed) {
    if (found != IndexFinding::kOutOfDate) {
      const int end = DefaultBlockEnd(s, f, kAsciiText);
      if (end < 0) {
        ReportFileFailure(s, "Error reading text file");
        CloseSlotFiles(s, slot);
        return 0;
      }
      f.textKind = kAsciiText;
      f.blockEnd = static_cast<int16_t>(end);
    }
    UseTextUnindexed(s, f);
    f.status = SlotStatus::kOpen;
  } else {
    CloseSlotFiles(s, slot);
    return 0;
  }
  if (f.fileType == FileType::kTextFile) f.recordLength = kTextBlockSize;
  return 1;
}

}  // namespace

int OpenWithoutAsking(Session& s, int slot) { return OpenQuietly(s, slot, true); }

int OpenForReadingRecords(Session& s, int slot) { return OpenQuietly(s, slot, false); }

}  // namespace fich
