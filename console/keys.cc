#include "console/keys.h"

#include "console/console.h"

namespace fich {

KeyPress ReadKeyPress(Session& s) {
  const int byte = GetKey(s);
  if (byte == 0) return KeyPress::Extended(static_cast<ScanCode>(GetKey(s)));
  return KeyPress::Character(static_cast<char32_t>(byte));
}

}  // namespace fich
