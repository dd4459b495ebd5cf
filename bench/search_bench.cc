// Measures a search over a large indexed card file: building it record by
// record, then finding a rare key and a common one. The map decides for 16
// records per sector read, so a rare key reads few records.
// Run: fich_search_bench [folder] [records]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix_file_services.h"
#include "search/search.h"
#include "shell/session.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/doubles.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sets the key and its trigrams as the key prompt would.
void SetKey(fich::Session& s, const char* key) {
  std::snprintf(s.search.searchKey, sizeof s.search.searchKey, "%s", key);
  fich::ParseSearchKey(s);
  fich::HashKeyTrigrams(s);
}

}  // namespace

int Run(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  int records = argc > 2 ? std::atoi(argv[2]) : 100000;
  fich::PosixFileServices files([&](const char* name) -> const char* {
    return std::strcmp(name, "FICH_DRIVE_A") == 0 ? folder.c_str() : nullptr;
  });
  // Every hit's browse menu is answered with Search (continue).
  fich::testing::ScriptedKeys keys(std::string(3 * static_cast<size_t>(records) + 16, 'S'));
  fich::testing::NullDisplay display;
  fich::testing::RecordingPrinter printer;
  fich::testing::TestHost host;
  fich::Session s(fich::Devices{&display, &keys, &printer, &files, &host});
  fich::InitialiseState(s);

  fich::FileSlot& f = s.storage.slots[0];
  std::strcpy(f.fileName, "a:BENCH.fic");
  f.recordLength = 128;
  f.fileType = 'T';
  f.recordBase = 256;
  f.status = 'O';
  f.sourceHandle = files.Create(f.fileName);
  if (f.sourceHandle == fich::kNoHandle || !fich::OpenIndexFile(s, 'B', 0)) {
    std::fprintf(stderr, "cannot create the bench files in %s\n", folder.c_str());
    return 1;
  }
  uint8_t image[fich::kHeaderImageSize];
  fich::WriteHeaders(s, 'B', 0, image);

  static const char* const kWords[] = {"london", "paris", "smith", "jones", "letter",
                                       "invoice", "garden", "meeting", "river", "north"};
  Clock::time_point start = Clock::now();
  for (int n = 1; n <= records; ++n) {
    fich::ClearBuffer(128, s.storage.recordBuffer);
    std::snprintf(s.storage.recordBuffer, 128, "card %d: %s %s %s%s", n, kWords[n % 10],
                  kWords[(n / 10) % 10], kWords[(n / 100) % 10],
                  n % 10000 == 7 ? " zebra" : "");
    f.currentRecord = n;
    fich::WriteRecord(s, 0);
    fich::UpdateRecordMap(s, 0, n);
  }
  fich::CommitSlotWrites(s, 0);
  double build = Seconds(Clock::now() - start);
  std::printf("built %d records of 128 bytes in %.2f s (%.1f us per record)\n", records, build,
              build * 1e6 / records);
  fich::OpenIndexFile(s, 'O', 0);

  for (const char* key : {"zebra", "london&paris", "card"}) {
    SetKey(s, key);
    size_t before = keys.remaining();
    start = Clock::now();
    fich::SearchFile(s, 0);
    double took = Seconds(Clock::now() - start);
    std::printf("key %-14s %7zu hits in %.3f s\n", key, before - keys.remaining(), took);
  }
  files.Close(f.sourceHandle);
  files.Close(f.indexHandle);
  return 0;
}

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const fich::testing::ProgramEnded& ended) {
    std::fprintf(stderr, "the bench ran out of keys; the screen:\n%s", ended.screen.c_str());
    return 1;
  }
}
