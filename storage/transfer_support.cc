/*
 * Shows a formatted message on row 2, cut to the screen's width, waits for Enter and then clears
 * the row for whatever comes next.
 */
#include "storage/transfer_support.h"

#include <cstdarg>
#include <cstdio>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"

namespace fich {

void ShowRowTwoMessage(Session& s, const char* format, ...) {
  char text[kScreenCols + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ClearRow(s, 2);
  PrintText(s, "%s", text);
  WaitForEnter(s);
  ClearRow(s, 2);
}

}  // namespace fich
