/*
 * Turns a line buffer into strings in two passes, first finding the last occupied line and then
 * copying every line up to it, so an empty buffer gives no rows.
 */
#include "testing/line_rows.h"

#include "edit/line_buffer.h"

namespace fich::testing {

std::vector<std::string> RowsOf(const LineBuffer& buffer) {
  int last = -1;
  for (int i = 0; i < kEditorLines; ++i) {
    if (IsOccupied(buffer.lines[i])) last = i;
  }
  std::vector<std::string> rows;
  for (int i = 0; i <= last; ++i) {
    const EditorLine& line = buffer.lines[i];
    std::string row(line.text, LineLength(line));
    if (HasParagraphMark(line)) row += '|';
    rows.push_back(row);
  }
  return rows;
}

}  // namespace fich::testing
