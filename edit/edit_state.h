// The editor's state: the status row of field input.
#pragma once

namespace fich {

// The status row state of field input.
struct FieldInputState {
  int charCount = 0;
  char lastInsertShown = 'O';
};

}  // namespace fich
