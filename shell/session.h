// The whole program's state: one Session gathers every subsystem's tables
// and the devices they reach the host through. A test makes a fresh one.
#pragma once

#include <cstdint>

#include "console/devices.h"
#include "console/screen_model.h"
#include "console/window_table.h"
#include "output/output_state.h"
#include "search/search_state.h"
#include "shell/menu_line.h"
#include "console/devices.h"
#include "storage/file_slot.h"

#ifndef FICH_CUSTOM_MODE
#define FICH_CUSTOM_MODE 'N'
#endif

namespace fich {

// The devices a session talks to; none is owned.
struct Devices {
  Display* display = nullptr;
  KeySource* keys = nullptr;
  PrinterPorts* printers = nullptr;
  FileServices* files = nullptr;
  Host* host = nullptr;
};

// The start-up keystroke script.
struct AutoInput {
  uint8_t buffer[80] = {};
  int length = 0;       // bytes read into the buffer
  char active = 'N';    // 'Y' while answers come from the buffer
  int position = 0;     // the next unread byte
};

struct ShellState {
  int mainHighlight = 3;    // Files
  int modifyHighlight = 0;
  // One byte of configuration, stored as the first of eleven.
  char customMode[12] = {FICH_CUSTOM_MODE, ' ', ' ', ' ', ' ', ' ',
                         ' ', ' ', ' ', ' ', ' ', 0};
  char searchOrigin = 'M';
  char dirShown = 'N';
};

// The status row state of field input.
struct FieldInputState {
  int charCount = 0;
  char lastInsertShown = 'O';
};

struct Session {
  explicit Session(const Devices& devices) : dev(devices) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Devices dev;
  ScreenModel screen;
  uint8_t normalAttr = 0x02;
  uint8_t highlightAttr = 0x20;
  WindowTable windows;
  StorageState storage;
  MenuTable menus;
  AutoInput autoInput;
  ShellState shell;
  FieldInputState fieldInput;
  WindowSettings windowSettings;
  SearchState search;
  PrinterSettings printer;
  OutputFile output;
};

}  // namespace fich
