#include "storage/range_prompt.h"

#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/field_input.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/record_access.h"

namespace fich {
namespace {

// The most digits a range number takes: those of the largest record
// number and of the append position after it.
constexpr int kMostRangeDigits = 10;
// What the " to " in front of the last field takes on row 1.
constexpr int kToWidth = 4;

// Reads `answer` as one range number: digits with blanks at most around
// them, leading zeros allowed, the value at most `digits` digits long.
// False for anything else, an empty answer included.
bool ReadRangeNumber(const char* answer, int digits, int64_t* number) {
  int64_t value = 0;
  if (!ReadFieldNumber(answer, &value)) return false;
  int64_t largest = 1;
  for (int i = 0; i < digits; ++i) largest *= 10;
  if (value >= largest) return false;
  *number = value;
  return true;
}

// Reads one range field of `digits` digits (and a place more) after
// `label` at (row, col), the rest of the row cleared first, until it holds
// a number of at least 1 or is ended with Esc. The ending code; the number
// in `number`.
int ReadRangeField(Session& s, int row, int col, const char* label, int digits, int64_t* number) {
  char descriptor[] = "S                     ";
  char answer[kMostRangeDigits + 2] = {};
  for (;;) {
    SetCursor(s, row, col);
    ClearLine(s, 0, 0);
    PrintText(s, "%s", label);
    const int code = InputField(s, digits, descriptor, answer);
    if (code == kKeyEsc) return code;
    if (ReadRangeNumber(answer, digits, number) && *number >= 1) return code;
  }
}

}  // namespace

int PromptRecordRange(Session& s, RangeAsked which, int slot) {
  StorageState& st = s.storage;
  st.storageError = kStorageOk;
  const int32_t count = RecordCount(s, slot);
  // Without the count a range would be cut to records that are not asked.
  if (st.storageError != kStorageOk) {
    ReportFileFailure(s, "Error reading record");
    return kKeyEsc;
  }
  // Enough for every record and the append position after the last.
  const int digits = std::min(RecordNumberDigits(int64_t{count} + 1), kMostRangeDigits);
  const int fieldWidth = digits + 1;
  int row = 0;
  int col = 0;
  GetCursor(s, &row, &col);
  int64_t number = 0;
  if (which != RangeAsked::kSource) {
    const int code = ReadRangeField(s, row, col, "", digits, &number);
    if (code == kKeyEsc) return code;
    st.rangeAt = number > count ? count + 1 : static_cast<int32_t>(number);
    SetCursor(s, row, col);
    ClearLine(s, 0, fieldWidth);
    PrintText(s, "%ld", static_cast<long>(st.rangeAt));
    return code;
  }
  for (;;) {
    if (ReadRangeField(s, row, col, "", digits, &number) == kKeyEsc) return kKeyEsc;
    if (number > count) {
      ClearRow(s, 2);
      PrintText(s, "Record not present in file!  ");
      WaitForEnter(s);
      // Row 2 held the record count of this slot, which every caller shows.
      ShowRecordCount(s, 2, 0, slot);
      continue;
    }
    st.rangeFrom = static_cast<int32_t>(number);
    SetCursor(s, row, col);
    ClearLine(s, 0, fieldWidth);
    PrintText(s, "%ld", static_cast<long>(st.rangeFrom));
    int toRow = 0;
    int toCol = 0;
    GetCursor(s, &toRow, &toCol);
    const int code = ReadRangeField(s, toRow, toCol, " to ", digits, &number);
    if (code == kKeyEsc) continue;
    st.rangeTo = number > count ? count : static_cast<int32_t>(number);
    // The whole of " to " and the field goes, so no typed digit stays.
    SetCursor(s, toRow, toCol);
    ClearLine(s, 0, kToWidth + fieldWidth);
    PrintText(s, " to %ld", static_cast<long>(st.rangeTo));
    return code;
  }
}

}  // namespace fich
