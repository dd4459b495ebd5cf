// Add and Edit: the record commands around the editor. Every record they
// store goes through WriteRecord and UpdateRecordMap, so a search finds it
// at once, and is put on disk (CommitSlotWrites) before the command goes
// on; a refused or failed store ends the command. Only card files of
// text ('T') have an editor: for any other file both end at once.
#pragma once

#include <cstdint>

namespace fich {

struct Session;

// What AddRecords stores.
enum class AddMode : char {
  kEdit = 'M',         // Modify, Add: records edited one after another
  kStoreBuffer = 'A',  // the record buffer, without editing
};

// Modify, Add (kEdit): new records, each edited in the slot's window and
// stored at the end of the file (AppendRecord), until the editor is left
// otherwise than with End; the record typed before Ctrl-PgUp or Ctrl-PgDn
// is stored too, then the command ends. kStoreBuffer stores the record
// buffer as a new record without editing. Returns the editor's last letter
// ('S' after kStoreBuffer stored), or 0 when nothing was edited or a store
// failed.
int AddRecords(Session& s, AddMode mode, int slot);

// Which record EditRecordCommand edits first.
enum class EditMode : char {
  kAskNumber = 'M',      // Modify, Edit: the number asked first
  kCurrentRecord = 'S',  // the browse menu's Edit: the slot's currentRecord
};

// Modify, Edit (kAskNumber) or the browse menu's Edit
// (kCurrentRecord): edits and stores records, walking on
// with Ctrl-PgDn and Ctrl-PgUp (the last and the first record reopen
// themselves); a record whose text was not changed is not written again. A record too long to edit
// goes back to the number prompt (kCurrentRecord: ends the command). 27 when the prompt was
// cancelled, 0 when nothing was edited or a read or store failed, else the editor's last letter. A
// record count that cannot be learnt for the walk ends it, with "Error reading source file: " and
// the reason.
int EditRecordCommand(Session& s, EditMode mode, int slot);

// The browse menu's Edit: EditRecordCommand of the slot's currentRecord
// (kCurrentRecord), as the session's edit hook is set to.
int EditCurrentRecord(Session& s, int slot);

// The Edit prompt of `slot`: "Edit Record: " on row 1, the record count on
// row 2, a field at row 1 column 16 as wide as the count needs. Asks again at once
// for an answer that is not one number or is below 1, and after "Record
// not present in file.  " and the Enter wait for a number above the count.
// The number, or 0 when the prompt was cancelled with Esc or the count
// could not be learnt (reported).
int32_t AskRecordNumber(Session& s, int slot);

}  // namespace fich
