// `fich SUBCOMMAND ...`: the jobs run from the shell without the screen.
// Parses the arguments, sets up a session whose devices draw nothing, runs
// the job and gives the exit status: 0 done (find: something found), 1
// find found nothing, 2 an error. A wrong argument is told in one line on
// standard error, and no file is touched.
#pragma once

#include <functional>
#include <string>

#include "cli/path_files.h"
#include "console/console_state.h"
#include "console/devices.h"

namespace fich {

struct Session;

// What the host gives a command. The program's start and end come from the
// program's wiring, as the subcommands sit beside the shell that has them.
struct CommandHostParts {
  FileServices* files = nullptr;                  // the host's file services
  Threads* threads = nullptr;                     // the host's threads (plain ones when null)
  PathFileServices::FolderFiles folders;          // file services for another folder
  bool errorIsTerminal = false;                   // standard error is a terminal
  std::function<int()> pendingSignal;             // a termination signal that came, or 0
  void (*initialiseState)(Session& s) = nullptr;  // gives a session its start values
  ProgramEndHook endProgram = nullptr;            // ends the program the careful way
  // The value of an environment variable (null when unset): the locale
  // and FICH_ENCODING choose a new card file's encoding.
  std::function<const char*(const char*)> environment;
};

// The help text of the subcommands.
extern const char kSubcommandHelp[];

// The help of one subcommand (`fich find --help`): its usage, options and
// examples; kSubcommandHelp for a word that names none.
const char* SubcommandHelp(const std::string& command);

// Whether `word` (argv[1]) names a subcommand.
bool IsSubcommand(const char* word);

// Runs the subcommand of argv[1] with its arguments (--help or -h among
// them: prints its SubcommandHelp); returns the exit status.
int RunSubcommand(int argc, char** argv, const CommandHostParts& host);

}  // namespace fich
