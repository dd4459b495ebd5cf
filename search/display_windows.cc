#include "search/display_windows.h"

#include <cstdio>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "dialog/menus.h"
#include "session.h"

namespace fich {
namespace {

constexpr int kMaxTopLines = 14;

// The code a key counts as in the Direct, Format and more prompts, lower-case
// letters folded to upper case: a typed character's own, or an extended
// key's scan code, so that the Down arrow (80) is P and Up (72) is H.
int PromptCode(KeyPress key) {
  return UpperCaseKey(key.IsExtended() ? key.scan() : static_cast<int>(key.character()));
}

// Gives window w the text area from row `top` to row `bottom` over the full
// width, with its height and width.
void PlaceWindow(Session& s, int w, int top, int bottom) {
  WindowTable& t = s.windows;
  const ScreenRect r{1, static_cast<uint8_t>(top), 78, static_cast<uint8_t>(bottom)};
  t.windowRect[w] = r;
  t.windowHeight[w] = static_cast<int16_t>(r.bottom - r.top + 1);
  t.windowWidth[w] = static_cast<int16_t>(r.right - r.left + 1);
}

// Asks the top window's lines until a number 1..14 is given; 0 for Esc.
int AskTopLines(Session& s, int* lastKey) {
  ClearMenuRows(s);
  SetCursor(s, 1, 0);
  PrintText(s, "Number of lines in top window (1-14) ");
  // The plain default options: starts empty, no start-up script.
  char descriptor[] = "S                    ";
  for (;;) {
    char answer[4] = {};
    SetCursor(s, 1, 39);
    // A refused answer must not stay on screen under the empty field.
    ClearLine(s, 0, 2);
    *lastKey = InputField(s, 2, descriptor, answer);
    if (*lastKey == kKeyEsc) return 0;
    int lines = 0;
    if (std::sscanf(answer, "%4d", &lines) == 1 && lines >= 1 && lines <= kMaxTopLines) {
      return lines;
    }
  }
}

}  // namespace

int SetWindows(Session& s) {
  int count = 0;
  int topLines = 0;
  int lastKey = 0;
  while (count == 0) {
    ClearMenuRows(s);
    SetCursor(s, 1, 0);
    PrintText(s, "Number of windows (1-2): ");
    for (;;) {
      SetCursor(s, 1, 26);
      const KeyPress key = ReadKeyPress(s);
      if (key.Is(kKeyEsc)) return kKeyEsc;
      if (key.Is('1') || key.Is('2')) {
        lastKey = static_cast<int>(key.character());
        break;
      }
    }
    if (lastKey == '1') {
      count = 1;
    } else {
      topLines = AskTopLines(s, &lastKey);
      // Esc at the lines goes back to the number of windows.
      if (topLines > 0) count = 2;
    }
  }
  if (count == 1) {
    PlaceWindow(s, 1, 4, 20);
  } else {
    PlaceWindow(s, 1, 4, topLines + 3);
    PlaceWindow(s, 2, topLines + 6, 20);
  }
  s.windows.windowCount = static_cast<int16_t>(count);
  // Blanks the whole area, old frame lines between two windows included;
  // the new frames then overwrite their ends in columns 0 and 79.
  ClearWindow(s, 0);
  for (int w = 1; w <= count; ++w) DrawWindowFrame(s, 1, w);
  return lastKey;
}

void DirectFileDisplay(Session& s, int choice) {
  WindowSettings& settings = s.windowSettings;
  if (choice == 'D' && s.windows.windowCount < 2) {
    for (int slot = 0; slot < kSlotCount; ++slot) settings.slotWindow[slot] = 1;
    return;
  }
  ClearMenuRows(s);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (s.storage.slots[slot].status != SlotStatus::kOpen) continue;
    SetCursor(s, 1, 0);
    ClearLine(s, 0, 0);
    PrintText(s, "Display file ");
    PrintSlotTag(s, slot);
    PrintText(s, "%s",
              choice == 'D' ? " to (T)op/(B)ottom window " : " in (S)croll/(P)age format ");
    // An extended key's scan code is taken as the letter it equals.
    int key;
    do {
      key = PromptCode(ReadKeyPress(s));
    } while (choice == 'D' ? key != 'T' && key != 'B' : key != 'S' && key != 'P');
    if (choice == 'D') {
      settings.slotWindow[slot] = key == 'T' ? 1 : 2;
    } else {
      settings.slotFormat[slot] = static_cast<WindowFormat>(key);
    }
  }
}

int WindowNewLine(Session& s, int w, int n) {
  WindowTable& t = s.windows;
  int key = 'Y';
  if (t.windowLine[w] >= t.windowHeight[w]) {
    key = MorePrompt(s);
    if (key == kKeyEsc) return key;
  }
  ScrollUp(s, t.windowRect[w], n, s.normalAttr);
  // Once the window is full every further line waits again.
  if (t.windowLine[w] < t.windowHeight[w]) ++t.windowLine[w];
  return key;
}

int MorePrompt(Session& s) {
  ClearBottomRows(s);
  SetCursor(s, 22, 0);
  WriteCells(s, kScreenCols, ' ', s.highlightAttr);
  PrintText(s, "Press ");
  PutChar(s, 25);  // a down arrow in code page 437
  PrintText(s, " for more text,   <ESC> to quit");
  HideCursor(s);
  int key;
  do {
    // P counts as Down. Up (and H) would show no line, so it is ignored
    // like any other key.
    key = PromptCode(ReadKeyPress(s));
  } while (key != kScanDown && key != kKeyEsc);
  ClearBottomRows(s);
  return key;
}

}  // namespace fich
