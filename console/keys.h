// The keyboard's codes, the one value a key press is read as, and the
// result a key handler gives its reading loop.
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
  kLastAsciiKey = 127,  // the highest key byte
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

// One key press: either a typed character, which may be any Unicode
// scalar value, or an extended key (arrows, function keys, Home, PgUp ...)
// named by its scan code.
class KeyPress {
 public:
  static constexpr KeyPress Character(char32_t ch) { return KeyPress(false, ch); }
  static constexpr KeyPress Extended(ScanCode scan) {
    return KeyPress(true, static_cast<char32_t>(scan));
  }

  constexpr bool IsExtended() const { return extended_; }
  constexpr bool IsCharacter() const { return !extended_; }
  // The character typed; 0 for an extended key.
  constexpr char32_t character() const { return extended_ ? 0 : value_; }
  // The scan code; 0 for a typed character.
  constexpr ScanCode scan() const { return static_cast<ScanCode>(extended_ ? value_ : 0); }
  // Whether this is the typed character `ch`.
  constexpr bool Is(char32_t ch) const { return !extended_ && value_ == ch; }
  // Whether this is the extended key `scan`.
  constexpr bool Is(ScanCode scan) const {
    return extended_ && value_ == static_cast<char32_t>(scan);
  }
  // The same key with a typed lower-case letter a-z folded to upper case.
  constexpr KeyPress Folded() const {
    return !extended_ && value_ >= U'a' && value_ <= U'z' ? Character(value_ - (U'a' - U'A'))
                                                          : *this;
  }

  friend constexpr bool operator==(KeyPress, KeyPress) = default;

 private:
  constexpr KeyPress(bool extended, char32_t value) : extended_(extended), value_(value) {}

  bool extended_;
  char32_t value_;
};

// Reads one key press whole: an extended key's two bytes come back as one
// value, so its scan code never arrives as a key of its own. Ends the
// program as GetKey does when no key can come any more.
KeyPress ReadKeyPress(Session& s);
// As ReadKeyPress, but passes over a character typed beyond ASCII: for a
// reader that would take any such key for the one it means (any key, or
// any but a few).
KeyPress ReadAsciiKeyPress(Session& s);

// What a key handler tells the loop that reads the keys: go on reading, or
// end with a code, the small integer the loop's function returns (a key's
// code, a menu letter, a result letter).
class KeyOutcome {
 public:
  // The key was handled; reading goes on.
  static constexpr KeyOutcome GoOn() { return KeyOutcome(false, 0); }
  // Reading ends with `code`.
  static constexpr KeyOutcome End(int code) { return KeyOutcome(true, code); }

  constexpr bool ends() const { return ends_; }
  // The code reading ended with; 0 while it goes on.
  constexpr int code() const { return code_; }

 private:
  constexpr KeyOutcome(bool ends, int code) : ends_(ends), code_(code) {}

  bool ends_;
  int code_;
};

}  // namespace fich
