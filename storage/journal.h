// The rollback journal around each change in place of a card file: before
// a change writes, the old bytes of every record and map sector it will
// write and the pair's sizes go into NAME.jnl, which is put on disk; after
// the change's writes are on disk the journal is removed. A change cut off
// on the way (a power cut, the program killed, a write that could be
// neither done nor undone) is undone from the journal, at once or by the
// next Open, so that each record is as before or as the change left it,
// never torn.
#pragma once

#include <cstdint>

namespace fich {

struct Session;

// Before a change writes records `first` to `last` of the slot's card file
// (those past its end appended) and their map bits: writes the journal
// with the old bytes of those records and their map sectors, the index
// header's version as it is to come back, and the pair's sizes, and puts
// it and its folder entry on disk. A journal a failed rollback left is
// rolled back first. 1 on success (journal kOpen); 0 after "Error writing
// journal file: " and the reason, with storageError 3 and nothing of the
// pair changed. A slot without a journal to keep (read only, a text file)
// gets none and 1, as every slot does with storage.journalOff.
int BeginJournal(Session& s, int slot, int32_t first, int32_t last);

// Notes that the change under way left bytes neither done nor undone, or
// that a sync failed: EndJournal then rolls the change back. Nothing when
// no journal is open.
void MarkJournalUnsure(Session& s, int slot);

// Ends the change BeginJournal began: puts the pair on disk and removes
// the journal, and puts that on disk. A change marked unsure, or whose
// pair cannot be put on disk ("Error saving to disk: " and the reason), is
// rolled back from the journal instead; a rollback that fails leaves the
// journal (kLeft) for the next change or Open. 1 when the change stands;
// 0 when it was rolled back or is left to be (after a message), or the
// journal could not be removed ("Error writing journal file: ", the
// change standing). 1 when no journal is open.
int EndJournal(Session& s, int slot);

// At Open, with the slot's card file source open and its headers read:
// rolls back a change that the journal beside it tells was cut off, and
// says so on row 1, its Enter prompt on row 2 ("An interrupted change was
// undone: records 12 to 14 as before  ", or "record 12" for one). A journal that is not whole was
// cut off itself before the change began, and is removed without a word;
// one that names another file of the stem beside this one (as an index
// does) is that file's, and left alone. 1 when the pair may be used; 0 after a message when a whole
// journal cannot be rolled back: the file is read only ("An interrupted change cannot be undone:
// file is read only!  ", on row 1), the journal cannot be read
// ("Error reading journal file: " and the reason) or the rollback failed
// ("Error undoing a change: " and the reason).
int RollBackInterruptedChange(Session& s, int slot);

// Removes a journal left beside the new card file `sourceName`, which
// belongs to no record of it. Nothing is reported.
void RemoveStaleJournal(Session& s, const char* sourceName);

}  // namespace fich
