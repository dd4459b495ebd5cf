// Termination signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT are caught and
// noted, so the program can close its files and end at its next key read.
#pragma once

#include <signal.h>

namespace fich {

// Installs the handlers (without SA_RESTART, so a blocked read returns) and
// ignores SIGPIPE, so a print command that went away reads as not ready.
void InstallTerminationHandlers();

// Fills `set` with the signals that ask the program to end.
void TerminationSignals(sigset_t* set);

// The signal that asked the program to end, or 0.
int PendingTerminationSignal();

}  // namespace fich
