// The card texts and the waits that the tests of the range commands (Print
// and Delete of a range) share.
#pragma once

#include <string>
#include <vector>

#include "testing/test_session.h"

namespace fich::testing {

// Record n of the range tests' files: a line with a word of its own.
std::string RangeText(int n);

// Records 1 to `count` of them.
std::vector<std::string> RangeTexts(int count);

// Runs `command` (Print or Delete of a range of slot 0) on `keys` over a
// fresh card file of RangeTexts(6) in `length`-byte records, and expects
// it to change no file, write nothing and print nothing.
void ExpectRangeCommandChangesNothing(const std::string& keys, void (*command)(Session&, int),
                                      int length);

// Row 2 of each screen of `t` that waited for Enter there, in order.
std::vector<std::string> RowTwoWaits(const TestSession& t);

}  // namespace fich::testing
