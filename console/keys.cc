/*
 * Turns the console's key events into single KeyPress values, joining an extended key's two bytes.
 */
#include "console/keys.h"

#include "console/console.h"

namespace fich {

KeyPress ReadKeyPress(Session& s) {
  const KeyRead read = ReadKeyEvent(s);
  if (read.event == KeyEvent::kCharacter) return KeyPress::Character(read.character);
  // The mask comes before the zero test, so 0x80 also announces an extended key.
  const int byte = read.byte & 0x7F;
  if (byte == 0) return KeyPress::Extended(static_cast<ScanCode>(GetKey(s)));
  return KeyPress::Character(static_cast<char32_t>(byte));
}

KeyPress ReadAsciiKeyPress(Session& s) {
  for (;;) {
    const KeyPress key = ReadKeyPress(s);
    if (key.IsExtended() || key.character() <= kLastAsciiKey) return key;
  }
}

}  // namespace fich
