// Turns terminal input, as curses reports it, into the key bytes a PC
// keyboard gives through DOS: plain keys as one byte, extended keys as 0
// and their scan code; a typed character beyond ASCII is one character
// key. Escape sequences that curses leaves undecoded are parsed here; those
// that mean nothing are swallowed whole. Esc followed by a character that
// starts no sequence is Esc and then that character.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "console/devices.h"

namespace fich {

class KeyDecoder {
 public:
  // Knows the standard curses key codes (KEY_UP, KEY_F(3), ...).
  KeyDecoder();

  // Makes the curses key `code` (an extended capability such as kPRV5, or
  // one defined with define_key) deliver 0 and `scan`. Called while the
  // terminal is set up: reading keys afterwards allocates nothing.
  void BindKeyCode(int code, uint8_t scan);

  // One character as curses read it (a byte, or a wide character).
  void FeedChar(uint32_t ch);
  // One decoded curses key code (KEY_CODE_YES from get_wch).
  void FeedKeyCode(int code);
  // No input came at once: a pending Esc is a lone Esc, Esc with just '['
  // or 'O' after it is those two keys, and an escape sequence cut short
  // further on is dropped.
  void FeedIdle();
  // Forgets pending bytes and any open escape sequence.
  void Clear();

  bool HasKey() const { return pendingCount_ > 0; }
  // The next key, a kByte or kCharacter read; only when HasKey().
  KeyRead NextKey();

  // True right after an Esc: the caller looks whether more input follows
  // at once and feeds it, or FeedIdle when none does.
  bool AwaitsEscapeFollower() const { return state_ == State::kEscape; }
  // True inside an escape sequence past its Esc.
  bool InSequence() const { return state_ != State::kGround && state_ != State::kEscape; }

 private:
  enum class State { kGround, kEscape, kCsi, kCsiLinux, kSs3 };

  void Ground(uint32_t ch);
  void Extended(uint8_t scan);
  // For an open CSI or SS3 sequence that ends before its first parameter:
  // Esc and '[' or 'O' were two keys typed one after the other.
  void IntroducerAlone();
  // Decodes the finished sequence ESC [ params `final`.
  void FinishCsi(uint8_t final);
  // Decodes the finished sequence ESC O params `final`.
  void FinishSs3(uint8_t final);

  // Queues one key byte, or a character above 127 as itself; the queue
  // holds far more than one input brings.
  void Push(char32_t key);

  // The bytes kept of a sequence's parameters; a longer run is cut.
  static constexpr int kMaxParams = 32;
  static constexpr int kPendingSize = 64;

  State state_ = State::kGround;
  char params_[kMaxParams] = {};  // parameter and intermediate bytes
  int paramCount_ = 0;
  std::unordered_map<int, uint8_t> scanOf_;  // curses key code -> scan code
  char32_t pending_[kPendingSize] = {};      // a ring of keys (as Push)
  int pendingFirst_ = 0;
  int pendingCount_ = 0;
};

}  // namespace fich
