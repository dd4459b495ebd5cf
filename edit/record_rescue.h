// The rescue of a record being edited when the program is ended from
// outside (a hang-up, a termination signal, the terminal gone): its text,
// never stored, goes to a new text file beside the card file, as editors
// save their buffers when they are hung up.
#pragma once

#include <string>

namespace fich {

struct Session;

// Writes the text of the record the editor has open, when it differs from
// the record as it opened, to a new file NAME-rescue-N.txt in the card
// file's folder (NAME the card file's name without its extension, N the
// first number from 1 on that no file of the folder has in any case), as
// `fich show` prints a record: each line ending in LF, code page 437 as
// UTF-8 and a UTF-8 record's text as it is, without the margin prefix. A line being edited and a
// moved block waiting for its place are part of the text. Returns the line for standard error that
// tells where the text went, or why it could not be written; empty when no record is open or its
// text did not change.
std::string RescueEditedText(Session& s);

}  // namespace fich
