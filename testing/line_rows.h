// The editor's lines as text rows, for tests that compare a line buffer
// with what they expect.
#pragma once

#include <string>
#include <vector>

#include "edit/edit_state.h"

namespace fich::testing {

// The rows of `buffer` up to its last occupied line, each line's text and
// '|' for a paragraph mark; a free line inside the text shows as "".
std::vector<std::string> RowsOf(const LineBuffer& buffer);

}  // namespace fich::testing
