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

// How the output file opens.
enum class OutputMode : char {
  kNone = 0,   // no name
  kAdd = 'a',  // written on at its end (made when missing)
  kNew = 'w',  // emptied or made
};

// The output file: a buffered stream over the file services; its name is
// the storage state's outputName.
struct OutputFile {
  OutputMode outputMode = OutputMode::kNone;
  FileHandle handle = kNoHandle;  // open exactly when the stream is
  uint8_t buffer[kOutputBufferSize] = {};
  int buffered = 0;
  int routeToPrinter = 0;
};

}  // namespace fich
