#include "output/printer.h"

#include <cstdio>
#include <string_view>

#include "console/console.h"
#include "console/control_bytes.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "console/unicode.h"
#include "dialog/field_input.h"
#include "dialog/shown_text.h"
#include "session.h"
#include "storage/record_text.h"

namespace fich {
namespace {

// A status word at or above this, read as signed 16 bits, means the printer
// is not ready.
constexpr int kNotReadyWord = 8000;

// The number fields of the form, in the order they are visited; the Form
// letter follows them.
enum FormField { kPrinter, kPageLength, kLeft, kRight, kTop, kBottom, kFormLetter };
constexpr int kNumberFields = kFormLetter;
constexpr int kFieldColumn[kNumberFields] = {9, 23, 32, 41, 51, 60};
constexpr int kFormColumn = 77;

// Where the form keeps the value of number field `field`.
int16_t& FieldValue(PrinterSettings& p, int field) {
  switch (field) {
    case kPrinter:
      return p.printerNumber;
    case kPageLength:
      return p.pageLength;
    case kLeft:
      return p.printLeftMargin;
    case kRight:
      return p.printRightMargin;
    case kTop:
      return p.topMargin;
    default:
      return p.bottomMargin;
  }
}

// Whether `value` may stand in number field `field`, given the others.
bool ValidValue(const PrinterSettings& p, int field, int value) {
  switch (field) {
    case kPrinter:
      return value >= 0 && value <= 2;
    case kPageLength:
      return value >= 0 && value <= 132;
    case kLeft:
      return value >= 1 && value <= 132;
    case kRight:
      return value >= 2 && value <= 132 && value > p.printLeftMargin;
    case kTop:
      return value >= 0 && value <= p.pageLength - 1;
    default:
      return value >= 0 && p.topMargin + value <= p.pageLength;
  }
}

const char* FieldFormat(int field) { return field == kPrinter ? "%1d" : "%3d"; }

// Shows the stored value of number field `field` in its place.
void ShowField(Session& s, int field) {
  SetCursor(s, 1, kFieldColumn[field]);
  if (field != kPrinter) ClearLine(s, 0, 3);
  PrintText(s, FieldFormat(field), FieldValue(s.printer, field));
}

// Edits number field `field` until it holds a valid value, which is stored
// and shown. False for Esc (the stored value is shown again).
bool EditField(Session& s, int field) {
  // Starts with the value shown; F3 and F4 do nothing.
  char descriptor[] = "COMBT     MNNNNNNNNNN                     ";
  const int lastPos = field == kPrinter ? 0 : 2;
  char text[8];
  std::snprintf(text, sizeof text, FieldFormat(field), FieldValue(s.printer, field));
  for (;;) {
    SetCursor(s, 1, kFieldColumn[field]);
    if (InputField(s, lastPos, descriptor, text) == kKeyEsc) {
      ShowField(s, field);
      return false;
    }
    int value = 0;
    if (std::sscanf(text, FieldFormat(field), &value) == 1 && ValidValue(s.printer, field, value)) {
      FieldValue(s.printer, field) = static_cast<int16_t>(value);
      ShowField(s, field);
      return true;
    }
  }
}

// The Form letter: false for Esc (back to the bottom margin), true when the
// form is done.
bool EditFormLetter(Session& s) {
  for (;;) {
    SetCursor(s, 1, kFormColumn);
    const KeyPress key = ReadKeyPress(s).Folded();
    if (key.Is(kKeyEsc)) return false;
    if (key.Is(kKeyEnter)) return true;
    if (key.Is('Y') || key.Is('N')) {
      s.printer.formFeed = static_cast<YesNo>(key.character());
      return true;
    }
  }
}

// One character of a printed line: its bytes, and the columns it takes
// (0 for one that is not printed).
struct PrintedCharacter {
  int size;
  int columns;
};

// The byte at `at` of a code page 437 record: only 32-127 are printed.
PrintedCharacter Cp437Character(const RecordText& text, int at) {
  const uint8_t byte = text.bytes[at];
  return PrintedCharacter{1, byte >= 32 && byte <= 127 ? 1 : 0};
}

// The character at `at` of a UTF-8 record's line ending at `end`: its
// bytes are printed but for a control character and a byte that is no
// UTF-8.
PrintedCharacter Utf8Character(const RecordText& text, int at, int end) {
  const std::string_view line(reinterpret_cast<const char*>(text.bytes) + at, end - at);
  const int size = static_cast<int>(NextCharacterBoundary(line, 0));
  const std::string_view character = line.substr(0, size);
  const Utf8Scalar first = DecodeUtf8(character);
  const bool printed = first.status == Utf8Status::kValid && !IsControlCharacter(first.scalar);
  return PrintedCharacter{size, printed ? ShownCells(character) : 0};
}

void Send(Session& s, uint8_t byte) { PrinterWrite(s, s.printer.printerPort, byte); }

void SendIndent(Session& s) {
  for (int i = 1; i < s.printer.printLeftMargin; ++i) Send(s, ' ');
}

// Feeds the top margin of a new page and indents its first line.
void StartPage(Session& s) {
  PrinterSettings& p = s.printer;
  p.pageLine = 1;
  for (int i = 0; i < p.topMargin; ++i) {
    Send(s, kLineFeed);
    ++p.pageLine;
  }
  p.atPageTop = YesNo::kNo;
  SendIndent(s);
}

// Sends line feeds until the printer stands below the page's last line.
void FeedToPageEnd(Session& s) {
  PrinterSettings& p = s.printer;
  while (p.pageLine <= p.pageLength) {
    Send(s, kLineFeed);
    ++p.pageLine;
  }
}

}  // namespace

void SetPrinterParameters(Session& s) {
  PrinterSettings& p = s.printer;
  ClearMenuRows(s);
  SetCursor(s, 1, 0);
  PrintText(s, "Printer:      Page len:      LM:      RM:      TM:      BM:      Form (Y/N):  ");
  for (int field = 0; field < kNumberFields; ++field) ShowField(s, field);
  SetCursor(s, 1, kFormColumn);
  PutChar(s, static_cast<uint8_t>(p.formFeed));

  int field = kPrinter;
  while (field >= kPrinter) {
    if (field == kFormLetter) {
      if (EditFormLetter(s)) break;
      field = kBottom;
    } else {
      field = EditField(s, field) ? field + 1 : field - 1;
    }
  }
  p.printerPort = static_cast<int16_t>(p.printerNumber - 1);
  PrinterInit(s, p.printerPort);
  p.pageLine = 1;
  p.atPageTop = YesNo::kYes;
}

bool PrintRecord(Session& s, int slot) {
  PrinterSettings& p = s.printer;
  if (s.storage.slots[slot].fileType == FileType::kTextFile) {
    ShowStatusMessage(s, "You cannot print non-Fich files!  ");
    return false;
  }
  if (p.atPageTop == YesNo::kYes) StartPage(s);
  // The text runs to its NUL, which the record buffer always holds.
  const RecordText text = ReadPrintedText(s.storage.recordBuffer, sizeof s.storage.recordBuffer);
  // The margin prefix is not printed; positions still count from the start
  // of the record. A UTF-8 record prints whole characters, a wide one
  // taking two columns, and its positions count characters as a code page
  // 437 record's count bytes.
  const bool utf8 = s.storage.slots[slot].encoding == TextEncoding::kUtf8;
  TextLines lines(text);
  int count = 0;      // columns printed on the line
  int lineBreak = 0;  // position of the last line break
  int position = -1;  // of the character at hand
  uint8_t lastEnd = kTextEnd;
  bool ready = true;
  for (TextLine line; lines.Next(&line);) {
    if (position < 0) position = line.start;
    const int end = line.start + line.length;
    for (int at = line.start; at < end && ready; ++position) {
      const PrintedCharacter c = utf8 ? Utf8Character(text, at, end) : Cp437Character(text, at);
      if (count + c.columns - 1 > p.printRightMargin - p.printLeftMargin) {
        PrintNewLine(s);
        count = 0;
        lineBreak = position;
      }
      if (c.columns > 0) {
        if (p.atPageTop == YesNo::kYes) StartPage(s);
        for (int i = at; i < at + c.size && ready; ++i) {
          const int16_t word = static_cast<int16_t>(PrinterWrite(s, p.printerPort, text.bytes[i]));
          ready = word < kNotReadyWord;
        }
        count += c.columns;
      }
      at += c.size;
    }
    lastEnd = line.end;
    if (!ready || line.end == kTextEnd) break;
    if (PrintedLineEndBreaks(position, lineBreak)) {
      PrintNewLine(s);
      count = 0;
    }
    lineBreak = position;
    ++position;
  }
  if (ready && lastEnd != kLineWrappedEnd) PrintNewLine(s);
  if (p.formFeed == YesNo::kYes) {
    if (p.pageLine != 1) FeedToPageEnd(s);
    p.atPageTop = YesNo::kYes;
  }
  if (!ready) {
    // The job is over: ended here, it tells why it failed, and the port
    // refused the feed above without starting another.
    const PrintJobFailure failure = EndPrintJobs(s);
    ShowPrinterNotReady(s, failure.reason);
  }
  return ready;
}

void PrintNewLine(Session& s) {
  PrinterSettings& p = s.printer;
  if (p.atPageTop == YesNo::kYes) {
    StartPage(s);
    return;
  }
  Send(s, kLineFeed);
  ++p.pageLine;
  if (p.pageLine > p.pageLength - p.bottomMargin) {
    FeedToPageEnd(s);
    p.pageLine = 1;
    p.atPageTop = YesNo::kYes;
    return;
  }
  SendIndent(s);
}

}  // namespace fich
