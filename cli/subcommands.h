// The jobs `fich find`, `show`, `export`, `import`, `index` and `create`
// do, on a session whose devices draw nothing (command_devices.h) and whose
// files are reached by the names a shell gives (path_files.h). Results go
// to standard output; messages to standard error through the context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_devices.h"
#include "console/console_state.h"

namespace fich {

struct Session;
class PathFileServices;

// Exit statuses, as grep's.
constexpr int kExitDone = 0;
constexpr int kExitNothingFound = 1;
constexpr int kExitError = 2;

// What a job runs with.
struct CommandContext {
  Session& s;
  PathFileServices& paths;
  const MessageKeys& keys;
  TellUser tell;  // one line to standard error, "fich: " in front
  // The file the engine's messages are about (told in front of them).
  std::string& about;
};

// How records are written to standard output.
struct RecordFormat {
  bool json = false;     // one JSON object a line
  bool nulEnds = false;  // each record ended by a NUL instead of a blank line
};

struct FindOptions {
  std::string key;  // UTF-8, as given
  std::vector<std::string> files;
  bool count = false;   // -c
  bool names = false;   // -l
  int64_t maxHits = 0;  // -m; 0 for no limit
  RecordFormat format;
};

// The hits of the key in each file, in the order the Search shows them.
int RunFind(CommandContext& c, const FindOptions& o);

// Records first..last (last past the end: the last) of `file`, empty ones
// left out; `all` for every record (export).
int RunShow(CommandContext& c, const std::string& file, int64_t first, int64_t last, bool all,
            const RecordFormat& format);

struct ImportOptions {
  std::string source;  // the text file, or the JSON lines
  std::string cardFile;
  int blockEnd = -1;  // -1: the text's own default
  bool fromUtf8 = false;
  bool json = false;
};

int RunImport(CommandContext& c, const ImportOptions& o);

// kind 0 and blockEnd -1: as the old index had them, else the defaults.
int RunIndex(CommandContext& c, const std::string& file, int kind, int blockEnd);

int RunCreate(CommandContext& c, const std::string& file, int recordLength, int rightMargin,
              TextEncoding encoding);

}  // namespace fich
