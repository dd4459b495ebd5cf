// Text files in a slot: their kind and end-of-block character, the
// translation of their control characters, and building an index file for
// any source file.
#pragma once

#include <cstdint>

#include "storage/storage_state.h"

namespace fich {

struct Session;

// Fills controlTranslation: line feed and carriage return kept (swapped for
// WordPerfect), every other control character dropped.
void FillControlTranslation(Session& s);

// A text-file byte as shown or imported: the high bit cleared, control
// characters translated for `textKind` (1 means dropped).
uint8_t TranslateTextByte(const Session& s, int textKind, uint8_t byte);

// A byte of the text file in slot `f` as shown or imported: a UTF-8 text
// keeps its bytes from 128 on, its control characters translated for its
// kind; any other is read as TranslateTextByte reads it.
uint8_t TranslateSlotTextByte(const Session& s, const FileSlot& f, uint8_t byte);

// Text kinds, as the kind question numbers them.
constexpr int kAsciiText = 1;
constexpr int kWordStarText = 2;
constexpr int kWordPerfectText = 3;

// The end of block that Enter gives for the slot's open text file of
// `kind`: WordPerfect's own paragraph end, the line feed; for the others
// the line feed when the file's first 4,096 bytes hold line feeds and no
// carriage return (a Unix file), else the carriage return. -1 when those
// bytes cannot be read (the file services tell why): no end is guessed.
int DefaultBlockEnd(Session& s, const FileSlot& f, int kind);

// Asks the text kind and the end-of-block character of `slot`; the prompt
// names what Enter gives: the line feed for WordPerfect, and for the other
// kinds the file's own line end (the line feed when its first 4,096 bytes
// hold line feeds and no carriage return, else the carriage return). 1
// with textKind and blockEnd set; 27 for Esc at the kind question; 0 after
// "Error reading text file: " and the reason when the bytes that tell the
// line end cannot be read.
int AskTextFileKind(Session& s, int slot);

// Builds a new index file for the slot's open source file, a run of
// records at a time, with the "Indexing Record:" counter, puts it on disk
// and closes it; the file's bytes are those a record-by-record build
// leaves, also when a termination ends the program during the build. Only
// the index file is written, so a read-only slot may be indexed too. 1 on
// success; 0 after a message. `image` (kHeaderImageSize bytes) is the work
// area.
int IndexSourceFile(Session& s, int slot, uint8_t* image);

}  // namespace fich
