// What the copy runs, the import runs and the transfer commands share:
// the size of a run. Internal to storage/.
#pragma once

#include <cstdint>

namespace fich {

// The most records and record bytes an import or a copy handles in one run.
constexpr int32_t kRunRecords = 4096;
constexpr int64_t kRunRecordBytes = 1024 * 1024;

}  // namespace fich
