#include "shell/program_end.h"

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "output/output_file.h"
#include "session.h"
#include "storage/record_access.h"

namespace fich {

void CloseOpenSlots(Session& s) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (s.storage.slots[slot].status == 'O') CloseSlotFiles(s, slot);
  }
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
