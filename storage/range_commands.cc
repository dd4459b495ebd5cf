#include "storage/range_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/journal.h"
#include "storage/range_prompt.h"
#include "storage/record_access.h"
#include "storage/transfer_support.h"

namespace fich {

void ShowRangeHeading(Session& s, int slot, const char* before, const char* after) {
  ClearMenuRows(s);
  ShowRecordCount(s, 2, 0, slot);
  SetCursor(s, 1, 0);
  PrintText(s, "%s", before);
  PrintSlotTag(s, slot);
  PrintText(s, "%s", after);
}

void ShowRangeProgress(Session& s, const char* verb, int32_t record) {
  SetCursor(s, 2, 0);
  PrintText(s, "%srecord %ld  ", verb, static_cast<long>(record));
}

void ShowRangeStopped(Session& s, const char* command, int32_t record) {
  ClearRow(s, 2);
  PrintText(s, "%s stopped at record %ld!  ", command, static_cast<long>(record));
  WaitForEnter(s);
  ClearRow(s, 2);
}

void DeleteRecordRange(Session& s, int slot) {
  StorageState& st = s.storage;
  FileSlot& f = st.slots[slot];
  ShowRangeHeading(s, slot, "IN FILE ", " DELETE RECORDS: ");
  if (PromptRecordRange(s, RangeAsked::kSource, slot) == kKeyEsc) return;
  ClearRow(s, 2);
  if (st.rangeFrom > st.rangeTo) return;
  // Each run of records is emptied under its own journal.
  const int32_t runRecords = RunRecordCount(f.recordLength);
  for (int32_t n = st.rangeFrom; n <= st.rangeTo; ++n) {
    if ((n - st.rangeFrom) % runRecords == 0) {
      if (n > st.rangeFrom && EndJournalRun(s, slot) == 0) {
        ShowRangeStopped(s, "Delete", n);
        break;
      }
      if (BeginJournal(s, slot, n, std::min(n + runRecords - 1, st.rangeTo)) == 0) {
        ShowRangeStopped(s, "Delete", n);
        break;
      }
    }
    f.currentRecord = n;
    ShowRangeProgress(s, "Deleting ", n);
    // The record as it was, put back should the emptying fall short.
    if (ReadRecord(s, slot) == 0) {
      ShowRangeStopped(s, "Delete", n);
      break;
    }
    char old[kMaxRecordLength];
    std::memcpy(old, st.recordBuffer, f.recordLength);
    ClearBuffer(f.recordLength, st.recordBuffer);
    if (WriteRecord(s, slot, old) == 0) {
      // A read-only file is refused at the first record: nothing changed.
      if (st.storageError == kReadOnly) {
        EndJournal(s, slot);
        return;
      }
      ShowRangeStopped(s, "Delete", n);
      break;
    }
    // The record is empty on disk now; a failed map update leaves its old
    // bits, which a search then only reads past.
    if (UpdateRecordMap(s, slot, n) == 0) {
      ShowRangeStopped(s, "Delete", n);
      break;
    }
    KeepDisplayCurrent(s);
  }
  EndJournal(s, slot);
  CommitSlotWrites(s, slot);
}

}  // namespace fich
