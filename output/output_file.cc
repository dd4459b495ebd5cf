#include "output/output_file.h"

#include <cstring>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "dialog/menus.h"
#include "dialog/shown_text.h"
#include "output/printer.h"
#include "session.h"
#include "storage/record_text.h"

namespace fich {
namespace {

// A name keeps at most this many characters before ".out", so that it fits
// its field.
constexpr int kMaxBaseLength = 10;

// The first open slot of P, S, T, or -1.
int FirstOpenSlot(const Session& s) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (s.storage.slots[slot].status == SlotStatus::kOpen) return slot;
  }
  return -1;
}

// Reads keys at row 2 column `col`, echoing each printable one there, until
// one is the lower-case letter `first` or `second` (typed in either case) or
// Esc; returns it folded to lower case. Extended keys are ignored whole.
int ReadAnswerLetter(Session& s, int col, int first, int second) {
  for (;;) {
    SetCursor(s, 2, col);
    int key = static_cast<int>(ReadKeyPress(s).character());
    if (key >= 32 && key < 127) PutChar(s, static_cast<uint8_t>(key));
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    if (key == first || key == second || key == kKeyEsc) return key;
  }
}

// Asks the file name until one is given or, with an open file, Enter takes
// the default; outputName then holds it with ".out". False for Esc, with
// outputName empty.
bool AskOutputName(Session& s, int defaultSlot) {
  char* name = s.storage.outputName;
  // The plain default options: starts empty, no start-up script.
  char descriptor[] = "S                    ";
  for (;;) {
    name[0] = 0;
    ClearMenuRows(s);
    SetCursor(s, 1, 0);
    PrintText(s, "Enter the name of output file: ");
    if (defaultSlot >= 0) {
      MakeOutputName(s, defaultSlot);
      if (name[0] != 0) {
        SetCursor(s, 2, 0);
        WriteCells(s, kScreenCols, ' ', s.highlightAttr);
        SetCursor(s, 2, 0);
        PrintText(s, "Press <ENTER> for ");
        ShowText(s, name, kScreenCols);
        PrintText(s, " ");
      }
    }
    SetCursor(s, 1, 34);
    // A UTF-8 name, as the host's names are, in the name's bytes.
    const FieldEncoding names(s, TextEncoding::kUtf8);
    if (InputField(s, kFileNameSize - 2, descriptor, name) == kKeyEsc) {
      name[0] = 0;
      return false;
    }
    if (name[0] == 0 && defaultSlot < 0) continue;
    // An empty entry takes the default name; a name that would not fit is
    // emptied and asked again.
    MakeOutputName(s, defaultSlot);
    if (name[0] != 0) return true;
  }
}

// Asks add or delete; 'a', 'd' or Esc.
int AskOutputMode(Session& s) {
  ClearMenuRows(s);
  SetCursor(s, 1, 0);
  PrintText(s, "Output file is ");
  ShowText(s, s.storage.outputName, kScreenCols);
  PrintText(s, " ");
  SetCursor(s, 2, 0);
  PrintText(s, "(A)dd to present file contents or (D)elete old and create a new file? ");
  return ReadAnswerLetter(s, 70, 'a', 'd');
}

// Asks whether written records are printed too; 'y', 'n' or Esc.
int AskRouting(Session& s) {
  SetCursor(s, 2, 0);
  ClearLine(s, 0, 0);
  PrintText(s, "Do you wish to route all records written to disk to printer also? (Y/N) ");
  return ReadAnswerLetter(s, 73, 'y', 'n');
}

// Opens `name` for adding at its end (created when missing) in mode 'a',
// else creates it empty. kNoHandle on failure.
FileHandle OpenStream(FileServices& files, const char* name, OutputMode mode) {
  if (mode == OutputMode::kAdd) {
    FileHandle h = files.Open(name);
    if (h != kNoHandle) {
      if (files.Seek(h, 0, SeekOrigin::kEnd) >= 0) return h;
      files.Close(h);
      return kNoHandle;
    }
    // Only a missing file is created: any other failure must not empty it.
    if (files.LastError() != FileError::kNotFound) return kNoHandle;
  }
  FileHandle h = files.Create(name);
  if (h == kNoHandle) return kNoHandle;
  // The emptied or new file and its folder entry are on disk before the
  // command returns.
  if (!files.Flush(h) || !files.FlushFolderOf(name)) {
    files.Close(h);
    return kNoHandle;
  }
  return h;
}

// Writes the buffer to the file and empties it; what could not be written
// is dropped. False when the write failed.
bool WriteOut(Session& s) {
  OutputFile& o = s.output;
  const int count = o.buffered;
  o.buffered = 0;
  return count == 0 || s.dev.files->Write(o.handle, o.buffer, count) == count;
}

// Adds one byte to the stream, writing out a full buffer first. False when
// that write failed.
bool PutByte(Session& s, uint8_t byte) {
  OutputFile& o = s.output;
  if (o.buffered == kOutputBufferSize && !WriteOut(s)) return false;
  o.buffer[o.buffered++] = byte;
  return true;
}

