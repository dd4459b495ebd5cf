// A session over the test doubles: scripted keys, a display that draws
// nothing, a recording printer, a host whose end is thrown as
// ProgramEnded, and in-memory files or the caller's own file services.
#pragma once

#include "console/devices.h"
#include "session.h"
#include "testing/doubles.h"
#include "testing/memory_file_services.h"

namespace fich::testing {

struct DoublesSession {
  // Over the in-memory files `files`.
  DoublesSession() : DoublesSession(nullptr) {}
  // Over `hostFiles` (the host's files in a folder, say) instead; `files`
  // then stays unused. `hostFiles` must outlive the session.
  explicit DoublesSession(FileServices* hostFiles)
      : session(
            Devices{&display, &keys, &printer, hostFiles != nullptr ? hostFiles : &files, &host}) {}

  ScriptedKeys keys;
  NullDisplay display;
  RecordingPrinter printer;
  MemoryFileServices files;
  TestHost host;
  Session session;
};

}  // namespace fich::testing
