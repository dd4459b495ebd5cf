// Printing and deleting ranges of records.
#pragma once

namespace fich {

struct Session;

// Print, Print: prints a range of records of `slot` through the page
// layout, with a progress line.
void PrintRecordRange(Session& s, int slot);

// Modify, Delete: empties a range of records of `slot` (zeroed and taken
// out of the index), with a progress line.
void DeleteRecordRange(Session& s, int slot);

}  // namespace fich
