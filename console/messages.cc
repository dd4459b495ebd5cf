#include "console/messages.h"

#include "console/console.h"
#include "console/screen_primitives.h"

namespace fich {

void WaitForEnter(Session& s) {
  PrintText(s, "Press <enter> to continue \n");
  HideCursor(s);
  while (GetKey(s) != kKeyEnter) {
  }
}

namespace {

void ClearRowTwo(Session& s) {
  SetCursor(s, 2, 0);
  ClearLine(s, 0, 0);
  SetCursor(s, 2, 0);
}

void ShowRowTwoMessage(Session& s, const char* text) {
  ClearRowTwo(s);
  PrintText(s, "%s", text);
  WaitForEnter(s);
  ClearRowTwo(s);
}

}  // namespace

void ShowNoFileOpen(Session& s) { ShowRowTwoMessage(s, "No Fich file opened!  "); }

void ShowFileNotOpened(Session& s) { ShowRowTwoMessage(s, "File not opened!  "); }

int ReadYesNo(Session& s) {
  for (;;) {
    int key = GetKey(s);
    if (key == 0) {
      GetKey(s);
      continue;
    }
    if (key == 'y' || key == 'Y') return 'Y';
    if (key == 'n' || key == 'N') return 'N';
  }
}

void PrintSlotTag(Session& s, int slot) {
  PutChar(s, static_cast<uint8_t>(SlotLetter(slot)));
  PutChar(s, '[');
  if (slot >= 0 && slot < kSlotTableSize) {
    for (const char* p = s.storage.slots[slot].fileName; *p; ++p) {
      PutChar(s, static_cast<uint8_t>(*p));
    }
  }
  PutChar(s, ']');
}

}  // namespace fich
