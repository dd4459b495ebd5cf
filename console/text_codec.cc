/*
 * Converts text between code page 437 bytes, UTF-8 and JSON. The encoders append to the caller's
 * string and go byte by byte; decoding goes sequence by sequence, with DecodeUtf8 judging each one
 * and Cp437ByteOf finding its byte. Utf8WholeCharacters lets a caller decode a stream in blocks,
 * by holding back an unfinished tail for the next block. ParseJsonRecord drives JsonReader, a
 * cursor that moves forward over one line, and stops at the first error with a reason.
 */
#include "console/text_codec.h"

#include <algorithm>
#include <cstdlib>

#include "console/code_page.h"
#include "console/control_bytes.h"
#include "console/unicode.h"

namespace fich {
namespace {

// Whether `byte` is written as itself rather than as its glyph.
bool KeptAsControl(uint8_t byte) {
  return byte == kTab || byte == kLineFeed || byte == kCarriageReturn;
}

// A small reader of one JSON text.
class JsonReader {
 public:
  // Keeps a view and no copy, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Blanks are passed even when the character does not match, so a failed Take can be followed by
  // another for a different character.
  bool Take(char c) {
    SkipBlanks();
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Returns 0 at the end, which matches no character that starts a value.
  char Peek() {
    SkipBlanks();
    return AtEnd() ? 0 : text_[pos_];
  }

  // A string at the position, decoded into UTF-8.
  bool String(std::string* out, std::string* error) {
    if (!Take('"')) return Fail("a string was expected", error);
    out->clear();
    for (;;) {
      if (AtEnd()) return Fail("a string is not closed", error);
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Line ends and tabs inside a string must come as escapes; a raw one fails the whole string.
      if (c < 0x20) return Fail("a control character stands unescaped in a string", error);
      if (c != '\\') {
        out->push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      if (++pos_ >= text_.size()) return Fail("a string is not closed", error);
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          char32_t cp = 0;
          if (!Hex4(&cp)) return Fail("a \\u escape needs four hex digits", error);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              return Fail("a surrogate stands alone", error);
            }
            pos_ += 2;
            if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
              return Fail("a surrogate stands alone", error);
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("a surrogate stands alone", error);
          }
          AppendUtf8(cp, out);
          break;
        }
        default:
          return Fail("a string holds an unknown escape", error);
      }
    }
  }

  // An integer; fails on a fraction or exponent.
  bool Integer(int64_t* value, std::string* error) {
    SkipBlanks();
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    // Any 18-digit number fits in 64 signed bits, so strtoll below cannot overflow.
    constexpr size_t kMaxDigits = 18;
    if (pos_ == digits || pos_ - digits > kMaxDigits)
      return Fail("a whole number was expected", error);
    // Without this, 1.5 would be read as 1 and the fault reported later, at the '.', as a missing
    // ',' or '}'.
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      return Fail("a whole number was expected", error);
    }
    *value = std::strtoll(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr, 10);
    return true;
  }

  // Skips a plain value: a string, a number, true, false or null.
  bool SkipValue(std::string* error) {
    const char c = Peek();
    if (c == '"') {
      std::string ignored;
      return String(&ignored, error);
    }
    for (const char* word : {"true", "false", "null"}) {
      const std::string_view w(word);
      // Peek has already passed the blanks, so pos_ stands on the word's first letter. Letters
      // that follow the word are left for the caller, which then finds no ',' or '}'.
      if (text_.substr(pos_, w.size()) == w) {
        pos_ += w.size();
        return true;
      }
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      // Any JSON number: sign, digits, fraction, exponent.
      ++pos_;
      while (pos_ < text_.size() &&
             std::string_view("0123456789.eE+-").find(text_[pos_]) != std::string_view::npos) {
        ++pos_;
      }
      return true;
    }
    return Fail("a value was expected", error);
  }

 private:
  static bool Fail(const char* why, std::string* error) {
    *error = why;
    return false;
  }
  bool Hex4(char32_t* value) {
    // The position moves only after all four digits have proved good.
    if (pos_ + 4 > text_.size()) return false;
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_ + k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v << 4 | static_cast<char32_t>(d);
    }
    pos_ += 4;
    *value = v;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

