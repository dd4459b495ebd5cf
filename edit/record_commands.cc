#include "edit/record_commands.h"

#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "edit/record_editor.h"
#include "session.h"
#include "storage/journal.h"
#include "storage/record_access.h"
#include "storage/record_number_prompt.h"

namespace fich {
namespace {

// Where the Edit prompt's field starts on row 1.
constexpr int kNumberColumn = 16;

// The letters after which the editor has packed the record to be stored.
bool Stores(int result) {
  return result == kEditStore || result == kEditNext || result == kEditPrevious;
}

// Row 2: "Adding Record # n in " and the slot tag, n the next new record.
void ShowAddTitle(Session& s, int slot) {
  ClearRow(s, 2);
  PrintText(s, "Adding Record # %ld in ", static_cast<long>(RecordCount(s, slot)) + 1);
  PrintSlotTag(s, slot);
}

// Row 1 cleared; row 2: "Editing Record # n in " and the slot tag.
void ShowEditTitle(Session& s, int slot, int32_t n) {
  ClearRow(s, 1);
  ClearRow(s, 2);
  PrintText(s, "Editing Record # %ld in ", static_cast<long>(n));
  PrintSlotTag(s, slot);
}

// The packed text ends at its NUL: the bytes after it up to the record's
// end are zeroed, so nothing the buffer held before (the record read, or
// one the editor's Search read) is stored behind it.
void ClearAfterText(Session& s, int slot) {
  char* text = s.storage.recordBuffer;
  const int length = s.storage.slots[slot].recordLength;
  int n = 0;
  while (n < length && text[n] != 0) ++n;
  ClearBuffer(length - n, text + n);
}

// Appends the record buffer as the slot's next record under a journal and
// puts it on disk. 1 on success; 0 after a message.
int StoreAppended(Session& s, int slot) {
  s.storage.storageError = kStorageOk;
  const int32_t next = RecordCount(s, slot) + 1;
  if (s.storage.storageError == kStorageOk && BeginJournal(s, slot, next, next) == 0) return 0;
  const bool stored = AppendRecord(s, slot) == 1 && CommitSlotWrites(s, slot) == 1;
  return EndJournal(s, slot) == 1 && stored ? 1 : 0;
}

}  // namespace

int32_t AskRecordNumber(Session& s, int slot) {
  return PromptRecordNumber(s, slot,
                            RecordNumberPrompt{1, kNumberColumn, "Edit Record: ", ClearMenuRows});
}

int AddRecords(Session& s, AddMode mode, int slot) {
  const FileSlot& f = s.storage.slots[slot];
  if (mode == AddMode::kStoreBuffer) {
    ShowAddTitle(s, slot);
    return StoreAppended(s, slot) == 1 ? kEditStore : 0;
  }
  if (f.fileType != FileType::kTextCard) return 0;
  const int w = s.windowSettings.slotWindow[slot];
  for (;;) {
    ShowAddTitle(s, slot);
    ClearWindow(s, w);
    ClearBuffer(f.recordLength, s.storage.recordBuffer);
    s.edit.editedRecord = RecordCount(s, slot) + 1;
    const int result = EditRecord(s, slot, w, s.storage.recordBuffer);
    if (!Stores(result)) {
      // The text dropped must not stay in view as if it were stored.
      ClearWindow(s, w);
      return result;
    }
    // Ctrl-PgUp and Ctrl-PgDn end the command, but the record typed is kept.
    ClearAfterText(s, slot);
    // Each record stored is on disk before the next is edited.
    if (StoreAppended(s, slot) == 0) return 0;
    if (result != kEditStore) return result;
  }
}

int EditRecordCommand(Session& s, EditMode mode, int slot) {
  FileSlot& f = s.storage.slots[slot];
  if (f.fileType != FileType::kTextCard) return 0;
  const int w = s.windowSettings.slotWindow[slot];
  ClearWindow(s, w);
  int32_t n = f.currentRecord;
  if (mode != EditMode::kCurrentRecord) {
    n = AskRecordNumber(s, slot);
    if (n == 0) return kKeyEsc;
  }
  for (;;) {
    ShowEditTitle(s, slot, n);
    f.currentRecord = n;
    s.edit.editedRecord = n;
    if (ReadRecord(s, slot) == 0) return 0;
    // The record as it was, put back should its write fall short.
    char old[kMaxRecordLength];
    std::memcpy(old, s.storage.recordBuffer, f.recordLength);
    const int result = EditRecord(s, slot, w, s.storage.recordBuffer);
    if (result == kEditTooLong) {
      // Back to where the record was chosen: the prompt, or the browse menu.
      if (mode == EditMode::kCurrentRecord) return result;
      n = AskRecordNumber(s, slot);
      if (n == 0) return kKeyEsc;
      continue;
    }
    if (!Stores(result)) {
      // The changes dropped must not stay in view as if they were stored.
      if (result == kEditAbort) ClearWindow(s, w);
      return result;
    }
    // A search run from the editor moves currentRecord.
    f.currentRecord = n;
    // A record passed through unchanged is not written again.
    if (s.edit.textChanged) {
      ClearAfterText(s, slot);
      if (BeginJournal(s, slot, n, n) == 0) return 0;
      const bool stored = WriteRecord(s, slot, old) == 1 && UpdateRecordMap(s, slot, n) == 1 &&
                          CommitSlotWrites(s, slot) == 1;
      if (EndJournal(s, slot) == 0 || !stored) return 0;
    }
    if (result == kEditStore) return result;
    s.storage.storageError = kStorageOk;
    const int32_t count = RecordCount(s, slot);
    // Without the count the walk would open the record just stored again.
    if (s.storage.storageError != kStorageOk) {
      ReportFileFailure(s, "Error reading source file");
      return 0;
    }
    if (result == kEditNext && n < count) ++n;
    if (result == kEditPrevious && n > 1) --n;
  }
}

int EditCurrentRecord(Session& s, int slot) {
  return EditRecordCommand(s, EditMode::kCurrentRecord, slot);
}

}  // namespace fich
