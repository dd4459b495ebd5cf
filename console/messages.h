// The message helpers through which every command reports to the user.
#pragma once

namespace fich {

struct Session;

// Writes "Press <enter> to continue " and a newline, hides the cursor and
// reads keys until Enter; other keys, extended keys whole, are ignored.
void WaitForEnter(Session& s);
// "No Fich file opened!  " on row 2 with the Enter wait; row 2 is blank
// again afterwards and the cursor at (2, 0).
void ShowNoFileOpen(Session& s);
// The same with "File not opened!  ".
void ShowFileNotOpened(Session& s);
// Clears `row` and puts the cursor at its first column.
void ClearRow(Session& s, int row);
// Clears `row` and writes `text` from its first column (no wait).
void ShowOnRow(Session& s, int row, const char* text);
// `text` on row 22 with the Enter wait; rows 22-24 cleared before and after.
// The prompt goes on row 23 when it does not fit after the text.
void ShowStatusMessage(Session& s, const char* text);
// A message, formatted as printf does, on row 2 with the Enter wait; row
// 2 is cleared before and after.
__attribute__((format(printf, 2, 3))) void ShowRowTwoMessage(Session& s, const char* format, ...);
// `text` on row 1 with the Enter wait; rows 1-2 cleared before and after.
// The prompt goes on row 2 when it does not fit after the text.
void ShowMenuRowsMessage(Session& s, const char* text);
// Reads keys without echo until Y or N (either case) or Esc and returns
// 'Y' or 'N' (Esc answers No); other keys, extended keys whole, are
// ignored.
int ReadYesNo(Session& s);

}  // namespace fich
