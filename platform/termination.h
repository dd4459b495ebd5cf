// Termination signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT are caught and
// noted, so the program can close its files and end at its next key read.
#pragma once

namespace fich {

// Installs the handlers (without SA_RESTART, so a blocked read returns) and
// ignores SIGPIPE, so a print command that went away reads as not ready.
void InstallTerminationHandlers();

// The signal that asked the program to end, or 0.
int PendingTerminationSignal();

}  // namespace fich
