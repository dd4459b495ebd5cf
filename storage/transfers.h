// The transfer commands: Files, Copy and Move of records between card
// files or from a text file, and Modify, Copy and Move within one file.
#pragma once

namespace fich {

struct Session;

// What a transfer does with the records of its range.
enum class TransferOperation : char {
  kCopy = 'C',
  kMove = 'M',
};

// Files, Copy or Move: a range of records from one open card
// file to another (two slots holding one file are a transfer within it),
// or a text file imported into a card file, each piece a new record (a
// long piece goes on in the next ones; the LF of a CR LF end is left out). A record too long for
// the destination is cut there, and a move leaves its source whole. A move empties its sources only
// once every copy has been written, read back and put on disk; a failed read or write stops the
// transfer with a message.
void TransferBetweenFiles(Session& s, TransferOperation operation);

// Modify, Copy or Move of a range within the card file of
// `slot`: overlapping ranges are copied in the order that reads each
// record before it is overwritten, and a move empties the source records
// outside the target range. Failures stop it as above.
void TransferWithinFile(Session& s, TransferOperation operation, int slot);

}  // namespace fich
