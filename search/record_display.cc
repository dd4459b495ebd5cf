#include "search/record_display.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/menu_engine.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "console/text_codec.h"
#include "console/unicode.h"
#include "dialog/menus.h"
#include "dialog/shown_text.h"
#include "output/output_file.h"
#include "output/printer.h"
#include "search/display_windows.h"
#include "session.h"
#include "storage/record_access.h"
#include "storage/record_number_prompt.h"
#include "storage/record_text.h"
#include "storage/text_index.h"

namespace fich {
namespace {

// Characters a window line holds before the display breaks it.
constexpr int kLineLength = 78;
// Where the Goto prompt's field starts on row 22.
constexpr int kGotoColumn = 15;

// Writes a record's lines on the bottom row of window w, one advance each.
class WindowWriter {
 public:
  WindowWriter(Session& s, int w) : s_(s), w_(w) {}

  // Advances one line; false when the user stopped the display with Esc.
  bool NewLine() {
    const int key = WindowNewLine(s_, w_, 1);
    col_ = 0;
    const ScreenRect& r = s_.windows.windowRect[w_];
    SetCursor(s_, r.bottom, r.left);
    return key != kKeyEsc;
  }

  // Writes one byte of text, a line end as EndLine; false when Esc stopped
  // the display.
  bool Put(uint8_t c, bool atBufferStart) {
    return IsLineEnd(c) ? EndLine(atBufferStart) : PutText(c);
  }

  // Ends the line, but for a line end at the start of the buffer; false
  // when Esc stopped the display.
  bool EndLine(bool atBufferStart) { return atBufferStart || NewLine(); }

  // Writes one byte of a line of code page 437 text, breaking the line
  // when it is full; false when Esc stopped the display. Control bytes
  // show nothing.
  bool PutText(uint8_t c) {
    if (col_ == kLineLength && !NewLine()) return false;
    if (c >= 32) {
      const ScreenRect& r = s_.windows.windowRect[w_];
      SetCursor(s_, r.bottom, r.left + col_);
      // A byte above 127 shows as its code page glyph, as the editor shows it.
      if (c < 128) {
        PutChar(s_, c);
      } else {
        WriteChars(s_, 1, c);
      }
      ++col_;
    }
    return true;
  }

  // Writes one character of a line of UTF-8 text (a base with its marks),
  // breaking the line first when it does not fit there whole; false when
  // Esc stopped the display. Control characters show nothing.
  bool PutCharacter(std::string_view character) {
    const Utf8Scalar first = DecodeUtf8(character);
    if (first.status == Utf8Status::kValid && IsControlCharacter(first.scalar)) return true;
    const int cells = ShownCells(character);
    if (col_ + cells > kLineLength && !NewLine()) return false;
    const ScreenRect& r = s_.windows.windowRect[w_];
    SetCursor(s_, r.bottom, r.left + col_);
    const uint8_t attr = static_cast<uint8_t>(ReadCell(s_) >> 8);
    col_ += ShowCharacter(s_, character, attr);
    SetCursor(s_, r.bottom, r.left + col_);
    return true;
  }

  // Writes the UTF-8 text `text` (no line ends in it), character by
  // character; false when Esc stopped the display.
  bool PutUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
      const size_t next = NextCharacterBoundary(text, at);
      if (!PutCharacter(text.substr(at, next - at))) return false;
      at = next;
    }
    return true;
  }

 private:
  Session& s_;
  int w_;
  int col_ = 0;
};

// Shows the block blockFrom..blockTo of the UTF-8 text file `f` (its
// current record in `bytes`) in whole characters: the control bytes
// translated as the file's kind says, the byte order mark of record 1
// left out, and a character cut by the block's edges not shown: the
// continuation bytes it starts with and a sequence its end cuts short.
// 27 when Esc stopped the display, else 0.
int ShowUtf8Block(Session& s, const FileSlot& f, const uint8_t* bytes, WindowWriter& out) {
  int from = s.search.blockFrom;
  if (f.currentRecord == 1) from = std::max(from, static_cast<int>(f.textStart));
  int to = from;
  while (to <= s.search.blockTo && bytes[to] != 0) ++to;
  constexpr uint8_t kContinuationMask = 0xC0;
  constexpr uint8_t kContinuation = 0x80;
  while (from < to && (bytes[from] & kContinuationMask) == kContinuation) ++from;
  std::string text;
  for (int i = from; i < to; ++i) {
    const uint8_t byte = bytes[i];
    text.push_back(static_cast<char>(byte < 0x80 ? TranslateTextByte(s, f.textKind, byte) : byte));
  }
  text.resize(Utf8WholeCharacters(text));
  // Each line end is a line of its own, but for one at the buffer's start.
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsLineEnd(static_cast<uint8_t>(text[i]))) continue;
    if (!out.PutUtf8(std::string_view(text).substr(start, i - start))) return kKeyEsc;
    if (i < text.size() && !out.EndLine(from + static_cast<int>(i) == 0)) return kKeyEsc;
    start = i + 1;
  }
  return 0;
}

// Shows the record just read, unless reading it failed (reported).
int ShowCurrentRecord(Session& s, int slot) {
  ShowRecordNumber(s, slot);
  if (ReadRecord(s, slot) == 0) return 0;
  return DisplayRecord(s, slot, s.storage.recordBuffer);
}

