#include "console/menu_engine.h"

#include "console/console.h"
#include "console/screen_primitives.h"
#include "session.h"

namespace fich {

void PrintMenuText(Session& s, const char* text) {
  for (const char* p = text + kMenuHeaderSize; *p; ++p) {
    PutChar(s, static_cast<uint8_t>(*p));
  }
}

void HighlightItem(Session& s, const MenuLine& line, int index, uint8_t attr, int row, int col) {
  const int start = ItemStart(line, index);
  const char* label = MenuText(line) + start;
  int c = col + start;
  SetCursor(s, row, c);
  for (int i = 0; i < 15 && label[i] != 0; ++i) {
    if (label[i] == ' ') {
      WriteCells(s, 1, ' ', s.normalAttr);
      break;
    }
    WriteCells(s, 1, static_cast<uint8_t>(label[i]), attr);
    SetCursor(s, row, ++c);
  }
}

namespace {

constexpr int kLeft = 256 + kScanLeft;
constexpr int kRight = 256 + kScanRight;

// Takes the script's next byte for a menu; false when the script is over
// (or hands over to the keyboard here).
bool TakeAutoAnswer(Session& s, int* answer) {
  AutoInput& a = s.autoInput;
  if (a.active != YesNo::kYes) return false;
  if (a.position >= a.length) {
    a.active = YesNo::kNo;
    return false;
  }
  uint8_t byte = a.buffer[a.position++];
  if (byte == kKeyCtrlZ) {
    a.active = YesNo::kNo;
    return false;
  }
  // No key is read here: a loop of script answers must still end on a
  // termination signal.
  KeepDisplayCurrent(s);
  *answer = byte;
  return true;
}

void ShowHelpRow(Session& s, int row, const char* helpText) {
  SetCursor(s, row, 0);
  WriteCells(s, kScreenCols, ' ', s.highlightAttr);
  SetCursor(s, row, 0);
  PrintMenuText(s, helpText);
}

}  // namespace

int SelectMenu(Session& s, const MenuLine& line, int index, int row, int col,
               const char* const* helpTexts) {
  int answer;
  if (TakeAutoAnswer(s, &answer)) return answer;
  const int last = LastItem(line);
  SetCursor(s, row, col);
  PrintMenuText(s, line.bytes);
  for (;;) {
    HighlightItem(s, line, index, s.highlightAttr, row, col);
    ShowHelpRow(s, row + 1, helpTexts[index]);
    HideCursor(s);
    int key;
    do {
      key = GetKey(s);
      if (key == kKeyBackspace)
        key = kLeft;
      else if (key == 0)
        key = 256 + GetKey(s);
      else if (key == kKeySpace)
        key = kRight;
      else
        key = UpperCaseKey(key);
      answer = -1;
      if (key == kKeyEnter) {
        answer = static_cast<uint8_t>(MenuText(line)[ItemStart(line, index)]);
      } else if (key == kKeyEsc) {
        answer = kKeyEsc;
      } else if (key < 256) {
        for (int i = 0; i <= last; ++i) {
          if (key == static_cast<uint8_t>(MenuText(line)[ItemStart(line, i)])) {
            answer = key;
          }
        }
      }
    } while (answer < 0 && key != kLeft && key != kRight);
    if (answer >= 0) break;
    HighlightItem(s, line, index, s.normalAttr, row, col);
    if (key == kRight)
      index = index == last ? 0 : index + 1;
    else
      index = index == 0 ? last : index - 1;
  }
  HighlightItem(s, line, index, s.normalAttr, row, col);
  return answer;
}

}  // namespace fich
