#include "platform/key_decoder.h"

// Key code constants only; no curses call is made here.
#define NCURSES_NOMACROS
#include <curses.h>

#include "console/control_bytes.h"
#include "console/keys.h"

namespace fich {
namespace {

// Scan codes the program does not name but a PC keyboard gives.
constexpr uint8_t kScanCtrlAt = 3;  // Ctrl-@ / Ctrl-Space, byte 0
constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF6 = 64;

// The numbers of a sequence's parameters ("5;3" gives 5, 3); an empty
// parameter reads as 1, the default of every parameter used here.
struct Numbers {
  static constexpr int kMax = 17;  // what 32 parameter bytes can hold
  int value[kMax] = {};
  int count = 1;

  Numbers(const char* params, int length) {
    bool digits = false;
    for (int i = 0; i < length; ++i) {
      char c = params[i];
      int& last = value[count - 1];
      if (c == ';') {
        if (!digits) last = 1;
        if (count < kMax) ++count;
        value[count - 1] = 0;
        digits = false;
      } else if (c >= '0' && c <= '9' && last < 10000) {
        last = last * 10 + (c - '0');
        digits = true;
      }
    }
    if (!digits) value[count - 1] = 1;
  }
  int Last() const { return value[count - 1]; }
};

// True when the parameter bytes are digits and ';' only.
bool PlainParams(const char* params, int length) {
  for (int i = 0; i < length; ++i) {
    if (!((params[i] >= '0' && params[i] <= '9') || params[i] == ';')) return false;
  }
  return true;
}

// True for a Unicode scalar value beyond ASCII, as a byte source's UTF-8
// gives them.
bool IsTypedCharacter(uint32_t ch) {
  return ch > kDelete && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

// True for the xterm modifier values that hold Alt or Ctrl (3-8); Shift
// alone (2) leaves a key as it is, as on the PC.
bool AltOrCtrl(int modifier) { return modifier >= 3 && modifier <= 8; }

// The scan code for the cursor keys and F1-F4 named by a final letter
// (ESC [ A, ESC O R, ...), or 0.
uint8_t LetterKey(uint8_t final) {
  switch (final) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return kScanF1 + 1;
    case 'R':
      return kScanF3;
    case 'S':
      return kScanF4;
    default:
      return 0;
  }
}

// The scan code for ESC [ number ~ (the VT220 editing and function
// keys), or 0.
uint8_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kScanHome;
    case 4:
    case 8:
      return kScanEnd;
    case 2:
      return kScanIns;
    case 3:
      return kScanDel;
    case 5:
      return kScanPgUp;
    case 6:
      return kScanPgDn;
    default:
      break;
  }
  if (number >= 11 && number <= 15) return kScanF1 + (number - 11);
  if (number >= 17 && number <= 21) return kScanF6 + (number - 17);
  return 0;
}

// PgUp and PgDn with Alt or Ctrl are Ctrl-PgUp and Ctrl-PgDn; other keys
// with Alt or Ctrl mean nothing here (0).
uint8_t WithAltOrCtrl(uint8_t scan) {
  if (scan == kScanPgUp || scan == kScanCtrlPgUp) return kScanCtrlPgUp;
  if (scan == kScanPgDn || scan == kScanCtrlPgDn) return kScanCtrlPgDn;
  return 0;
}

}  // namespace

