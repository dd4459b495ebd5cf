// The console services: the BIOS and DOS screen, keyboard, printer and
// equipment operations, over the session's screen model and devices.
// None of them checks its arguments beyond keeping the model intact.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/devices.h"
#include "console/keys.h"
#include "console/screen_model.h"

namespace fich {

struct Session;

void SetCursor(Session& s, int row, int col);
void GetCursor(Session& s, int* row, int* col);
// Moves the rectangle's content; 0 lines blanks it.
void ScrollUp(Session& s, ScreenRect rect, int lines, uint8_t attr);
void ScrollDown(Session& s, ScreenRect rect, int lines, uint8_t attr);
// Attribute in the high byte, character in the low byte.
uint16_t ReadCell(Session& s);
// `count` copies from the cursor rightward; the cursor does not move.
void WriteCells(Session& s, int count, uint8_t ch, uint8_t attr);
// As WriteCells, keeping each cell's attribute.
void WriteChars(Session& s, int count, uint8_t ch);
// One character (UTF-8, a base and its marks) at the cursor in `attr`, in
// as many cells as it is wide; the cursor does not move. Returns the cells
// taken, 0 when it does not fit the row (ScreenModel::WriteCharacter).
int WriteCharacter(Session& s, std::string_view character, uint8_t attr);
// Teletype output of one character (masked to 7 bits).
void PutChar(Session& s, uint8_t ch);
// Formats and writes like PutChar; a newline is written as CR LF, and a
// whole UTF-8 character (a name or a key may hold one) as PutCharacter
// writes it.
void PrintText(Session& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hands what was printed to the host, brings the display up to date and
// waits for the next key byte. When a print job failed, that is shown
// first as ShowPrinterNotReady shows it, and rows 22-24 and the cursor are
// put back as they stood. When no key can come any more (input ended, a
// termination signal, the terminal gone) the program ends from here. A
// WAIT marker still up (ShowWait) is taken down first: whatever asks for a
// key has taken over from the work it stood for. The program reads its
// keys as whole presses with ReadKeyPress (keys.h), which reads them
// with ReadKeyEvent. A character typed beyond ASCII has no key byte: GetKey
// passes it over and waits for the next key.
int GetKey(Session& s);
// As GetKey, but gives the key as the source delivered it: a kByte read
// (the byte 0-127), or a kCharacter read for a character typed beyond
// ASCII.
KeyRead ReadKeyEvent(Session& s);

// The WAIT marker's text and the blink bit of its cells' attribute.
inline constexpr char kWaitMarker[] = "WAIT";
constexpr int kWaitMarkerLength = 4;
constexpr uint8_t kBlinkAttr = 0x80;

// Status of the initialised port (not used by the program).
uint8_t PrinterInit(Session& s, int port);
// The printer status byte in the high half, the byte sent in the low half.
uint16_t PrinterWrite(Session& s, int port, uint8_t byte);
// Ends the print jobs, so the host prints what they were sent; tells the
// first of them that failed, if one did (each failure is told once).
PrintJobFailure EndPrintJobs(Session& s);
// "Printer is not ready! " on row 22 and `reason` (may be empty) on row 23,
// with the Enter wait; rows 22-24 cleared before and after.
void ShowPrinterNotReady(Session& s, const char* reason);
// The equipment word; bit 4 set means a monochrome display.
uint16_t GetEquipment(Session& s);
// Shows the screen at once and keeps it in view for about `milliseconds`,
// for a sign that the next change of the screen would take away unseen.
void HoldScreen(Session& s, int milliseconds);
// Called during long work: keeps the display current (about every 100 ms)
// and ends the program when termination was asked for.
void KeepDisplayCurrent(Session& s);

}  // namespace fich
