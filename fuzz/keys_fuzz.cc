// The two key sources: the terminal's key decoder, fed characters, curses
// key codes, idle moments and resets in any order, and the headless source
// reading bytes from a file. Both deliver only PC key bytes: 7 bits, and
// an extended key's 0 always with its scan code.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/screen_model.h"
#include "fuzz/fuzz_support.h"
#include "platform/headless.h"
#include "platform/key_decoder.h"

#define NCURSES_NOMACROS
#include <curses.h>

using fich::fuzz::FuzzInput;
using fich::fuzz::Require;

namespace {

// What a byte of the decoder's script asks for; every other byte is a
// character.
constexpr uint8_t kWideChar = 0xF8;  // two more bytes: a character above 255
constexpr uint8_t kKeyCode = 0xF9;   // one more byte: a curses key code
constexpr uint8_t kIdle = 0xFA;
constexpr uint8_t kClear = 0xFB;
constexpr uint8_t kBind = 0xFC;  // two more bytes: a code to bind, its scan

// Takes every byte the decoder holds and checks it.
void Drain(fich::KeyDecoder& decoder) {
  bool extended = false;
  while (decoder.HasByte()) {
    const uint8_t byte = decoder.NextByte();
    Require(byte < 128, "a key byte has 7 bits");
    extended = !extended && byte == 0;
  }
  Require(!extended, "an extended key's 0 comes with its scan code");
}

void CheckDecoder(FuzzInput& input) {
  fich::KeyDecoder decoder;
  while (!input.AtEnd()) {
    const uint8_t op = input.Byte();
    switch (op) {
      case kWideChar:
        decoder.FeedChar(0x100u + static_cast<uint32_t>(input.Word()));
        break;
      case kKeyCode:
        decoder.FeedKeyCode(KEY_MIN + input.Byte());
        break;
      case kIdle:
        decoder.FeedIdle();
        break;
      case kClear:
        decoder.Clear();
        break;
      case kBind: {
        const int code = KEY_MAX + input.Byte();
        decoder.BindKeyCode(code, input.Byte());
        break;
      }
      default:
        decoder.FeedChar(op);
        break;
    }
    Drain(decoder);
  }
}

// The headless source gives back the bytes of its file, masked to 7 bits,
// and then the end of input.
void CheckStreamKeys(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  Require(file != nullptr, "a temporary file for the key bytes");
  Require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "key bytes written");
  std::fflush(file);
  std::rewind(file);
  fich::StreamKeys keys(fileno(file));
  fich::ScreenModel screen;
  for (char expected : bytes) {
    const fich::KeyRead read = keys.ReadKey(screen);
    Require(read.event == fich::KeyEvent::kByte, "a key for every byte");
    Require(read.byte == (static_cast<uint8_t>(expected) & 0x7F), "the byte masked to 7 bits");
  }
  Require(keys.ReadKey(screen).event == fich::KeyEvent::kInputEnded, "then the end of input");
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  CheckStreamKeys(input.Piece());
  CheckDecoder(input);
  return 0;
}
