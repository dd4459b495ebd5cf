#include "shell/program_end.h"

#include <cstdlib>

#include "output/output_file.h"

namespace fich {

void CloseOpenSlots(Session& s) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    FileSlot& f = s.storage.slots[slot];
    if (f.status != 'O') continue;
    if (f.indexHandle != kNoHandle) s.dev.files->Close(f.indexHandle);
    if (f.sourceHandle != kNoHandle) s.dev.files->Close(f.sourceHandle);
    f.indexHandle = kNoHandle;
    f.sourceHandle = kNoHandle;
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
