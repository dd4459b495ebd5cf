// New card files for tests, fuzz targets, benchmarks and the sample: made
// by the program's own create and open, their records stored as the
// commands store them.
#pragma once

#include <cstdint>
#include <string>

namespace fich {
struct Session;
}  // namespace fich

namespace fich::testing {

// The right margin a new card file's headers carry by default.
constexpr int kNewCardMargin = 76;

// Builds the new card file `name` (with its index) of `recordLength`-byte
// records and right margin `margin` (1 to 76, as the headers carry it)
// through the create a shell command uses, replacing any file of either
// name, then opens it into `slot` as a shell command opens a file. False
// when a step failed (its message, if any, on the session's screen).
bool MakeCardFile(Session& s, int slot, const char* name, int recordLength,
                  int margin = kNewCardMargin);

// Writes `text` (cut to the record length) as record `record` of the card
// file in `slot` and marks its trigrams in the map, as a commit of the
// record does, without putting the writes on disk; false when a write
// failed.
bool PutCardRecord(Session& s, int slot, int32_t record, const std::string& text);

}  // namespace fich::testing
