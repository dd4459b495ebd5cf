// Ranges of records: the range prompt that the transfer and range commands
// share, and the transfers of records between card files, within one, and
// from a text file into a card file.
#pragma once

namespace fich {

struct Session;

// Reads a range at the cursor: which 'S' the source range (rangeFrom,
// rangeTo; "Record not present in file!  " for a first record past the
// end, a last one past the end means the last record), any other letter
// one target record (rangeAt; past the end means the append position).
// Returns the code that ended the last field, 27 for Esc. A number with
// more digits than the field takes is asked again.
int PromptRecordRange(Session& s, char which, int slot);

// Files, Copy ('C') or Move ('M'): records from one open file to another,
// or a text file imported into a card file.
void TransferBetweenFiles(Session& s, char operation);

// Modify, Copy ('C') or Move ('M') within the card file of `slot`.
void TransferWithinFile(Session& s, char operation, int slot);

}  // namespace fich
