// The full-screen record editor: one record of a card file of text in its
// slot's display window, edited line by line, with word wrap, paragraph
// filling and the editor menu (End, Define, Insert, Search, Print, Format,
// Abort).
#pragma once

namespace fich {

struct Session;

// What EditRecord ends with.
constexpr int kEditStore = 'S';     // End: store the record (text packed)
constexpr int kEditAbort = 'A';     // Abort: drop the changes
constexpr int kEditNext = 'N';      // Ctrl-PgDn: store, go to the next (packed)
constexpr int kEditPrevious = 'P';  // Ctrl-PgUp: store, go to the previous (packed)
// The record needs more than 60 lines at its margin: "Record is too long
// to edit!  " was shown and the text was left as it is.
constexpr int kEditTooLong = 'L';

// Edits the record text in `text` (the record buffer, read by the caller;
// the window cleared and row 2 written) of `slot` in window `w`, and
// returns one of the letters above. The window's frame is single again
// afterwards. `text` is the record buffer (kMaxRecordLength + 1 bytes); the editor's Search
// reads other records into it while the lines keep the edited text. With
// the letters that pack, the edit state's textChanged tells whether the
// text differs from the record as it opened (laid out at its margin).
// While it runs, the edit state names the record open (RescueEditedText).
int EditRecord(Session& s, int slot, int w, char* text);

// The editor's Print: every line of the line buffer on the chosen printer.
void PrintLines(Session& s, int slot);

// The Format prompt on row 22: may set the slot's workMargin (the answer
// less one); a margin at which the line buffer's text would need more than
// 60 lines is refused with "Record is too long to edit!  " and asked
// again. Returns the code that ended its last field (27 or 13).
int AskRightMargin(Session& s, int slot, int w);

}  // namespace fich
