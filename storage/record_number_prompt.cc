#include "storage/record_number_prompt.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "session.h"
#include "storage/record_access.h"

namespace fich {
namespace {

// The most digits of a record number (a 32-bit signed number).
constexpr int kMostNumberDigits = 10;

}  // namespace

int32_t PromptRecordNumber(Session& s, int slot, const RecordNumberPrompt& prompt) {
  s.storage.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  if (s.storage.storageError != kStorageOk) {
    ReportFileFailure(s, "Error reading source file");
    return 0;
  }
  const int countRow = prompt.row + 1;
  prompt.clearRows(s);
  SetCursor(s, prompt.row, 0);
  PrintText(s, "%s\n", prompt.label);
  ShowRecordCount(s, countRow, 0, slot);
  char descriptor[] = "S                     ";
  // Every record number of the file fits, and a place more.
  const int lastPos = std::min(RecordNumberDigits(count), kMostNumberDigits);
  char answer[kMostNumberDigits + 2] = {};
  int64_t number = 0;
  for (;;) {
    // The field starts empty, so nothing of an earlier answer may show.
    SetCursor(s, prompt.row, prompt.fieldColumn);
    ClearLine(s, 0, 0);
    if (InputField(s, lastPos, descriptor, answer) == kKeyEsc) {
      prompt.clearRows(s);
      return 0;
    }
    if (!ReadFieldNumber(answer, &number) || number < 1) continue;
    if (number <= count) return static_cast<int32_t>(number);
    ClearRow(s, countRow);
    PrintText(s, "Record not present in file.  ");
    WaitForEnter(s);
    ShowRecordCount(s, countRow, 0, slot);
  }
}

}  // namespace fich
