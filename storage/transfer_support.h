// What the copy runs, the import runs and the transfer commands share:
// the size of a run. Internal to storage/.
#pragma once

#include <algorithm>
#include <cstdint>

namespace fich {

// The most records and record bytes an import or a copy handles in one run.
constexpr int32_t kRunRecords = 4096;
constexpr int64_t kRunRecordBytes = 1024 * 1024;

// The records of `recordLength` bytes one run holds: at least 1, at most
// kRunRecords.
inline int32_t RunRecordCount(int recordLength) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(kRunRecordBytes / std::max(recordLength, 1), 1, kRunRecords));
}

}  // namespace fich
