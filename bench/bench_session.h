// What the benchmarks share: the session over test doubles, its files the
// host's in a folder (as drive a:), and an empty card file to work on.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix_file_services.h"
#include "session.h"
#include "shell/start_up.h"
#include "testing/card_builder.h"
#include "testing/doubles.h"
#include "testing/doubles_session.h"

namespace fich::bench {

struct BenchSession {
  // Files go to `folder`; `keys` answer whatever the work asks.
  BenchSession(const std::string& folder, std::string keyBytes)
      : dir(folder),
        files([this](const char* name) -> const char* {
          return std::strcmp(name, "FICH_DRIVE_A") == 0 ? dir.c_str() : nullptr;
        }),
        doubles(&files) {
    keys.Add(keyBytes);
    InitialiseState(session);
  }

  // Puts a new, empty card file a:BENCH.fic of `recordLength`-byte records
  // with its index into slot 0, open. False (after saying so) when the
  // files cannot be made.
  bool CreateCardFile(int recordLength) {
    if (testing::MakeCardFile(session, 0, "a:BENCH.fic", recordLength)) return true;
    std::fprintf(stderr, "cannot create the bench files in %s\n", dir.c_str());
    return false;
  }

  std::string dir;
  PosixFileServices files;
  testing::DoublesSession doubles;
  Session& session = doubles.session;
  testing::ScriptedKeys& keys = doubles.keys;
};

}  // namespace fich::bench
