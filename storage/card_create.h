// Building a new, empty card file: its two questions, the source and index
// files and their headers.
#pragma once

#include <cstdint>

namespace fich {

struct Session;

// Offers to build the file named by the slot's fileName, asks its record
// length and right margin, creates both files with their headers, puts them
// on disk and closes them. 1 when built; 27 when the user declined or gave
// up (status 'C', fileName empty); 0 when a file or header could not be
// made (status 0): a file this create made is removed again, and one that
// was there before is left empty. An index file that is another file's
// (IndexOnDiskIsAnotherFiles) is left alone: 0 after the message, nothing
// made. `image` (kHeaderImageSize bytes) is the work area.
int CreateCardFile(Session& s, int slot, uint8_t* image);

// Builds the pair CreateCardFile builds, with the record length (32 to
// 4800) and right margin (2 to 77) given instead of asked; results and
// failures as there. For a command run from the shell.
int BuildCardFile(Session& s, int slot, int recordLength, int rightMargin, uint8_t* image);

// Creates the slot's source file as sourceHandle, or takes an empty one
// that is there; a file that holds bytes is never emptied. 1 on success;
// 0 after the message, with status 0 and storageError 2: the file holds
// bytes, its size cannot be learnt, it cannot be created, or it is there
// and cannot be opened (any reason but a missing file, told).
int CreateSourceFile(Session& s, int slot);

}  // namespace fich
