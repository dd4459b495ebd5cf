// The rollback journal around each change in place of a card file: before
// a change writes, the old bytes of every record and map sector it will
// write and the pair's sizes go into NAME.jnl, which is put on disk; after
// the change's writes are on disk the journal is removed. A change cut off
// on the way (a power cut, the program killed, a write that could be
// neither done nor undone) is undone from the journal, at once or by the
// next Open, so that each record is as before or as the change left it,
// never torn.
//
// A command that changes a range a run at a time keeps one journal file
// open across its runs: created (and its folder entry put on disk) at its
// first run, rewritten in place from its start and cut to its new size
// for each later one, marked done in place after each run, and removed
// with its folder entry at the command's end. Why that is as safe as a
// journal per run:
// - A journal on disk that reads as whole always guards a change under
//   way. After a run's writes, the pair is put on disk first; only then is
//   the journal marked done, its magic and its checksum zeroed and put on
//   disk. Cut before the mark is on disk, the whole journal undoes a run
//   that had ended, as a journal whose removal was cut off does.
// - A mark torn by a power cut leaves the magic or the checksum zeroed,
//   either of which makes the journal read as not whole: no journal.
// - Rewritten in place over a journal marked done, a journal torn by a
//   power cut holds some new bytes and some old, at either size: the old
//   bytes hold no magic and no checksum, and the checksum covers every
//   byte of the new one, so the mix is never taken for whole. The run's
//   writes begin only once the rewrite is on disk, so a torn rewrite has
//   nothing to undo.
// A single change (Edit's store) creates its journal and removes it, with
// no mark: that costs the fewest syncs.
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
// gets none and 1, as every slot does with storage.journalOff. A journal
// kept by EndJournalRun is rewritten in place; one that cannot be is
// removed.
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
// change standing). 1 when no journal is open. A journal kept by
// EndJournalRun is removed likewise.
int EndJournal(Session& s, int slot);

// Ends one run of a command that changes a range a run at a time, as
// EndJournal does, but keeps the journal file for the command's next run:
// it is marked done in place (kKept) once the pair is on disk, and the
// next BeginJournal rewrites it; EndJournal, or the command's
// CommitSlotWrites, removes it. A journal that cannot be marked done is
// removed ("Error writing journal file: " and the reason, 0, the run
// standing). Results as EndJournal's.
int EndJournalRun(Session& s, int slot);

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
