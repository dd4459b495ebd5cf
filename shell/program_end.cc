#include "shell/program_end.h"

#include <cstdlib>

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
  s.dev.printers->Flush();
  s.dev.host->Terminate(s.screen, status, message);
  // A host's Terminate never comes back.
  std::abort();
}

}  // namespace fich
