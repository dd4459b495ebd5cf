// What the copy runs, the import runs and the transfer commands share:
// the size of a run and the row 2 message. Internal to storage/.
#pragma once

#include <cstdint>

namespace fich {

struct Session;

// The most records and record bytes an import or a copy handles in one run.
constexpr int32_t kRunRecords = 4096;
constexpr int64_t kRunRecordBytes = 256 * 1024;

// A message, formatted as printf does, on row 2 with the Enter wait; row
// 2 is cleared after.
__attribute__((format(printf, 2, 3))) void ShowRowTwoMessage(Session& s, const char* format, ...);

}  // namespace fich