// Edit from the browse menu: the record shown is edited and stored, and
// the menu comes back over an empty window; refused while the editor's
// own search runs. Only card files of text are edited: for any other file
// the editing ends at once and the menu's own steps follow all the same.
void BrowseEdit(Session& s, int slot) {
  ClearBottomRows(s);
  if (s.search.searchOrigin == SearchOrigin::kEditor) {
    SetCursor(s, 22, 0);
    PrintText(s, "You are already editing one record and cannot edit another ");
    SetCursor(s, 23, 0);
    WaitForEnter(s);
    ClearBottomRows(s);
    return;
  }
  // A search run from the editor replaces the key: this search goes on
  // with its own key, and F3 brings it back.
  const SearchState search = s.search;
  if (s.editRecord != nullptr) s.editRecord(s, slot);
  s.search = search;
  ClearMenuRows(s);
  SetCursor(s, 1, 0);
  PrintText(s, "Enter key %s", s.search.priorKey);
  ShowOnRow(s, 2, s.search.browseMode == BrowseMode::kBrowse ? "Browsing " : "Searching ");
  PrintSlotTag(s, slot);
  ClearWindow(s, s.windowSettings.slotWindow[slot]);
}

}  // namespace

void ShowRecordNumber(Session& s, int slot) {
  SetCursor(s, 2, 30);
  ClearLine(s, 0, 0);
  PrintText(s, "Record # %ld ", static_cast<long>(s.storage.slots[slot].currentRecord));
}

int DisplayRecord(Session& s, int slot, const char* text) {
  const FileSlot& f = s.storage.slots[slot];
  const int w = s.windowSettings.slotWindow[slot];
  if (s.windowSettings.slotFormat[slot] == WindowFormat::kPage) ClearWindow(s, w);
  s.windows.windowLine[w] = 0;
  WindowWriter out(s, w);
  out.NewLine();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  if (f.fileType != FileType::kTextFile) {
    PrintText(s, "Record # %ld ", static_cast<long>(f.currentRecord));
    out.NewLine();
    // The text runs to its NUL, which the record buffer always holds.
    const RecordText record = ReadRecordText(text, sizeof s.storage.recordBuffer);
    TextLines lines(record);
    for (TextLine line; lines.Next(&line);) {
      if (f.encoding == TextEncoding::kUtf8) {
        const std::string_view text(reinterpret_cast<const char*>(record.bytes) + line.start,
                                    line.length);
        if (!out.PutUtf8(text)) return kKeyEsc;
      } else {
        for (int i = line.start; i < line.start + line.length; ++i) {
          if (!out.PutText(record.bytes[i])) return kKeyEsc;
        }
      }
      const int end = line.start + line.length;
      if (line.end != kTextEnd && !out.EndLine(end == 0)) return kKeyEsc;
    }
    return 0;
  }
  if (f.encoding == TextEncoding::kUtf8) return ShowUtf8Block(s, f, bytes, out);
  for (int i = s.search.blockFrom; i <= s.search.blockTo && bytes[i] != 0; ++i) {
    if (!out.Put(TranslateTextByte(s, f.textKind, bytes[i]), i == 0)) return kKeyEsc;
  }
  return 0;
}

int BrowseMenu(Session& s, int slot) {
  const Menu& menu = s.menus.browse;
  ClearBottomRows(s);
  for (;;) {
    const int answer = SelectMenu(s, menu.line, 0, 22, 0, menu.help);
    switch (answer) {
      case 'S':
        ClearBottomRows(s);
        return 'S';
      case 'Q':
      case kKeyEsc:
        ClearBottomRows(s);
        return kKeyEsc;
      case 'E':
        BrowseEdit(s, slot);
        break;
      case 'F':
        BrowseForward(s, slot);
        break;
      case 'B':
        BrowseBackward(s, slot);
        break;
      case 'G':
        GotoRecord(s, slot);
        break;
      case 'P':
        PrintRecord(s, slot);
        break;
      case 'W':
        if (OutputFileOpen(s)) {
          WriteRecordToOutput(s, slot);
        } else {
          OutputUnopenedNotice(s);
        }
        break;
      default:
        break;
    }
  }
}

void BrowseForward(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  if (f.fileType == FileType::kTextFile) return;
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  // Without the count the last record cannot be told: said, not passed by.
  if (s.storage.storageError != kStorageOk) {
    ReportFileFailure(s, "Error reading source file");
    return;
  }
  if (f.currentRecord >= count) return;
  ++f.currentRecord;
  ShowCurrentRecord(s, slot);
}

void BrowseBackward(Session& s, int slot) {
  FileSlot& f = s.storage.slots[slot];
  if (f.fileType == FileType::kTextFile || f.currentRecord <= 1) return;
  --f.currentRecord;
  ShowCurrentRecord(s, slot);
}

int EndOfSearchNotice(Session& s, int slot) {
  ClearBottomRows(s);
  SetCursor(s, 22, 0);
  WriteCells(s, kScreenCols, ' ', s.highlightAttr);
  PrintText(s, "End of Search of file ");
  PrintSlotTag(s, slot);
  PrintText(s, " Press <ENTER> to continue");
  HideCursor(s);
  KeyPress key = ReadKeyPress(s);
  // An extended key never ends the wait.
  while (!key.Is(kKeyEnter) && !key.Is(kKeyEsc)) key = ReadKeyPress(s);
  ClearBottomRows(s);
  return static_cast<int>(key.character());
}

void OutputUnopenedNotice(Session& s) { ShowStatusMessage(s, "Output file is unopened!  "); }

int GotoRecord(Session& s, int slot) {
  const int32_t number = PromptRecordNumber(
      s, slot, RecordNumberPrompt{22, kGotoColumn, "Goto Record: ", ClearBottomRows});
  if (number == 0) return kKeyEsc;
  ClearBottomRows(s);
  s.storage.slots[slot].currentRecord = number;
  return ShowCurrentRecord(s, slot);
}

}  // namespace fich
