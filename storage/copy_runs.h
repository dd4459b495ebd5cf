// The copy and move runs of a range of card records: each run of records
// copied in one write and read back, its sources emptied for a move, and a
// failed run undone and done again record by record.
#pragma once

namespace fich {

struct Session;

// What one transfer of card records works on: the source and destination
// slots, which may hold one file, and whether the sources are emptied.
struct Transfer {
  int source;
  int destination;
  bool move;
  // Source and destination are one file (one slot, or one file in two).
  bool withinFile;
};

// Each source record to its target, in the order that reads every source
// record before it is overwritten (descending when the target range lies
// ahead within one file), a run of records at a time; for a move, once
// every copy is on disk, the sources are emptied. A failure stops the
// transfer with a message, and a move then empties nothing. Then, the
// records a copy cut are told, a failure that the record-by-record copy
// got over is told once the transfer went to its end, and an index that
// this transfer left to be built again is told.
void CopyRange(Session& s, const Transfer& t);

}  // namespace fich
