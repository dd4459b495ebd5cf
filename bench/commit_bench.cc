// Measures what putting writes on disk costs: once per command (what Fich
// does) against once per record. Run: fich_commit_bench [folder] [records]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix_file_services.h"
#include "shell/session.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/doubles.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  int records = argc > 2 ? std::atoi(argv[2]) : 200;
  fich::PosixFileServices files([&](const char* name) -> const char* {
    return std::strcmp(name, "FICH_DRIVE_A") == 0 ? folder.c_str() : nullptr;
  });
  fich::testing::ScriptedKeys keys;
  fich::testing::NullDisplay display;
  fich::testing::RecordingPrinter printer;
  fich::testing::TestHost host;
  fich::Session s(fich::Devices{&display, &keys, &printer, &files, &host});
  fich::InitialiseState(s);

  fich::FileSlot& f = s.storage.slots[0];
  std::strcpy(f.fileName, "a:BENCH.fic");
  f.recordLength = 256;
  f.fileType = 'T';
  f.recordBase = 256;
  f.sourceHandle = files.Create(f.fileName);
  if (f.sourceHandle == fich::kNoHandle || !fich::OpenIndexFile(s, 'B', 0)) {
    std::fprintf(stderr, "cannot create the bench files in %s\n", folder.c_str());
    return 1;
  }
  uint8_t image[fich::kHeaderImageSize];
  fich::WriteHeaders(s, 'B', 0, image);

  for (int perRecord = 0; perRecord < 2; ++perRecord) {
    Clock::duration writing{};
    Clock::duration syncing{};
    for (int n = 1; n <= records; ++n) {
      fich::ClearBuffer(256, s.storage.recordBuffer);
      std::snprintf(s.storage.recordBuffer, 256, "record %d of the commit bench", n);
      f.currentRecord = n;
      Clock::time_point start = Clock::now();
      fich::WriteRecord(s, 0);
      fich::UpdateRecordMap(s, 0, n);
      Clock::time_point written = Clock::now();
      writing += written - start;
      if (perRecord || n == records) {
        fich::CommitSlotWrites(s, 0);
        syncing += Clock::now() - written;
      }
    }
    std::printf("%-22s %6d records: writes %8.3f ms, syncs %8.3f ms (%.3f ms per record)\n",
                perRecord ? "sync after each record" : "sync once per command", records,
                Millis(writing), Millis(syncing), Millis(syncing) / records);
  }
  files.Close(f.sourceHandle);
  files.Close(f.indexHandle);
  return 0;
}
