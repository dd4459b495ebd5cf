// Add and Edit: the record commands around the editor.
#pragma once

namespace fich {

struct Session;

// Modify, Add ('M'): new records, each edited and stored at the end of the
// file, until the editor is left otherwise than with End. Mode 'A' stores
// the record buffer as a new record without editing.
int AddRecords(Session& s, char mode, int slot);

// Modify, Edit ('M': asks the number first) or the browse menu's Edit
// ('S': the slot's currentRecord): edits and stores records, walking on
// with Ctrl-PgDn and Ctrl-PgUp. 27 when the prompt was cancelled, else the
// editor's last letter.
int EditRecordCommand(Session& s, char mode, int slot);

}  // namespace fich
