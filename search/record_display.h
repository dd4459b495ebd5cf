// Showing a record or a text block in its slot's window, and the browse
// menu offered on every hit of a search.
#pragma once

namespace fich {

struct Session;

// "Record # n " at row 2 column 30.
void ShowRecordNumber(Session& s, int slot);

// Shows `text` (the record buffer) in the slot's window: a card record with
// its number line, a text file's current block translated. 27 when the user
// stopped it with Esc at the more prompt, else 0.
int DisplayRecord(Session& s, int slot, const char* text);

// The browse menu on a hit: 'S' (83) to continue the search, 27 to end the
// search of this file.
int BrowseMenu(Session& s, int slot);

// Step to the next or previous record and show it (card files only).
void BrowseForward(Session& s, int slot);
void BrowseBackward(Session& s, int slot);

// The wait after each file but the last of an All search; 13 or 27.
int EndOfSearchNotice(Session& s, int slot);

// "Output file is unopened!  " on row 22 with the Enter wait.
void OutputUnopenedNotice(Session& s);

// Asks a record number (the whole number typed, digits with blanks around
// them) and shows that record; 27 when cancelled or when the record count
// could not be learnt (reported), 0 when the record could not be read
// (reported), else the result of DisplayRecord.
int GotoRecord(Session& s, int slot);

}  // namespace fich
