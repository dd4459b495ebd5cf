// Unicode text in UTF-8: decoding and encoding one scalar, validity, the
// cells a character takes on the screen, where a whole character (a base
// with its combining marks) ends, case folding, composition and the
// folding that search matches by. The one file over the Unicode library:
// nothing else includes it. Pure: no session.
//
// The string functions take any bytes: a byte that is not part of valid
// UTF-8 stands for itself, one character of width 1, and is copied through
// the folds and the composition unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fich {

// What the bytes at the start of a text hold.
enum class Utf8Status {
  kValid,    // one whole scalar
  kCut,      // the start of a valid sequence that the text's end cuts short
  kInvalid,  // no UTF-8: a stray byte, an overlong form, a surrogate, past U+10FFFF
};

// One scalar decoded from the start of a text.
struct Utf8Scalar {
  Utf8Status status = Utf8Status::kInvalid;
  char32_t scalar = 0;  // the scalar when kValid, else 0
  size_t length = 0;    // kValid: its bytes; kCut: the bytes there are; kInvalid: 1
};

// Decodes the scalar at the start of `bytes` (not empty). An invalid
// sequence has length 1: the next decode starts at the byte after its
// first, so every byte is read once, as a scalar's or alone.
Utf8Scalar DecodeUtf8(std::string_view bytes);

// Appends the UTF-8 bytes of `scalar` (at most U+10FFFF, no surrogate).
void AppendUtf8(char32_t scalar, std::string* out);

// Whether `bytes` is wholly valid UTF-8 (the empty text is).
bool IsValidUtf8(std::string_view bytes);

// The cells `scalar` takes on the screen: 0 for a combining mark and a
// zero-width character (U+200B, the joiners, the variation selectors,
// U+FEFF), 2 for East Asian wide and fullwidth characters and emoji, 1
// for every other one, control characters included (the screen shows
// them as glyphs).
int ScalarWidth(char32_t scalar);

// Where the character that starts at `from` (a boundary of `utf8`, less
// than its size) ends: past its base and every mark, joiner and modifier
// that stays with it (Unicode's extended grapheme clusters). A byte that
// is not valid UTF-8 is a character alone.
size_t NextCharacterBoundary(std::string_view utf8, size_t from);

// Where the character that ends at `to` (a boundary of `utf8`, more than
// 0) starts. Walks from the start of `utf8`: give it a line, not a file.
size_t PreviousCharacterBoundary(std::string_view utf8, size_t to);

// The cells the whole character `character` (one cluster, as
// NextCharacterBoundary cuts it) takes: the widest of its scalars, so a
// base with its marks takes the base's and an emoji sequence joined by
// U+200D takes 2.
int CharacterWidth(std::string_view character);

// The cells `utf8` takes, character by character.
int DisplayWidth(std::string_view utf8);

// Appends the full case folding of `scalar` (ß folds to "ss", Σ and ς to
// σ) to `out`, as UTF-8.
void AppendCaseFold(char32_t scalar, std::string* out);

// Appends the full case folding of `utf8` to `out`.
void AppendCaseFold(std::string_view utf8, std::string* out);

// Appends `utf8` in normalization form C (canonical composition: e with
// a combining acute becomes é) to `out`.
void AppendComposed(std::string_view utf8, std::string* out);

// Appends the search folding of `utf8` to `out`: canonical decomposition,
// every mark removed, full case folding. "München", "MUNCHEN" and
// "Mu\u0308nchen" all fold to "munchen", "Straße" to "strasse". Folding a
// folded text gives it back unchanged; ASCII folds to its lower case.
void AppendSearchFold(std::string_view utf8, std::string* out);

}  // namespace fich
