// Deleting ranges of records, and the lines every command over a range of
// records shows: its heading, its progress and where it stopped.
#pragma once

#include <cstdint>

namespace fich {

struct Session;

// Modify, Delete: empties a range of records of `slot` (zeroed and taken
// out of the index), with a progress line.
void DeleteRecordRange(Session& s, int slot);

// Clears rows 1 and 2, shows the slot's record count on row 2 and writes
// the command's heading, "`before`" the slot tag "`after`", on row 1, where
// the range is then asked.
void ShowRangeHeading(Session& s, int slot, const char* before, const char* after);

// The progress line on row 2: "`verb`record n  ".
void ShowRangeProgress(Session& s, const char* verb, int32_t record);

// "`command` stopped at record n!  " on row 2 with the Enter wait, after
// the failure itself was reported; row 2 is cleared after.
void ShowRangeStopped(Session& s, const char* command, int32_t record);

}  // namespace fich