// Cuts the output file `h` back to `size` bytes, where the next record
// then goes, and puts the cut on disk. A failure here goes unreported: the
// write that failed was.
void CutBackTo(FileServices& files, FileHandle h, int64_t size) {
  if (files.Truncate(h, size)) files.Flush(h);
  files.Seek(h, size, SeekOrigin::kStart);
}

// Writes out and closes the stream and empties the name and mode. False
// when the write-out failed.
bool CloseStream(Session& s) {
  OutputFile& o = s.output;
  bool written = true;
  if (o.handle != kNoHandle) {
    written = WriteOut(s);
    s.dev.files->Close(o.handle);
    o.handle = kNoHandle;
  }
  std::memset(s.storage.outputName, 0, kFileNameSize);
  o.outputMode = OutputMode::kNone;
  return written;
}

}  // namespace

void OutputFileCommand(Session& s) {
  if (OutputFileOpen(s)) {
    SetCursor(s, 1, 0);
    PrintText(s, "Do you wish to close the current output file? (Y/N)");
    SetCursor(s, 1, 61);
    const KeyPress key = ReadAsciiKeyPress(s).Folded();
    if (key.Is('N') || key.Is(kKeyEsc)) return;
    CloseOutputFile(s);
    ShowFilesLine(s);
  }
  const int defaultSlot = FirstOpenSlot(s);
  enum Step { kName, kMode, kRouting, kDone };
  Step step = kName;
  while (step != kDone) {
    if (step == kName) {
      if (!AskOutputName(s, defaultSlot)) return;
      step = kMode;
    } else if (step == kMode) {
      const int key = AskOutputMode(s);
      if (key == kKeyEsc) {
        step = kName;
      } else {
        s.output.outputMode = key == 'd' ? OutputMode::kNew : OutputMode::kAdd;
        step = kRouting;
      }
    } else {
      const int key = AskRouting(s);
      if (key == kKeyEsc) {
        step = kMode;
      } else {
        s.output.routeToPrinter = key == 'y' ? 1 : 0;
        step = kDone;
      }
    }
  }
  OpenOutputFile(s);
}

void MakeOutputName(Session& s, int slot) {
  char* name = s.storage.outputName;
  const bool fromSlot = name[0] == 0;
  if (fromSlot && (slot < 0 || slot >= kSlotCount)) return;
  const char* from = fromSlot ? s.storage.slots[slot].fileName : name;
  int cut = 0;
  while (cut <= kMaxBaseLength && from[cut] != 0 && from[cut] != '.') ++cut;
  if (cut > kMaxBaseLength) {
    name[0] = 0;
    return;
  }
  if (fromSlot) std::memcpy(name, from, cut);
  std::memcpy(name + cut, ".out", 5);
}

int OpenOutputFile(Session& s) {
  OutputFile& o = s.output;
  char* name = s.storage.outputName;
  o.buffered = 0;
  o.handle = OpenStream(*s.dev.files, name, o.outputMode);
  if (o.handle == kNoHandle) {
    // The error text takes the first eight bytes; the rest of the old name
    // stays behind it.
    std::memcpy(name, "ERROR**\n", 8);
    name[kFileNameSize - 1] = 0;
    PutChar(s, kBell);
  }
  ShowFilesLine(s);
  return o.handle != kNoHandle ? 1 : 0;
}

void CloseOutputFile(Session& s) {
  if (!CloseStream(s)) ShowStatusMessage(s, "Error while writing to output file.  ");
}

void CloseOutputFileAtEnd(Session& s) { CloseStream(s); }

bool OutputFileOpen(const Session& s) { return s.output.handle != kNoHandle; }

void WriteRecordToOutput(Session& s, int slot) {
  if (s.storage.slots[slot].fileType == FileType::kTextFile) {
    ShowStatusMessage(s, "You cannot output non-Fich files!  ");
    return;
  }
  if (!OutputFileOpen(s)) return;
  FileServices& files = *s.dev.files;
  // Every record is written out whole before the next begins, so the file
  // ends with the last whole record here.
  const int64_t start = files.Seek(s.output.handle, 0, SeekOrigin::kEnd);
  bool written = start >= 0;
  // The stored bytes up to the NUL, which the record buffer always holds.
  const RecordText text = StoredText(s.storage.recordBuffer, sizeof s.storage.recordBuffer);
  for (int i = 0; i < text.size && written; ++i) written = PutByte(s, text.bytes[i]);
  // The record is on disk before the command returns.
  written = written && PutByte(s, kCarriageReturn) && PutByte(s, kLineFeed) && WriteOut(s) &&
            files.Flush(s.output.handle);
  if (!written) {
    if (start >= 0) CutBackTo(files, s.output.handle, start);
    ShowStatusMessage(s, "Error while writing to output file.  ");
    return;
  }
  // The marker stays in view for about 0.3 s where someone watches.
  SetCursor(s, 22, 62);
  PrintText(s, "writing ");
  HoldScreen(s, 300);
  SetCursor(s, 22, 62);
  PrintText(s, "        ");
  if (s.output.routeToPrinter == 1) PrintRecord(s, slot);
  SetCursor(s, 23, 39);
}

}  // namespace fich
