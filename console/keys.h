// The keyboard's codes as GetKey delivers them, and the ways of reading a
// whole key press.
#pragma once

namespace fich {

struct Session;

// Key codes as GetKey delivers them; an extended key comes as 0 followed by
// its scan code (a scan code of 128 or more reduced by 128).
enum KeyCode : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeySpace = 32,
  kKeyCtrlZ = 26,
};
enum ScanCode : int {
  kScanCtrlPgUp = 4,  // 132 less 128
  kScanShiftTab = 15,
  kScanF3 = 61,
  kScanF4 = 62,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanCtrlPgDn = 118,
};

// A key byte with a lower-case letter folded to upper case.
inline int UpperCaseKey(int key) { return key >= 'a' && key <= 'z' ? key - ('a' - 'A') : key; }

// Reads one key press: an extended key is read whole (its scan code taken
// too, so that it does not arrive as the next key) and comes back as 0.
int ReadWholeKey(Session& s);

}  // namespace fich
