// Printing a range of records.
#pragma once

namespace fich {

struct Session;

// Print, Print: prints a range of records of `slot` through the page
// layout, with a progress line.
void PrintRecordRange(Session& s, int slot);

}  // namespace fich
