#include "shell/program_end.h"

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "edit/record_rescue.h"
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
  // Ended from outside while a record is edited: its text is saved first.
  std::string errors = status > kSignalStatusBase ? RescueEditedText(s) : std::string();
  CloseOpenSlots(s);
  CloseOutputFileAtEnd(s);
  // A last print job that failed can no longer be shown: it goes to
  // standard error, before the message.
  const PrintJobFailure failure = EndPrintJobs(s);
  if (failure.failed) {
    if (!errors.empty()) errors += '\n';
    errors += "fich: printer " + std::to_string(failure.port + 1) + ": " +
              (failure.reason[0] != 0 ? failure.reason : "not ready");
  }
  if (!errors.empty()) {
    if (message != nullptr) errors += std::string("\n") + message;
    message = errors.c_str();
  }
  s.dev.host->Terminate(s.screen, status, message);
  // A host's Terminate never comes back.
  std::abort();
}

}  // namespace fich
