// The printer form and the printing of one record with page layout.
#pragma once

namespace fich {

struct Session;

// Print, Set: the one-line form of printer number and page layout.
void SetPrinterParameters(Session& s);

// Prints the record buffer (the slot's record last read) on the port the
// form chose, with margins and page breaks; refuses a text file. False
// when it was refused or the printer was not ready (reported).
bool PrintRecord(Session& s, int slot);

// Ends the printed line, feeding to the next page at its foot, and indents
// the next line by the left margin.
void PrintNewLine(Session& s);

}  // namespace fich
