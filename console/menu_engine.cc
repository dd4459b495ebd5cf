#include "console/menu_engine.h"

#include <string_view>

#include "console/console.h"
#include "console/screen_primitives.h"
#include "console/unicode.h"
#include "session.h"

namespace fich {

void PrintMenuText(Session& s, const char* text) {
  for (const char* p = text + kMenuHeaderSize; *p; ++p) {
    const uint8_t byte = static_cast<uint8_t>(*p);
    if (byte < 0x80) {
      PutChar(s, byte);
      continue;
    }
    // A byte above 127 (a file name's letter) shows as its glyph.
    int row, col;
    GetCursor(s, &row, &col);
    WriteChars(s, 1, byte);
    SetCursor(s, row, col + 1);
  }
}

void HighlightItem(Session& s, const MenuLine& line, int index, uint8_t attr, int row, int col) {
  // The item's start serves both as text offset and as column offset from `col`, so the line must
  // have been printed at the same `col`.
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

// Takes the script's next byte for a menu; false when the script is over
// (or hands over to the keyboard here).
bool TakeAutoAnswer(Session& s, int* answer) {
  AutoInput& a = s.autoInput;
  if (a.active != YesNo::kYes) return false;
  if (a.position >= a.length) {
    a.active = YesNo::kNo;
    return false;
  }
  // A whole UTF-8 character is no menu letter: it is passed over, as a
  // typed one is.
  while (a.position < a.length && a.buffer[a.position] >= 0x80) {
    const std::string_view rest(reinterpret_cast<const char*>(a.buffer + a.position),
                                static_cast<size_t>(a.length - a.position));
    const Utf8Scalar character = DecodeUtf8(rest);
    if (character.status != Utf8Status::kValid || character.length < 2) break;
    a.position += static_cast<int>(character.length);
  }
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
  int answer = -1;
  if (TakeAutoAnswer(s, &answer)) return answer;
  const int last = LastItem(line);
  SetCursor(s, row, col);
  PrintMenuText(s, line.bytes);
  for (;;) {
    HighlightItem(s, line, index, s.highlightAttr, row, col);
    ShowHelpRow(s, row + 1, helpTexts[index]);
    HideCursor(s);
    // A step along the line: -1 left, +1 right, 0 none.
    int step = 0;
    do {
      const KeyPress key = ReadKeyPress(s).Folded();
      if (key.Is(kKeyBackspace) || key.Is(kScanLeft)) {
        step = -1;
      } else if (key.Is(kKeySpace) || key.Is(kScanRight)) {
        step = 1;
      } else if (key.Is(kKeyEnter)) {
        answer = static_cast<uint8_t>(MenuText(line)[ItemStart(line, index)]);
      } else if (key.Is(kKeyEsc)) {
        answer = kKeyEsc;
      } else if (key.IsCharacter()) {
        for (int i = 0; i <= last; ++i) {
          const char32_t letter = static_cast<uint8_t>(MenuText(line)[ItemStart(line, i)]);
          if (key.Is(letter)) answer = static_cast<int>(letter);
        }
      }
    } while (answer < 0 && step == 0);
    if (answer >= 0) break;
    HighlightItem(s, line, index, s.normalAttr, row, col);
    if (step > 0)
      index = index == last ? 0 : index + 1;
    else
      index = index == 0 ? last : index - 1;
  }
  HighlightItem(s, line, index, s.normalAttr, row, col);
  return answer;
}

}  // namespace fich
