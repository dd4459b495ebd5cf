// The folding a search of UTF-8 text matches by, which the trigram map of
// a UTF-8 file is built from as well: every character decomposed, its
// marks removed and its case folded, so that "Müller", "MÜLLER" and
// "Mu\u0308ller" all become "muller". Pure: no session; for any thread.
#pragma once

#include <cstddef>

namespace fich {

// Folded text takes at most twice the bytes it was folded from.
constexpr size_t kMostFoldGrowth = 2;

// Folds the `size` bytes of UTF-8 at `text` into `out` (room for
// kMostFoldGrowth * size + 1 bytes), NUL-terminated, and returns the
// folded length. Each character folds alone, as AppendSearchFold folds it
// (a Hangul syllable stays whole, so that a key never matches part of
// one); ASCII folds to its lower case by a table. A byte that is not
// UTF-8 stands for itself; a sequence cut short by the end is left out,
// so that no half character is ever matched.
size_t FoldUtf8ForSearch(const char* text, size_t size, char* out);

}  // namespace fich
