/*
 * Turns menu answers into commands. RunFich installs two callbacks in the session, runs start-up
 * and enters MainLoop, which shows the main bar again whenever a command returns. The commands
 * show menus of their own, where some answers lead round to the same menu and others back to the
 * bar. Modify and Print get their slot from ChooseCommandFile and go on only if that slot is open.
 */
#include "shell/main_loop.h"

#include "console/console.h"
#include "console/menu_engine.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "edit/record_commands.h"
#include "output/output_file.h"
#include "output/print_range.h"
#include "output/printer.h"
#include "search/display_windows.h"
#include "search/search.h"
#include "session.h"
#include "shell/files_utilities.h"
#include "shell/program_end.h"
#include "shell/start_up.h"
#include "storage/open_file.h"
#include "storage/range_commands.h"
#include "storage/transfers.h"

namespace fich {
namespace {

void WindowCommands(Session& s) {
  for (;;) {
    int answer = WindowMenu(s, 0);
    if (answer == 'S') {
      SetWindows(s);
      continue;
    }
    // D and F share one call, which gets the letter itself to tell them apart. Like Set, they come
    // back to this menu, while Clear and Esc return to the bar.
    if (answer == 'D' || answer == 'F') {
      DirectFileDisplay(s, answer);
      continue;
    }
    if (answer == 'C') {
      for (int w = 1; w <= s.windows.windowCount; ++w) ClearWindow(s, w);
    }
    return;
  }
}

void ModifyCommands(Session& s) {
  int slot = ChooseCommandFile(s, ModifyFileMenu);
  if (slot < 0) return;
  // The type is tested once, before the loop, because the slot stays the same for the whole visit.
  if (s.storage.slots[slot].fileType == FileType::kTextFile) {
    ShowMenuRowsMessage(s, "Only Fich file can be modified!  ");
    return;
  }
  // A reference into the session, so each case below moves the item the next ModifyMenu call gets.
  // It goes back to 0 on each entry.
  int& highlight = s.shell.modifyHighlight;
  highlight = 0;
  for (;;) {
    int answer = ModifyMenu(s, highlight);
    switch (answer) {
      case 'A':
        highlight = 0;
        AddRecords(s, AddMode::kEdit, slot);
        break;
      case 'E':
        highlight = 1;
        EditRecordCommand(s, EditMode::kAskNumber, slot);
        break;
      case 'I':
        highlight = 2;
        break;
      case 'C':
        highlight = 3;
        TransferWithinFile(s, TransferOperation::kCopy, slot);
        break;
      case 'M':
        highlight = 4;
        TransferWithinFile(s, TransferOperation::kMove, slot);
        break;
      case 'D':
        highlight = 5;
        DeleteRecordRange(s, slot);
        break;
      case kKeyEsc:
        return;
      default:
        break;
    }
  }
}

void FilesCommands(Session& s) {
  for (;;) {
    int answer = FilesMenu(s);
    if (answer == 'D') {
      ListDirectory(s);
      continue;
    }
    if (answer == 'P') {
      SetDefaultDrive(s);
      continue;
    }
    if (answer == 'I') ShowFileInfo(s);
    if (answer == 'O') OpenCommand(s);
    // The menu letter doubles as the enum value, so C and M need no mapping.
    if (answer == 'C' || answer == 'M')
      TransferBetweenFiles(s, static_cast<TransferOperation>(answer));
    return;
  }
}

void PrintCommands(Session& s) {
  for (;;) {
    int answer = PrintMenu(s);
    if (answer == 'S') {
      SetPrinterParameters(s);
      continue;
    }
    if (answer == 'P') {
      int slot = ChooseCommandFile(s, PrintFileMenu);
      // A slot of -1 fails both tests and falls through to the return; ChooseCommandFile has
      // already shown any message.
      if (slot >= 0 && s.storage.slots[slot].fileType == FileType::kTextFile) {
        ShowMenuRowsMessage(s, "Only Fich file can be printed!  ");
      } else if (slot >= 0) {
        PrintRecordRange(s, slot);
      }
    }
    return;
  }
}

void ExitCommand(Session& s) {
  if (ExitMenu(s) != 'Y') return;
  CloseOpenSlots(s);
  ClearWorkArea(s);
  EndProgram(s, 0, nullptr);
}

}  // namespace

int ChooseCommandFile(Session& s, int (*fileMenu)(Session&)) {
  int k = OpenFileLetter(s);
  if (k == 0) {
    ShowNoFileOpen(s);
    return -1;
  }
  if (k == -1) {
    k = fileMenu(s);
    if (k == kKeyEsc) return -1;
  }
  // Letters map to slots: T is 2, S is 1 and anything else is 0.
  int slot = k == 'T' ? 2 : k == 'S' ? 1 : 0;
  // A letter from the file menu may name an empty slot, so the status is tested even after a
  // choice.
  if (s.storage.slots[slot].status != SlotStatus::kOpen) {
    ShowFileNotOpened(s);
    return -1;
  }
  return slot;
}

void OpenCommand(Session& s) {
  // With no file open this preset stands, and the Open menu is skipped.
  int answer = 'P';
  if (OpenFileLetter(s) != 0) {
    int firstFree = 0;
    // Going downwards leaves the lowest free slot: with 0 and 2 open the result is 1. With all
    // open it stays 0.
    for (int slot = kSlotCount - 1; slot >= 0; --slot) {
      if (s.storage.slots[slot].status != SlotStatus::kOpen) firstFree = slot;
    }
    answer = OpenMenu(s, firstFree);
  }
  if (answer == 'P' || answer == 'S' || answer == 'T') {
    int slot = answer == 'T' ? 2 : answer == 'S' ? 1 : 0;
    ClearMenuRows(s);
    SetCursor(s, 1, 0);
    PrintMenuText(s, s.menus.open.help[slot]);
    OpenSlotFile(s, slot);
    ShowFilesLine(s);
  } else if (answer == 'O') {
    OutputFileCommand(s);
  }
  // This follows every answer, Esc included. Dir's listing covers window 0, so that is cleared
  // before the frames of the numbered windows are drawn again.
  if (s.shell.dirShown == YesNo::kYes) {
    s.shell.dirShown = YesNo::kNo;
    ClearWindow(s, 0);
    for (int w = 1; w <= s.windows.windowCount; ++w) DrawWindowFrame(s, 1, w);
  }
}

void MainLoop(Session& s) {
  for (;;) {
    int answer = MainMenu(s, s.shell.mainHighlight);
    switch (answer) {
      case 'S':
        s.shell.mainHighlight = 0;
        s.search.searchOrigin = SearchOrigin::kMainMenu;
        SearchCommand(s, 0, SearchScope::kChosenFiles);
        break;
      case 'W':
        s.shell.mainHighlight = 1;
        WindowCommands(s);
        break;
      case 'M':
        s.shell.mainHighlight = 2;
        ModifyCommands(s);
        break;
      case 'F':
        s.shell.mainHighlight = 3;
        FilesCommands(s);
        break;
      case 'P':
        s.shell.mainHighlight = 4;
        PrintCommands(s);
        break;
      case 'E':
        s.shell.mainHighlight = 5;
        ExitCommand(s);
        break;
      // C is not shown on the bar. It leaves the highlight alone and does nothing unless
      // customMode starts with Y.
      case 'C':
        if (s.shell.customMode[0] == 'Y') CommandHook(s);
        break;
      default:
        break;
    }
  }
}

void RunFich(Session& s) {
  // From here on a key read that brings no key closes the files first,
  // and the browse menu's Edit reaches the editor.
  s.endProgram = EndProgram;
  s.editRecord = EditCurrentRecord;
  // Start-up already waits for a key at the banner, so endProgram has to be set before this call.
  StartUp(s);
  MainLoop(s);
}

}  // namespace fich