void AppendCp437AsUtf8(std::string_view bytes, std::string* out) {
  for (char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    // Printable ASCII and the three kept controls are the same byte in UTF-8. The rest, 0x7F
    // included, have a glyph of their own: 0x82 becomes the two bytes of "é".
    if (byte < 0x80 && (byte >= 0x20 || KeptAsControl(byte)) && byte != 0x7F) {
      out->push_back(ch);
    } else {
      out->append(Cp437Utf8(byte));
    }
  }
}

void AppendCp437AsUtf8KeepingControls(std::string_view bytes, std::string* out) {
  constexpr uint8_t kSpace = 0x20;
  for (char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < kSpace || byte == kDelete) {
      out->push_back(ch);
    } else {
      // The byte is 0x20 or above and not 127 here, so the shared function's own handling of
      // controls never comes into play.
      AppendCp437AsUtf8(std::string_view(&ch, 1), out);
    }
  }
}

size_t Utf8WholeCharacters(std::string_view utf8) {
  // Only a sequence that starts in the last 3 bytes can be cut short.
  constexpr size_t kMostLeft = 3;
  // Tries the longest tail first. For "a\xE2\x82" the tail of 3 starts with a whole 'a', the tail
  // of 2 is a cut sequence, and the result is 1. Malformed bytes are not cut, so they stay in the
  // part to decode now.
  for (size_t back = std::min(kMostLeft, utf8.size()); back > 0; --back) {
    const size_t at = utf8.size() - back;
    if (DecodeUtf8(utf8.substr(at)).status == Utf8Status::kCut) return at;
  }
  return utf8.size();
}

bool DecodeUtf8ToCp437(std::string_view utf8, Unmapped unmapped, std::string* out) {
  size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // A malformed sequence gives up its first byte alone.
    const Utf8Scalar at = DecodeUtf8(utf8.substr(i));
    const bool valid = at.status == Utf8Status::kValid;
    // Moving one byte past a bad sequence lets decoding pick up again at the next byte: the
    // overlong "\xC0\xAF" gives two '?', one for each byte.
    i += valid ? at.length : 1;
    const int byte = valid ? Cp437ByteOf(at.scalar) : -1;
    if (byte < 0) {
      if (unmapped == Unmapped::kRefuse) return false;
      out->push_back('?');
    } else {
      out->push_back(static_cast<char>(byte));
    }
  }
  return true;
}

void AppendJsonString(std::string_view utf8, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out->append("\\u00");
          out->push_back(kHex[c >> 4]);
          out->push_back(kHex[c & 0xF]);
        } else {
          out->push_back(ch);
        }
    }
  }
  out->push_back('"');
}

bool ParseJsonRecord(std::string_view line, JsonRecord* record, std::string* error) {
  JsonReader in(line);
  *record = JsonRecord{};
  bool hasText = false;
  if (!in.Take('{')) {
    *error = "a JSON object was expected";
    return false;
  }
  // An empty object skips the member loop and is turned down below for want of "text".
  if (!in.Take('}')) {
    for (;;) {
      std::string name;
      if (!in.String(&name, error)) return false;
      if (!in.Take(':')) {
        *error = "a ':' was expected";
        return false;
      }
      bool ok;
      // Members may come in any order. When a name is repeated the last value stands, since each
      // read replaces the field. On failure the record may hold the members read so far.
      if (name == "text") {
        ok = in.Peek() == '"' && in.String(&record->text, error);
        if (!ok && error->empty()) *error = "\"text\" must be a string";
        hasText = ok;
      } else if (name == "file") {
        ok = in.String(&record->file, error);
      } else if (name == "record") {
        ok = in.Integer(&record->record, error);
      } else {
        ok = in.SkipValue(error);
      }
      if (!ok) {
        if (error->empty()) *error = "a value was expected";
        return false;
      }
      if (in.Take('}')) break;
      // After a comma the loop asks for another name, so a comma right before '}' fails there.
      if (!in.Take(',')) {
        *error = "a ',' or '}' was expected";
        return false;
      }
    }
  }
  in.SkipBlanks();
  if (!in.AtEnd()) {
    *error = "text follows the object";
    return false;
  }
  // A flag and not a test for empty text, because "text":"" is a valid record.
  if (!hasText) {
    *error = "the object has no \"text\"";
    return false;
  }
  return true;
}

}  // namespace fich
