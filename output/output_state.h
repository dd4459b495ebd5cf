// The printer settings and the output file, program-wide.
#pragma once

#include <cstdint>

#include "console/console_state.h"
#include "console/devices.h"

namespace fich {

struct PrinterSettings {
  int16_t printerNumber = 1;
  int16_t printerPort = 0;
  int16_t pageLength = 66;
  int16_t printLeftMargin = 1;
  int16_t printRightMargin = 80;
  int16_t topMargin = 6;
  int16_t bottomMargin = 6;
  YesNo formFeed = YesNo::kNo;  // shown as its letter
  int16_t pageLine = 1;
  YesNo atPageTop = YesNo::kYes;
};

constexpr int kOutputBufferSize = 512;

// The output file: a buffered stream over the file services; its name is
// the storage state's outputName.
struct OutputFile {
  char outputMode = 0;            // 'a' add, 'w' new; 0 with no name
  FileHandle handle = kNoHandle;  // open exactly when the stream is
  uint8_t buffer[kOutputBufferSize] = {};
  int buffered = 0;
  int routeToPrinter = 0;
};

}  // namespace fich
