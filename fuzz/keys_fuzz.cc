// The two key sources: the terminal's key decoder, fed characters, curses
// key codes, idle moments and resets in any order, and the headless source
// reading bytes from a file. Both deliver PC key bytes (7 bits, an
// extended key's 0 always with its scan code) and character keys, each a
// Unicode scalar beyond ASCII.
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

// True for a Unicode scalar value beyond ASCII.
bool IsScalarBeyondAscii(char32_t ch) {
  return ch > 127 && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF);
}

// Takes every key the decoder holds and checks it.
void Drain(fich::KeyDecoder& decoder) {
  bool extended = false;
  while (decoder.HasKey()) {
    const fich::KeyRead read = decoder.NextKey();
    if (read.event == fich::KeyEvent::kCharacter) {
      Require(!extended, "a scan code is never a character key");
      Require(IsScalarBeyondAscii(read.character), "a character key is a scalar beyond ASCII");
      continue;
    }
    Require(read.event == fich::KeyEvent::kByte, "a key byte or a character key");
    Require(read.byte < 128, "a key byte has 7 bits");
    extended = !extended && read.byte == 0;
  }
  Require(!extended, "an extended key's 0 comes with its scan code");
}

// The UTF-8 form of the scalar `ch`.
std::string Utf8(char32_t ch) {
  std::string out;
  if (ch < 0x800) {
    out += static_cast<char>(0xC0 | ch >> 6);
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | ch >> 12);
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ch >> 18);
    out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (ch & 0x3F));
  return out;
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

// The headless source gives back the bytes of its file, each masked to 7
// bits or a run of them as the character it spells in UTF-8 (never an
// extended key's scan code), and then the end of input.
void CheckStreamKeys(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  Require(file != nullptr, "a temporary file for the key bytes");
  Require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "key bytes written");
  std::fflush(file);
  std::rewind(file);
  fich::StreamKeys keys(fileno(file));
  fich::ScreenModel screen;
  bool scanOwed = false;
  for (size_t at = 0; at < bytes.size();) {
    const fich::KeyRead read = keys.ReadKey(screen);
    if (read.event == fich::KeyEvent::kCharacter) {
      Require(!scanOwed, "a scan code is never a character key");
      Require(IsScalarBeyondAscii(read.character), "a character key is a scalar beyond ASCII");
      const std::string spelled = Utf8(read.character);
      Require(bytes.compare(at, spelled.size(), spelled) == 0, "the character the bytes spell");
      at += spelled.size();
      continue;
    }
    Require(read.event == fich::KeyEvent::kByte, "a key for every byte or character");
    Require(read.byte == (static_cast<uint8_t>(bytes[at]) & 0x7F), "the byte masked to 7 bits");
    scanOwed = !scanOwed && read.byte == 0;
    ++at;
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
