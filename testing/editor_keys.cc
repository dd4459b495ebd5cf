/*
 * Builds repeated key strings, empty when `times` is below one, and marks a screen row from column
 * 0 on.
 */
#include "testing/editor_keys.h"

#include "console/console.h"
#include "session.h"

namespace fich::testing {

std::string editor_keys::Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

void MarkRow(Session& s, int row) {
  SetCursor(s, row, 0);
  WriteChars(s, kScreenCols, '#');
}

}  // namespace fich::testing
