#include "shell/program_end.h"

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "output/output_file.h"
#include "session.h"
#include "storage/record_access.h"

namespace fich {

void CloseOpenSlots(Session& s) {
  // A slot whose Open was cut short (at a question, when the keys ran out)
  // may hold a file without being open.
  for (int slot = 0; slot < kSlotTableSize; ++slot) CloseSlotFiles(s, slot);
}

void EndProgram(Session& s, int status, const char* message) {
  CloseOpenSlots(s);
  CloseOutputFileAtEnd(s);
  // A last print job that failed can no longer be shown: it goes to
  // standard error, before the message.
  const PrintJobFailure failure = EndPrintJobs(s);
  std::string errors;
  if (failure.failed) {
    errors = "fich: printer " + std::to_string(failure.port + 1) + ": " +
             (failure.reason[0] != 0 ? failure.reason : "not ready");
    if (message != nullptr) errors += std::string("\n") + message;
    message = errors.c_str();
  }
  s.dev.host->Terminate(s.screen, status, message);
  // A host's Terminate never comes back.
  std::abort();
}

}  // namespace fich
