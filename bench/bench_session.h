// What the benchmarks share: a session over the host's files in a folder
// (as drive a:) with test doubles for the screen, keys and printer, and an
// empty card file to work on.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix_file_services.h"
#include "session.h"
#include "shell/start_up.h"
#include "storage/card_format.h"
#include "storage/record_access.h"
#include "testing/doubles.h"

namespace fich::bench {

struct BenchSession {
  // Files go to `folder`; `keys` answer whatever the work asks.
  BenchSession(const std::string& folder, std::string keyBytes)
      : dir(folder),
        files([this](const char* name) -> const char* {
          return std::strcmp(name, "FICH_DRIVE_A") == 0 ? dir.c_str() : nullptr;
        }),
        keys(std::move(keyBytes)) {
    InitialiseState(session);
  }

  // Puts a new, empty card file a:BENCH.fic of `recordLength`-byte records
  // with its index into slot 0, open. False (after saying so) when the
  // files cannot be created.
  bool CreateCardFile(int recordLength) {
    FileSlot& f = session.storage.slots[0];
    std::strcpy(f.fileName, "a:BENCH.fic");
    f.recordLength = static_cast<int16_t>(recordLength);
    f.fileType = FileType::kTextCard;
    f.recordBase = 256;
    f.status = SlotStatus::kOpen;
    f.sourceHandle = files.Create(f.fileName);
    if (f.sourceHandle == kNoHandle || !OpenIndexFile(session, IndexOpen::kBuild, 0)) {
      std::fprintf(stderr, "cannot create the bench files in %s\n", dir.c_str());
      return false;
    }
    uint8_t image[kHeaderImageSize];
    return WriteHeaders(session, HeadersToWrite::kBoth, 0, image) == 1;
  }

  std::string dir;
  PosixFileServices files;
  testing::ScriptedKeys keys;
  testing::NullDisplay display;
  testing::RecordingPrinter printer;
  testing::TestHost host;
  Session session{Devices{&display, &keys, &printer, &files, &host}};
};

}  // namespace fich::bench
