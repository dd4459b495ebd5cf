/*
 * Turns the termination signals into one stored number that the program polls, so no closing work
 * is done inside a handler.
 */
#include "platform/termination.h"

#include <csignal>

namespace fich {
namespace {

// The one flag a signal handler may set.
volatile sig_atomic_t terminationSignal = 0;

// Only stores the number, which is safe at any point of interruption; a later signal replaces an
// earlier one.
void NoteTermination(int signo) { terminationSignal = signo; }

// Read by both functions below, so the set and the handlers cover the same signals.
constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

}  // namespace

void TerminationSignals(sigset_t* set) {
  sigemptyset(set);
  for (int signo : kTerminationSignals) sigaddset(set, signo);
}

void InstallTerminationHandlers() {
  struct sigaction action = {};
  action.sa_handler = NoteTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signo : kTerminationSignals) {
    sigaction(signo, &action, nullptr);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int PendingTerminationSignal() { return terminationSignal; }

}  // namespace fich
