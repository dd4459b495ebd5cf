// What the directory searches of the file services share: the wildcard
// patterns as DOS read them, the order in which a search gives its names,
// and how a name is handed out.
#pragma once

#include <string_view>

namespace fich {

// Whether file `name` matches `pattern`, both NUL-terminated and without a
// drive. Each is split at its last dot into a name part and an extension
// (empty when there is no dot), and each part of the pattern is matched
// against the same part of the name, ASCII letters without regard to case:
// `*` matches the rest of the part (what follows it in the part is ignored),
// `?` any one character (a UTF-8 sequence whole) or nothing at the part's
// end, any other character itself. The parts are matched whole, however long: there is no 8.3 cut.
bool MatchesFilePattern(const char* pattern, const char* name);

// Whether a search gives `a` before `b`: by the names folded to upper case
// (ASCII letters), ties by their bytes.
bool FileNameBefore(std::string_view a, std::string_view b);

// Writes `found` to `name` NUL-terminated, cut to `size` - 1 bytes at most,
// never inside a character (a base with its marks); writes nothing when
// `size` is below 1.
void PutFoundName(std::string_view found, char* name, int size);

}  // namespace fich