KeyDecoder::KeyDecoder() {
  const struct {
    int code;
    uint8_t scan;
  } standard[] = {
      {KEY_UP, kScanUp},
      {KEY_DOWN, kScanDown},
      {KEY_LEFT, kScanLeft},
      {KEY_RIGHT, kScanRight},
      {KEY_HOME, kScanHome},
      {KEY_END, kScanEnd},
      {KEY_PPAGE, kScanPgUp},
      {KEY_NPAGE, kScanPgDn},
      {KEY_IC, kScanIns},
      {KEY_DC, kScanDel},
      {KEY_BTAB, kScanShiftTab},
      // The keypad corners, as the keypad's own Home, PgUp, End, PgDn.
      {KEY_A1, kScanHome},
      {KEY_A3, kScanPgUp},
      {KEY_C1, kScanEnd},
      {KEY_C3, kScanPgDn},
      // Shifted keys give the plain key, as on the PC.
      {KEY_SR, kScanUp},
      {KEY_SF, kScanDown},
      {KEY_SLEFT, kScanLeft},
      {KEY_SRIGHT, kScanRight},
      {KEY_SHOME, kScanHome},
      {KEY_SEND, kScanEnd},
      {KEY_SPREVIOUS, kScanPgUp},
      {KEY_SNEXT, kScanPgDn},
      {KEY_SIC, kScanIns},
      {KEY_SDC, kScanDel},
  };
  for (const auto& entry : standard) scanOf_[entry.code] = entry.scan;
  for (int n = 1; n <= 5; ++n) scanOf_[KEY_F(n)] = kScanF1 + (n - 1);
  for (int n = 6; n <= 10; ++n) scanOf_[KEY_F(n)] = kScanF6 + (n - 6);
}

void KeyDecoder::BindKeyCode(int code, uint8_t scan) { scanOf_[code] = scan; }

KeyRead KeyDecoder::NextKey() {
  const char32_t key = pending_[pendingFirst_];
  pendingFirst_ = (pendingFirst_ + 1) % kPendingSize;
  --pendingCount_;
  if (key > kDelete) return KeyRead{KeyEvent::kCharacter, 0, 0, key};
  return KeyRead{KeyEvent::kByte, static_cast<uint8_t>(key), 0};
}

void KeyDecoder::Clear() {
  pendingCount_ = 0;
  state_ = State::kGround;
  paramCount_ = 0;
}

void KeyDecoder::Push(char32_t key) {
  if (pendingCount_ == kPendingSize) return;
  pending_[(pendingFirst_ + pendingCount_) % kPendingSize] = key;
  ++pendingCount_;
}

void KeyDecoder::Extended(uint8_t scan) {
  // Both bytes or neither, so a scan code is never taken for a key.
  if (pendingCount_ > kPendingSize - 2) return;
  Push(0);
  Push(scan & 0x7F);
}

void KeyDecoder::Ground(uint32_t ch) {
  if (ch == kEscape) {
    state_ = State::kEscape;
  } else if (ch == kDelete || ch == kBackspace) {
    Push(kKeyBackspace);
  } else if (ch == 0) {
    Extended(kScanCtrlAt);
  } else if (ch < kDelete || IsTypedCharacter(ch)) {
    Push(ch);
  }
  // Anything else (surrogates, values beyond Unicode) has no key: dropped.
}

void KeyDecoder::FeedChar(uint32_t ch) {
  switch (state_) {
    case State::kGround:
      Ground(ch);
      return;
    case State::kEscape:
      state_ = State::kGround;
      if (ch == kEscape) {
        // Esc, Esc: the first was a key of its own.
        Push(kKeyEsc);
        state_ = State::kEscape;
      } else if (ch == '[') {
        state_ = State::kCsi;
        paramCount_ = 0;
      } else if (ch == 'O') {
        state_ = State::kSs3;
        paramCount_ = 0;
      } else {
        // A character that starts no sequence was typed after Esc (or came
        // as an Alt key): both are keys of their own.
        Push(kKeyEsc);
        Ground(ch);
      }
      return;
    case State::kCsi:
      if (ch == '[' && paramCount_ == 0) {
        state_ = State::kCsiLinux;
        return;
      }
      [[fallthrough]];
    case State::kSs3:
      if (ch >= 0x20 && ch <= 0x3F) {
        // Parameters and intermediates; an overlong run stays bounded.
        if (paramCount_ < kMaxParams) params_[paramCount_++] = static_cast<char>(ch);
        return;
      }
      if (ch >= 0x40 && ch <= 0x7E) {
        if (state_ == State::kCsi) {
          FinishCsi(static_cast<uint8_t>(ch));
        } else {
          FinishSs3(static_cast<uint8_t>(ch));
        }
        state_ = State::kGround;
        return;
      }
      // Not part of a sequence: the sequence is dropped, the character kept.
      IntroducerAlone();
      state_ = State::kGround;
      Ground(ch);
      return;
    case State::kCsiLinux:
      // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
      state_ = State::kGround;
      if (ch >= 'A' && ch <= 'E') {
        Extended(static_cast<uint8_t>(kScanF1 + (ch - 'A')));
      } else if (ch < 0x20 || ch > 0x7E) {
        Ground(ch);
      }
      return;
  }
}

