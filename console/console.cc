#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console/control_bytes.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "console/unicode.h"
#include "session.h"

namespace fich {

void SetCursor(Session& s, int row, int col) { s.screen.SetCursor(row, col); }

void GetCursor(Session& s, int* row, int* col) {
  *row = s.screen.cursorRow();
  *col = s.screen.cursorCol();
}

void ScrollUp(Session& s, ScreenRect rect, int lines, uint8_t attr) {
  s.screen.ScrollUp(rect, lines, attr);
}

void ScrollDown(Session& s, ScreenRect rect, int lines, uint8_t attr) {
  s.screen.ScrollDown(rect, lines, attr);
}

uint16_t ReadCell(Session& s) { return s.screen.ReadCell(); }

int WriteCharacter(Session& s, std::string_view character, uint8_t attr) {
  return s.screen.WriteCharacter(character, attr);
}

void WriteCells(Session& s, int count, uint8_t ch, uint8_t attr) {
  s.screen.WriteCells(count, ch, attr);
}

void WriteChars(Session& s, int count, uint8_t ch) { s.screen.WriteChars(count, ch); }

void PutChar(Session& s, uint8_t ch) { s.screen.PutChar(ch); }

void PrintText(Session& s, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string_view all(text);
  for (size_t at = 0; at < all.size();) {
    const uint8_t byte = static_cast<uint8_t>(all[at]);
    // A name or a key may bring whole UTF-8 characters; any other byte
    // beyond ASCII goes as the teletype takes it.
    if (byte >= 0x80 && DecodeUtf8(all.substr(at)).status == Utf8Status::kValid) {
      const size_t end = NextCharacterBoundary(all, at);
      s.screen.PutCharacter(all.substr(at, end - at));
      at = end;
      continue;
    }
    if (byte == '\n') s.screen.PutChar(kCarriageReturn);
    s.screen.PutChar(byte);
    ++at;
  }
}

namespace {

// Ends the program through the session's end hook, or at once when none
// was set.
[[noreturn]] void EndWith(Session& s, int status, const char* message) {
  // The hook goes first, for the careful ending; the host is the fallback when none is set.
  if (s.endProgram != nullptr) s.endProgram(s, status, message);
  s.dev.host->Terminate(s.screen, status, message);
  // A host's Terminate never comes back.
  std::abort();
}

// Ends the program for a key read that brought no key.
[[noreturn]] void EndForKeyRead(Session& s, const KeyRead& read) {
  switch (read.event) {
    case KeyEvent::kInputEnded:
      EndWith(s, 2, "fich: keyboard input ended");
    case KeyEvent::kTerminalLost:
      EndWith(s, kTerminalLostStatus, nullptr);
    default:
      EndWith(s, kSignalStatusBase + read.signal, nullptr);
  }
}

// Ends the print jobs before a key wait. A failed one is shown over rows
// 22-24, which are put back afterwards with the cursor, so the wait goes on
// as its caller left the screen.
void ReportFailedPrintJob(Session& s) {
  const PrintJobFailure failure = EndPrintJobs(s);
  if (!failure.failed) return;
  constexpr int kFirstRow = 22;
  constexpr int kRows = kScreenRows - kFirstRow;
  Cell saved[kRows][kScreenCols];
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      saved[row][col] = s.screen.cell(kFirstRow + row, col);
    }
  }
  const int cursorRow = s.screen.cursorRow();
  const int cursorCol = s.screen.cursorCol();
  ShowPrinterNotReady(s, failure.reason);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      s.screen.PutCell(kFirstRow + row, col, saved[row][col]);
    }
  }
  SetCursor(s, cursorRow, cursorCol);
}

// Blanks the WAIT marker where ShowWait put it, unless its cells were
// written over since; the cursor stays where it is.
void TakeDownWaitMarker(Session& s) {
  const WaitMarker at = s.waitMarker;
  if (at.row < 0) return;
  s.waitMarker = WaitMarker{};
  int row = 0;
  int col = 0;
  GetCursor(s, &row, &col);
  bool standing = true;
  for (int i = 0; i < kWaitMarkerLength && standing; ++i) {
    SetCursor(s, at.row, at.col + i);
    const uint16_t cell = ReadCell(s);
    standing =
        (cell & 0xFF) == static_cast<uint8_t>(kWaitMarker[i]) && ((cell >> 8) & kBlinkAttr) != 0;
  }
  if (standing) {
    SetCursor(s, at.row, at.col);
    WriteCells(s, kWaitMarkerLength, ' ', s.normalAttr);
  }
  SetCursor(s, row, col);
}

}  // namespace

KeyRead ReadKeyEvent(Session& s) {
  TakeDownWaitMarker(s);
  ReportFailedPrintJob(s);
  s.dev.display->Refresh(s.screen);
  KeyRead read = s.dev.keys->ReadKey(s.screen);
  if (read.event != KeyEvent::kByte && read.event != KeyEvent::kCharacter) EndForKeyRead(s, read);
  return read;
}

int GetKey(Session& s) {
  for (;;) {
    const KeyRead read = ReadKeyEvent(s);
    // A character beyond ASCII has no key byte: it is passed over.
    if (read.event == KeyEvent::kByte) return read.byte & 0x7F;
  }
}

uint8_t PrinterInit(Session& s, int port) { return s.dev.printers->Init(port); }

uint16_t PrinterWrite(Session& s, int port, uint8_t byte) {
  uint8_t status = s.dev.printers->Write(port, byte);
  return static_cast<uint16_t>(status << 8 | byte);
}

PrintJobFailure EndPrintJobs(Session& s) {
  // Flushing first lets a job that fails as it is ended be told by this same call.
  s.dev.printers->Flush();
  return s.dev.printers->TakeJobFailure();
}

void ShowPrinterNotReady(Session& s, const char* reason) {
  ClearBottomRows(s);
  // Row 23 is written first so that the cursor waits behind the message on row 22. Passing
  // `reason` through "%s" keeps a percent sign in it literal.
  SetCursor(s, 23, 0);
  PrintText(s, "%s", reason);
  SetCursor(s, 22, 0);
  PrintText(s, "Printer is not ready! ");
  WaitForEnter(s);
  ClearBottomRows(s);
}

uint16_t GetEquipment(Session& s) { return s.dev.display->Equipment(); }

void HoldScreen(Session& s, int milliseconds) { s.dev.display->Hold(s.screen, milliseconds); }

void KeepDisplayCurrent(Session& s) {
  // Here kByte means that nothing asks for an end; the byte itself is ignored.
  KeyRead read = s.dev.keys->PollTermination();
  if (read.event != KeyEvent::kByte) EndForKeyRead(s, read);
  s.dev.display->Tick(s.screen);
}

}  // namespace fich
