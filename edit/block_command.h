// The editor's block commands: Define marks a block with the cursor keys
// and copies, moves or erases it; Insert puts the block buffer's text in
// at the cursor. The block buffer lives for the whole run.
#pragma once

namespace fich {

struct Session;

// The block commands, by the letters of their editor-menu items.
enum class BlockMode : char {
  kDefine = 'D',
  kInsert = 'I',
};

// Define or Insert in the editor of `slot` in window `w`. Every command
// leaves all the text that was there, plus the block; an insertion that
// does not fit in the 60 lines is refused with the bell.
void BlockCommand(Session& s, int slot, int w, BlockMode mode);

}  // namespace fich
