// The console services: the BIOS and DOS screen, keyboard, printer and
// equipment operations, over the session's screen model and devices.
// None of them checks its arguments beyond keeping the model intact.
#pragma once

#include <cstdint>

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
// Teletype output of one character (masked to 7 bits).
void PutChar(Session& s, uint8_t ch);
// Formats and writes like PutChar; a newline is written as CR LF.
void PrintText(Session& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hands what was printed to the host, brings the display up to date and
// waits for the next key byte. When no key can come any more (input ended,
// a termination signal, the terminal gone) the program ends from here.
int GetKey(Session& s);
// Status of the initialised port (not used by the program).
uint8_t PrinterInit(Session& s, int port);
// The printer status byte in the high half, the byte sent in the low half.
uint16_t PrinterWrite(Session& s, int port, uint8_t byte);
// The equipment word; bit 4 set means a monochrome display.
uint16_t GetEquipment(Session& s);
// Called during long work: keeps the display current (about every 100 ms)
// and ends the program when termination was asked for.
void KeepDisplayCurrent(Session& s);

}  // namespace fich
