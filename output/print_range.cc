/*
 * Reads the records of a prompted range one by one into the session's record buffer and prints
 * each from there, stopping early when a read or print fails.
 */
#include "output/print_range.h"

#include <cstdint>

#include "console/console.h"
#include "console/keys.h"
#include "console/messages.h"
#include "output/printer.h"
#include "session.h"
#include "storage/range_commands.h"
#include "storage/range_prompt.h"
#include "storage/record_access.h"

namespace fich {

void PrintRecordRange(Session& s, int slot) {
  StorageState& st = s.storage;
  FileSlot& f = st.slots[slot];
  ShowRangeHeading(s, slot, "FROM FILE ", " PRINT RECORDS: ");
  if (PromptRecordRange(s, RangeAsked::kSource, slot) == kKeyEsc) return;
  ClearRow(s, 2);
  // With 4 to 2 the first test fails, so a backward range prints nothing.
  for (int32_t n = st.rangeFrom; n <= st.rangeTo; ++n) {
    // Set before ReadRecord, which is passed only the slot; an early stop leaves it at the failing
    // record.
    f.currentRecord = n;
    if (ReadRecord(s, slot) == 0) {
      ShowRangeStopped(s, "Print", n);
      return;
    }
    ShowRangeProgress(s, "Printing ", n);
    // A printer that is not ready was reported once: the rest is not sent.
    if (!PrintRecord(s, slot)) return;
    KeepDisplayCurrent(s);
  }
}

}  // namespace fich
