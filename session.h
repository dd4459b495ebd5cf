// The whole program's state: one Session gathers every subsystem's tables
// and the devices they reach the host through. A test makes a fresh one.
// Data only: each layer's state is declared in its own header.
#pragma once

#include <cstdint>

#include "console/console_state.h"
#include "console/devices.h"
#include "console/screen_model.h"
#include "dialog/dialog_state.h"
#include "edit/edit_state.h"
#include "output/output_state.h"
#include "search/search_state.h"
#include "shell/shell_state.h"
#include "storage/storage_state.h"

namespace fich {

struct Session {
  explicit Session(const Devices& devices) : dev(devices) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Devices dev;
  ProgramEndHook endProgram = nullptr;
  RecordEditHook editRecord = nullptr;
  ScreenModel screen;
  uint8_t normalAttr = 0x02;
  uint8_t highlightAttr = 0x20;
  WindowTable windows;
  WaitMarker waitMarker;
  StorageState storage;
  MenuTable menus;
  AutoInput autoInput;
  ShellState shell;
  FieldInputState fieldInput;
  EditState edit;
  WindowSettings windowSettings;
  SearchState search;
  PrinterSettings printer;
  OutputFile output;
};

}  // namespace fich
