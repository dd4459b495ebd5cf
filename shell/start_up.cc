/*
 * Gives the session's tables their start values, loads up to 80 bytes of scripted answers from
 * AUTOFICH and draws the first screen. The banner comes first; after a key the tables are reset,
 * the script is read, and the Files line and window are shown. The reset leaves the script and
 * shell state alone, so the later steps set those themselves.
 */
#include "shell/start_up.h"

#include "console/console.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "dialog/menus.h"
#include "session.h"
#include "storage/text_index.h"

namespace fich {

void StartUpHook(Session&) {}
void BannerHook(Session&) {}
void CommandHook(Session&) {}

void InitialiseState(Session& s) {
  StorageState& st = s.storage;
  // Overwrites the slots without closing anything, so this belongs before any file is opened.
  for (FileSlot& slot : st.slots) slot = FileSlot{};
  st.storageError = kStorageOk;
  st.outputName[0] = 0;
  st.drivePrefix = 0;
  InitWindowTable(s);
  ChooseAttributes(s);
  BuildMenuLines(s);
  FillControlTranslation(s);
  s.windowSettings = WindowSettings{};
  s.search = SearchState{};
  s.printer = PrinterSettings{};
}

void ReadStartupScript(Session& s) {
  FileServices& files = *s.dev.files;
  AutoInput& a = s.autoInput;
  // A fresh script state: off, and no field has taken text from it yet.
  a = AutoInput{};
  // The script is only read: a read-only file serves as well.
  FileHandle h = files.OpenForReading("AUTOFICH");
  if (h == kNoHandle) return;
  // Seeking to the end yields the size, so 0 means an empty file.
  if (files.Seek(h, 0, SeekOrigin::kEnd) == 0) {
    SetCursor(s, 2, 0);
    PrintText(s, "Fich file is empty!  ");
    WaitForEnter(s);
  } else if (files.Seek(h, 0, SeekOrigin::kStart) == 0) {
    int64_t n = files.Read(h, a.buffer, sizeof a.buffer);
    if (n > 0) {
      a.length = static_cast<int>(n);
      a.position = 0;
      a.active = YesNo::kYes;
    }
  }
  files.Close(h);
}

void StartUp(Session& s) {
  s.storage.storageError = kStorageOk;
  ClearWorkArea(s);
  StartUpHook(s);
  // The banner's frame is window 0 for a while.
  WindowTable& t = s.windows;
  // Columns 15 to 65 give the width 51, rows 4 to 18 the height 15.
  t.windowRect[0] = ScreenRect{15, 4, 65, 18};
  t.windowWidth[0] = 51;
  t.windowHeight[0] = 15;
  DrawWindowFrame(s, 2, 0);
  if (s.shell.customMode[0] == 'N') {
    SetCursor(s, 7, 38);
    PrintText(s, "Fich");
    SetCursor(s, 16, 33);
    PrintText(s, "Version %s", FICH_VERSION);
    SetCursor(s, 17, 31);
    PrintText(s, "Free-text card files");
  } else {
    BannerHook(s);
  }
  SetCursor(s, 22, 28);
  PrintText(s, "Press any key to continue");
  // The script is read only later, so it cannot answer this key.
  ReadAsciiKeyPress(s);
  InitialiseState(s);
  ClearWorkArea(s);
  ReadStartupScript(s);
  ShowFilesLine(s);
  ResetWindows(s);
  s.shell.mainHighlight = 3;
}

}  // namespace fich
