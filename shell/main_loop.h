// The main menu loop and the commands it dispatches.
#pragma once

namespace fich {

struct Session;

// Runs start-up and then the main loop until Exit ends the program.
[[noreturn]] void RunFich(Session& s);

// Shows the main bar and runs the chosen command, for ever.
[[noreturn]] void MainLoop(Session& s);

// Picks the slot of a Modify or Print command with `fileMenu` when several
// files are open; -1 when there is none (the user was told) or Esc.
int ChooseCommandFile(Session& s, int (*fileMenu)(Session&));

// Files, Open: picks the slot (Primary at once when none is open), opens a
// file in it or runs the output file command.
void OpenCommand(Session& s);

}  // namespace fich
