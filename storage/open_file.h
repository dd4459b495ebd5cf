// Files, Open for one slot: the name, the source file and its kind, the
// index file, and the offers to build or index what is missing.
#pragma once

namespace fich {

struct Session;

// Puts a file into `slot`. 1 when a file is open there; 27 when the user
// gave up (the slot is closed); 0 when building a new file failed.
int OpenSlotFile(Session& s, int slot);

// Asks the file name and completes it (drive prefix, ".fic"). 1 with the
// slot's fileName set; 27 for Esc or an empty name.
int PromptFileName(Session& s, int slot);

// Opens the slot's source file: for reading and writing, or for reading
// only with the slot marked read only when the host refuses writing. 1
// when it is open and not empty; 0 with storageError 2 when it does not
// exist or is empty or unbuilt (IsUnbuiltSource; reported as empty), or
// kUnreadableFile when it exists but cannot be opened or read (reported).
int OpenSourceFile(Session& s, int slot);

// Opens the file named by the slot's fileName as Open does, but asks
// nothing and offers nothing, for a command run from the shell. A card file
// needs its usable index. A text file without an index file is opened
// without one at once, as ASCII with its own line end as end of block; one
// whose index cannot be used (reported as Open reports it) likewise, the
// kind and end of an out-of-date index kept. 1 when the slot is open; 0
// when the file is missing (storageError 2, not reported) or cannot be
// used (reported).
int OpenWithoutAsking(Session& s, int slot);

// As OpenWithoutAsking, for a command that reads records one after the
// other and searches no map: a card file is opened without its index,
// which need not exist nor be up to date.
int OpenForReadingRecords(Session& s, int slot);

}  // namespace fich
