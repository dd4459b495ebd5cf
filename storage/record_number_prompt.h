// The prompt that asks the number of one record of a file: a field after
// a label, the record count below it, asked again until the number names a
// record of the file.
#pragma once

#include <cstdint>

namespace fich {

struct Session;

// Where a record-number prompt asks, and what it shows.
struct RecordNumberPrompt {
  // The label's row, from column 0; the record count and "Record not
  // present in file.  " go on the row below it.
  int row;
  // The field's column on `row`.
  int fieldColumn;
  // The label, such as "Edit Record: ".
  const char* label;
  // Clears the rows the prompt uses: before it asks, and when Esc ends it.
  void (*clearRows)(Session& s);
};

// Asks a record number of `slot` as `prompt` places it: the rows cleared,
// the label, the record count, and a field of as many digits as the count
// has (and a place more), emptied before each answer. Asks again at once
// for an answer that is not one number (digits with blanks around them)
// or is below 1, and after "Record not present in file.  " and the Enter
// wait for a number above the count. The number, or 0 when Esc cancelled
// it (the rows cleared) or the count could not be learnt ("Error reading
// source file: " and the reason).
int32_t PromptRecordNumber(Session& s, int slot, const RecordNumberPrompt& prompt);

}  // namespace fich
