/*
 * Turns the two GetKey calls of an extended key into one result.
 */
#include "console/keys.h"

#include "console/console.h"

namespace fich {

int ReadWholeKey(Session& s) {
  int key = GetKey(s);
  if (key == 0) GetKey(s);
  return key;
}

}  // namespace fich
