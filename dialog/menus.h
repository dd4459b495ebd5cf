// The menu lines with their help texts, the Files line, the menus whose
// items are the open files and the slot tag that names an open file.
#pragma once

namespace fich {

struct Session;

// Builds every menu line and help table with its start values.
void BuildMenuLines(Session& s);

// Rebuilds the seven file-choice lines from the slot table.
void RefreshFileFields(Session& s);
// Redraws row 0 with the open files and the output file, then refreshes
// the file-choice lines.
void ShowFilesLine(Session& s);
// 0 when no slot is open, -1 when two or three are, else the letter of the
// one open slot.
int OpenFileLetter(Session& s);

// The characters of a file name a slot tag shows: a longer name shows its
// first ones, as the Files line does, so that every message fits its row.
constexpr int kSlotTagNameChars = 15;
// Writes the slot tag at the cursor, such as P[CARDS.FIC].
void PrintSlotTag(Session& s, int slot);

// The menu entry points: each clears rows 1-2 (some rows 22-24 first),
// shows its menu on row 1 and clears rows 1-2 again.
int MainMenu(Session& s, int index);
int SearchFileMenu(Session& s);
int WindowMenu(Session& s, int index);
int ModifyFileMenu(Session& s);
int ModifyMenu(Session& s, int index);
int FilesMenu(Session& s);
int OpenMenu(Session& s, int index);
int PrintMenu(Session& s);
int PrintFileMenu(Session& s);
int ExitMenu(Session& s);
int CopyFromMenu(Session& s);
int CopyToMenu(Session& s);
int MoveFromMenu(Session& s);
int MoveToMenu(Session& s);

}  // namespace fich
