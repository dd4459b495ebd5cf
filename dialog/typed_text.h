// What the field editor and the editor's line input share: the start-up
// script's answers, the bytes a typed character is kept as, the refusal
// with the bell, the keys a descriptor's options make end the editing, and
// the whole characters of a text with the screen columns they stand on.
#pragma once

#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/keys.h"

namespace fich {

struct Session;

// Takes the start-up script's answer for a field that may be filled from
// it (`takesAutoInput`: descriptor position 10 is 'M'): the bytes up to the
// script's next NUL or Ctrl-Z go to *text, and the script ends when they
// reach its end or a Ctrl-Z. False, *text untouched, when the field reads
// the keyboard instead: it takes no auto-input, no script runs, the script
// is over here or its byte here is Ctrl-Z (both end it), or the field
// before took its text from this very position (taking that text again
// would ask for ever).
bool TakeAutoInput(Session& s, bool takesAutoInput, std::string* text);

// The bytes text held in `encoding` keeps the typed character `ch` (a key
// of kKeySpace or more) as: ASCII (DEL included) as its own byte; beyond
// it, in code page 437 the byte of its glyph, in UTF-8 its UTF-8 bytes.
// Empty when the text cannot hold it: a C1 control, a character code page
// 437 lacks, one that is no Unicode scalar.
std::string TypedBytes(char32_t ch, TextEncoding encoding);

// Refuses the key with the bell; reading goes on.
KeyOutcome RefuseKey(Session& s);

// The fill descriptor position 3 (`option`) asks for where a deletion
// vacated a column: 'D' '.', 'L' '_', anything else a blank.
char VacatedFill(char option);

// Tab (kKeyTab) or Shift-Tab (kScanShiftTab), `code`: ends with it when
// descriptor position 6 of `options` is 'D' (a form's fields), else goes
// on.
KeyOutcome FormTabKey(const char* options, int code);

// Shift-Tab as FormTabKey, F3 ending when descriptor position 13 of
// `options` is 'Y', F4 when position 14 is; every other extended key goes
// on.
KeyOutcome OptionalEndKey(const char* options, ScanCode scan);

// The characters of a text as an editor's cursor meets them: each one's
// bytes and the screen columns it takes, one after the other from column
// 0. The cursor stands on columns, on the start of a character or past
// the text's end.
class CharacterColumns {
 public:
  // One character: its bytes [at, at + size) and its columns
  // [col, col + cells).
  struct Piece {
    int at;
    int size;
    int col;
    int cells;
  };

  // Starts over with no character.
  void Clear();
  // Adds the next character: `size` bytes taking `cells` columns.
  void Add(int size, int cells);

  int Count() const { return static_cast<int>(pieces_.size()); }
  const Piece& operator[](int k) const { return pieces_[k]; }
  std::vector<Piece>::const_iterator begin() const { return pieces_.begin(); }
  std::vector<Piece>::const_iterator end() const { return pieces_.end(); }
  // The columns of all the characters.
  int Width() const { return width_; }
  // The bytes of all the characters.
  int Bytes() const { return bytes_; }

  // The character on column `col` (the one a wide character covering it
  // is); Count() when the text ends before it.
  int At(int col) const;
  // The byte the character on column `col` starts at; Bytes() past the
  // text.
  int ByteAt(int col) const;
  // The column behind the first character that ends at byte `end` or
  // after it; Width() when none does.
  int ColumnBehind(int end) const;

  // Where Left, Right and End take a cursor on column `cur` of a line
  // whose last column is `last`: Left to the character before (from past
  // the text to its end), Right to the next character while it starts
  // within the line (past the text one column, up to `last`), End to the
  // text's end or the character on `last`, never back.
  int Left(int cur) const;
  int Right(int cur, int last) const;
  int End(int cur, int last) const;

 private:
  std::vector<Piece> pieces_;
  int width_ = 0;
  int bytes_ = 0;
};

// The key loop of an editor `Editor` (a class deriving from
// KeyLoop<Editor>, its friend): an extended key goes to
// Editor::HandleExtended(ScanCode), a character key to
// Editor::HandleCharacter(char32_t), each telling whether the key ends the
// editing, and Editor::AfterKey() follows every key (by default nothing).
template <typename Editor>
class KeyLoop {
 public:
  void AfterKey() {}

 protected:
  // Reads key presses until one ends the editing; returns its code.
  int ReadKeys(Session& s) {
    Editor& editor = static_cast<Editor&>(*this);
    for (;;) {
      const KeyPress key = ReadKeyPress(s);
      const KeyOutcome outcome = key.IsExtended() ? editor.HandleExtended(key.scan())
                                                  : editor.HandleCharacter(key.character());
      editor.AfterKey();
      if (outcome.ends()) return outcome.code();
    }
  }
};

// Takes character `piece` out of the NUL-ended text `text` of *length
// bytes.
void CutCharacter(char* text, int* length, const CharacterColumns::Piece& piece);

}  // namespace fich