void KeyDecoder::FeedKeyCode(int code) {
  auto found = scanOf_.find(code);
  uint8_t scan = found == scanOf_.end() ? 0 : found->second;
  if (state_ == State::kEscape) {
    // Esc before a decoded key: the key with Alt (a terminal that prefixes
    // Alt keys with Esc).
    state_ = State::kGround;
    uint8_t alt = WithAltOrCtrl(scan);
    if (alt != 0) Extended(alt);
    return;
  }
  if (state_ == State::kCsi || state_ == State::kSs3) IntroducerAlone();
  state_ = State::kGround;
  if (code == KEY_BACKSPACE) {
    Push(kKeyBackspace);
  } else if (code == KEY_ENTER) {
    Push(kKeyEnter);
  } else if (code == KEY_SUSPEND) {
    // Some descriptions (linux) name Ctrl-Z the suspend key.
    Push(kKeyCtrlZ);
  } else if (scan != 0) {
    Extended(scan);
  }
}

void KeyDecoder::FeedIdle() {
  if (state_ == State::kEscape) {
    Push(kKeyEsc);
  } else if (state_ == State::kCsi || state_ == State::kSs3) {
    IntroducerAlone();
  }
  state_ = State::kGround;
}

void KeyDecoder::IntroducerAlone() {
  if (paramCount_ != 0) return;
  Push(kKeyEsc);
  Push(state_ == State::kCsi ? '[' : 'O');
}

void KeyDecoder::FinishCsi(uint8_t final) {
  // Private sequences (ESC [ ? ..., ESC [ < ... mouse reports) and those
  // with intermediate bytes name no key.
  if (!PlainParams(params_, paramCount_)) return;
  Numbers numbers(params_, paramCount_);
  int modifier = numbers.count > 1 ? numbers.value[1] : 1;
  uint8_t scan = 0;
  switch (final) {
    case '~':
      scan = TildeKey(numbers.value[0]);
      break;
    case '$':  // rxvt: Shift with an editing key
      scan = TildeKey(numbers.value[0]);
      modifier = 2;
      break;
    case '^':  // rxvt: Ctrl with an editing key
    case '@':  // rxvt: Ctrl-Shift
      scan = TildeKey(numbers.value[0]);
      modifier = 5;
      break;
    case 'Z':
      if (numbers.count == 1) scan = kScanShiftTab;
      break;
    default:
      scan = LetterKey(final);
      break;
  }
  if (scan == 0) return;
  if (AltOrCtrl(modifier)) scan = WithAltOrCtrl(scan);
  if (scan != 0) Extended(scan);
}

void KeyDecoder::FinishSs3(uint8_t final) {
  if (!PlainParams(params_, paramCount_)) return;
  // The application keypad: Enter, operators and digits.
  if (paramCount_ == 0) {
    if (final == 'M') {
      Push(kKeyEnter);
      return;
    }
    static constexpr char kKeypad[] = "*+,-./0123456789";
    if (final >= 'j' && final <= 'y') {
      Push(static_cast<uint8_t>(kKeypad[final - 'j']));
      return;
    }
  }
  // ESC O 5 A and ESC O 1 ; 5 A both carry the modifier last.
  int modifier = paramCount_ == 0 ? 1 : Numbers(params_, paramCount_).Last();
  uint8_t scan = LetterKey(final);
  if (scan == 0) return;
  if (AltOrCtrl(modifier)) scan = WithAltOrCtrl(scan);
  if (scan != 0) Extended(scan);
}

}  // namespace fich
