#include "console/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "session.h"

namespace fich {
namespace {

const char kEnterPrompt[] = "Press <enter> to continue ";

// Writes `text` from column 0 of `row`, and puts the cursor where the Enter
// prompt then goes: after the text, or at the start of the row below when
// the prompt would not fit on the row with it.
void PrintMessage(Session& s, int row, const char* text) {
  SetCursor(s, row, 0);
  PrintText(s, "%s", text);
  if (std::strlen(text) + std::strlen(kEnterPrompt) > kScreenCols) SetCursor(s, row + 1, 0);
}

}  // namespace

void WaitForEnter(Session& s) {
  PrintText(s, "%s\n", kEnterPrompt);
  HideCursor(s);
  while (!ReadKeyPress(s).Is(kKeyEnter)) {
  }
}

void ClearRow(Session& s, int row) {
  SetCursor(s, row, 0);
  ClearLine(s, 0, 0);
  SetCursor(s, row, 0);
}

void ShowOnRow(Session& s, int row, const char* text) {
  ClearRow(s, row);
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  PrintText(s, "%s", text);
}

void ShowStatusMessage(Session& s, const char* text) {
  ClearBottomRows(s);
  PrintMessage(s, 22, text);
  WaitForEnter(s);
  ClearBottomRows(s);
}

void ShowMenuRowsMessage(Session& s, const char* text) {
  ClearMenuRows(s);
  PrintMessage(s, 1, text);
  WaitForEnter(s);
  ClearMenuRows(s);
}

void ShowRowTwoMessage(Session& s, const char* format, ...) {
  char text[kScreenCols + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ShowOnRow(s, 2, text);
  WaitForEnter(s);
  ClearRow(s, 2);
}

void ShowNoFileOpen(Session& s) { ShowRowTwoMessage(s, "No Fich file opened!  "); }

void ShowFileNotOpened(Session& s) { ShowRowTwoMessage(s, "File not opened!  "); }

int ReadYesNo(Session& s) {
  for (;;) {
    const KeyPress key = ReadKeyPress(s).Folded();
    if (key.Is('Y') || key.Is('N')) return static_cast<int>(key.character());
    // Esc goes back a step, as everywhere: the question is answered No.
    if (key.Is(kKeyEsc)) return 'N';
  }
}

}  // namespace fich
