// Imports into a card file: a text file cut into pieces, or records given
// one by one, each appended as a new record in runs of one write each.
#pragma once

#include <cstdint>
#include <functional>

namespace fich {

struct Session;

// Imports the text file of `source` into the card file of `destination` (pieces, limits and
// messages as Files, Copy from a text file), and puts the records added on disk, also when it
// stops. A UTF-8 text goes into a UTF-8 card file byte for byte, and into a code page 437 one
// converted (Cp437FromUtf8), the count of characters replaced told at the end; a byte order
// mark is left out. 1 when the whole file was imported; 0 after a message when a read, write or
// sync failed: the records added until then stay, the card file keeps only whole records, and a
// write error that storing record by record got over is told when the import ends. After a
// failure that leaves the index unfinished, "Index file must be built again!  " is shown.
int ImportTextFile(Session& s, int source, int destination);

// The text of an import, block by block: each call puts the next block's
// bytes in `*bytes` and gives their count; 0 at the end of the text, -1
// when it could not be read (storageError set).
using TextBlocks = std::function<int64_t(const uint8_t** bytes)>;

// The UTF-8 text that `utf8` gives, given block by block as code page 437
// bytes (AppendUtf8RecordAsCp437: composed, '?' for a character the code
// page lacks), the characters replaced added to `*replaced`. A character
// that a block's end cuts, or whose marks may follow in the next block, is
// converted with the next block.
TextBlocks Cp437FromUtf8(const TextBlocks& utf8, int64_t* replaced);

// The import's pieces rule over text given by `next` into the card file of
// `destination`: each byte taken through `translated` (1: dropped), the
// byte `end` as read (before the translation) ending a piece; into a UTF-8
// card file a piece cut at the record length goes on at a character's
// start. The records stored, the messages and the result as ImportTextFile.
int ImportTextBlocks(Session& s, int destination, int end, const uint8_t translated[256],
                     const TextBlocks& next);

// The next record of an import of records: its bytes put in the record
// buffer (zero bytes after them), and the number of the record it is to
// be; 0 at the end, -1 when it cannot be given (told by the caller).
using NextRecord = std::function<int64_t()>;

// Appends the records that `next` gives to the card file of `destination`
// in runs, as an import of a text file stores its pieces: each one at the
// number it asks when that is past the last record stored (the records
// between it and that one stay empty), else as the next new record. The
// messages, the records kept and the result as ImportTextFile.
int ImportRecords(Session& s, int destination, const NextRecord& next);

}  // namespace fich
