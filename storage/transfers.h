// Ranges of records: the range prompt that the transfer and range commands
// share, and the transfers of records between card files, within one, and
// from a text file into a card file.
#pragma once

#include <cstdint>
#include <functional>

namespace fich {

struct Session;

// Reads a range at the cursor: which 'S' the source range (rangeFrom,
// rangeTo; "Record not present in file!  " for a first record past the
// end, a last one past the end means the last record), any other letter
// one target record (rangeAt; past the end means the append position).
// Returns the code that ended the last field, 27 for Esc. The fields take
// as many digits as the number after the last record has, six at the
// least; a number with more digits than that is asked again.
int PromptRecordRange(Session& s, char which, int slot);

// Files, Copy ('C') or Move ('M'): a range of records from one open card
// file to another (two slots holding one file are a transfer within it),
// or a text file imported into a card file, each piece a new record (a
// long piece goes on in the next ones; the LF of a CR LF end is left out). A record too long for
// the destination is cut there, and a move leaves its source whole. A move empties its sources only
// once every copy has been written, read back and put on disk; a failed read or write stops the
// transfer with a message.
void TransferBetweenFiles(Session& s, char operation);

// Imports the text file of `source` into the card file of `destination` (pieces, limits and
// messages as Files, Copy from a text file), and puts the records added on disk, also when it
// stops. 1 when the whole file was imported; 0 after a message when a read, write or sync
// failed: the records added until then stay, the card file keeps only whole records, and a
// write error that storing record by record got over is told when the import ends. After a
// failure that leaves the index unfinished, "Index file must be built again!  " is shown.
int ImportTextFile(Session& s, int source, int destination);

// The text of an import, block by block: each call puts the next block's
// bytes in `*bytes` and gives their count; 0 at the end of the text, -1
// when it could not be read (storageError set).
using TextBlocks = std::function<int64_t(const uint8_t** bytes)>;

// The import's pieces rule over text given by `next` into the card file of
// `destination`: each byte taken through `translated` (1: dropped), the
// byte `end` as read (before the translation) ending a piece; the records
// stored, the messages and the result as ImportTextFile.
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

// Modify, Copy ('C') or Move ('M') of a range within the card file of
// `slot`: overlapping ranges are copied in the order that reads each
// record before it is overwritten, and a move empties the source records
// outside the target range. Failures stop it as above.
void TransferWithinFile(Session& s, char operation, int slot);

}  // namespace fich
