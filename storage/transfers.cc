#include "storage/transfers.h"

#include <cstdint>

#include "console/console.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/card_format.h"
#include "storage/copy_runs.h"
#include "storage/import_runs.h"
#include "storage/range_commands.h"
#include "storage/range_prompt.h"
#include "storage/record_access.h"

namespace fich {
namespace {

// What is known of whether two slots hold one file.
enum class OneFile { kYes, kNo, kUnknown };

// Whether slots a and b hold one file. The host's numbers of their open
// source files decide: one file reached under two names, links or drives
// is one, and two files alike in name, size and time are two. Where the
// host gives no numbers, the names do: the same name (either case), or the
// same name after the drive (two drives may stand for one folder) with the
// same size and time of the last change. kUnknown when what decides cannot
// be learnt (the file services tell why).
OneFile HoldOneFile(Session& s, int a, int b) {
  if (a == b) return OneFile::kYes;
  const FileSlot& fa = s.storage.slots[a];
  const FileSlot& fb = s.storage.slots[b];
  FileServices& files = *s.dev.files;
  FileIdentity ia;
  FileIdentity ib;
  if (!files.Identify(fa.sourceHandle, &ia) || !files.Identify(fb.sourceHandle, &ib)) {
    return OneFile::kUnknown;
  }
  if (ia.known && ib.known) {
    return ia.device == ib.device && ia.number == ib.number ? OneFile::kYes : OneFile::kNo;
  }
  if (SameNameFolded(fa.fileName, fb.fileName)) return OneFile::kYes;
  if (!SameNameFolded(NameWithoutDrive(fa.fileName), NameWithoutDrive(fb.fileName))) {
    return OneFile::kNo;
  }
  const int64_t times[] = {files.ModifiedTime(fa.sourceHandle),
                           files.ModifiedTime(fb.sourceHandle)};
  const int64_t sizes[] = {files.Seek(fa.sourceHandle, 0, SeekOrigin::kEnd),
                           files.Seek(fb.sourceHandle, 0, SeekOrigin::kEnd)};
  if (times[0] < 0 || times[1] < 0 || sizes[0] < 0 || sizes[1] < 0) return OneFile::kUnknown;
  return times[0] == times[1] && sizes[0] == sizes[1] ? OneFile::kYes : OneFile::kNo;
}

// The slot a file-choice menu's answer names, or -1 for no open slot.
int AnsweredSlot(Session& s, int answer) {
  answer = UpperCaseKey(answer);
  const int slot = answer == 'P' ? 0 : answer == 'S' ? 1 : answer == 'T' ? 2 : -1;
  if (slot < 0 || s.storage.slots[slot].status != SlotStatus::kOpen) return -1;
  return slot;
}

}  // namespace

void TransferBetweenFiles(Session& s, TransferOperation operation) {
  const bool move = operation == TransferOperation::kMove;
  if (OpenFileLetter(s) == 0) {
    ShowNoFileOpen(s);
    return;
  }
  for (;;) {
    ClearMenuRows(s);
    const int fromAnswer = move ? MoveFromMenu(s) : CopyFromMenu(s);
    if (fromAnswer == kKeyEsc) return;
    const int toAnswer = move ? MoveToMenu(s) : CopyToMenu(s);
    if (toAnswer == kKeyEsc) continue;
    const int source = AnsweredSlot(s, fromAnswer);
    const int destination = AnsweredSlot(s, toAnswer);
    if (source < 0 || destination < 0) {
      ShowFileNotOpened(s);
      continue;
    }
    const FileSlot& from = s.storage.slots[source];
    if (s.storage.slots[destination].fileType == FileType::kTextFile) {
      ShowRowTwoMessage(s, "You cannot transfer records to a non Fich file!  ");
      continue;
    }
    if (source == destination) {
      ShowRowTwoMessage(s, "Source and Destination files cannot be the same!  ");
      continue;
    }
    if (from.fileType != FileType::kTextCard && from.fileType != FileType::kTextFile) {
      ShowRowTwoMessage(s, "Records of this file cannot be transferred!  ");
      return;
    }
    if (RefusedAsReadOnly(s, s.storage.slots[destination])) return;
    if (from.fileType == FileType::kTextFile) {
      ImportTextFile(s, source, destination);
      return;
    }
    if (move && RefusedAsReadOnly(s, s.storage.slots[source])) return;
    for (;;) {
      ShowRangeHeading(s, source, "FROM ", move ? " MOVE: " : " COPY: ");
      if (PromptRecordRange(s, RangeAsked::kSource, source) == kKeyEsc) return;
      PrintText(s, " TO ");
      PrintSlotTag(s, destination);
      PrintText(s, " AT  ");
      int row = 0;
      int col = 0;
      GetCursor(s, &row, &col);
      ShowRecordCount(s, 2, 0, destination);
      SetCursor(s, row, col);
      if (PromptRecordRange(s, RangeAsked::kTarget, destination) == kKeyEsc) continue;
      const OneFile one = HoldOneFile(s, source, destination);
      if (one == OneFile::kUnknown) {
        // Taken for two, one file would lose the records a move empties.
        ReportFileFailure(s, "Error reading source file");
        return;
      }
      CopyRange(s, Transfer{source, destination, move, one == OneFile::kYes});
      return;
    }
  }
}

void TransferWithinFile(Session& s, TransferOperation operation, int slot) {
  const bool move = operation == TransferOperation::kMove;
  if (RefusedAsReadOnly(s, s.storage.slots[slot])) return;
  for (;;) {
    ShowRangeHeading(s, slot, "WITHIN FILE ", move ? " MOVE RECORDS: " : " COPY RECORDS: ");
    if (PromptRecordRange(s, RangeAsked::kSource, slot) == kKeyEsc) return;
    PrintText(s, " TO ");
    if (PromptRecordRange(s, RangeAsked::kTarget, slot) == kKeyEsc) continue;
    CopyRange(s, Transfer{slot, slot, move, true});
    return;
  }
}

}  // namespace fich
