// The range prompt that the transfer and range commands share: the record
// numbers of a source range or one target record, asked at the cursor.
#pragma once

namespace fich {

struct Session;

// What PromptRecordRange asks; any other value asks a target record.
enum class RangeAsked : char {
  kSource = 'S',  // the source range
  kTarget = 'D',  // one target record
};

// Reads a range at the cursor: for kSource the source range (rangeFrom,
// rangeTo; "Record not present in file!  " for a first record past the
// end, a last one past the end means the last record), else one target
// record (rangeAt; past the end means the append position).
// Returns the code that ended the last field, 27 for Esc. The fields take
// as many digits as the number after the last record has, six at the
// least; a number with more digits than that is asked again.
int PromptRecordRange(Session& s, RangeAsked which, int slot);

}  // namespace fich
