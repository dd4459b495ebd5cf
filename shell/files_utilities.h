// The Files menu's utilities: Dir lists the files that match a pattern,
// Path sets the drive that typed file names get, Info shows each open
// file's type, record length and record count.
#pragma once

namespace fich {

struct Session;

// Files, Dir: the pattern field, then the names four a row in the window,
// with the more prompt after 64 names.
void ListDirectory(Session& s);

// Files, Path: the drive letter (a to j) that the next typed names get.
void SetDefaultDrive(Session& s);

// Files, Info: the Information menu with each slot's text on the help row.
void ShowFileInfo(Session& s);

}  // namespace fich
