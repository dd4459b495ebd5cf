/*
 * Lays out the menu lines in the session's menu table, keeps those that list files in step with
 * the slot table, and runs them on the screen. BuildMenuLines must come first; it ends with
 * RefreshFileFields, which fills in what depends on the slots. After a slot is opened, closed or
 * renamed, RefreshFileFields or ShowFilesLine has to run again, because the entry points at the
 * end show a line as it stands. They all go through Show, which hands line and help table to the
 * menu engine and returns its answer.
 */
#include "dialog/menus.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "console/console.h"
#include "console/menu_engine.h"
#include "console/messages.h"
#include "console/screen_primitives.h"
#include "console/text_codec.h"
#include "dialog/shown_text.h"
#include "session.h"

namespace fich {
namespace {

// A help text: ten blanks in front, so it prints like a menu line.
#define FICH_HELP(text) "          " text

// Fills `menu` with `text`, its item start columns and help texts.
void SetMenu(Menu& menu, const char* text, std::initializer_list<int> starts,
             std::initializer_list<const char*> help) {
  std::memset(menu.line.bytes, 0, sizeof menu.line.bytes);
  int i = 0;
  for (int start : starts) menu.line.bytes[i++] = static_cast<char>(start);
  // Byte 9 is the index of the last item, not a count: six starts give 5. Without starts it is -1,
  // so such a line is not ready until RefreshFileFields sets it.
  menu.line.bytes[9] = static_cast<char>(i - 1);
  // The line was zeroed, so the text stays terminated.
  std::memcpy(MenuText(menu.line), text, strnlen(text, kMenuTextSize - 1));
  i = 0;
  // Only the pointer is kept, so a help text must live as long as the menu: a literal or a buffer
  // inside the menu table.
  for (const char* h : help) menu.help[i++] = h;
}

// `base` is the column of the Primary field and must equal the label's length, because the builder
// appends the fields behind the label while RefreshFileFields writes from `base`. `help` is
// indexed by slot.
struct FileChoiceTemplate {
  const char* label;
  int base;
  const char* help[3];
};

// The label of each file-choice line ends at its base column.
const FileChoiceTemplate kFileChoice[kFileChoiceLines] = {
    {"Search:  ",
     9,
     {FICH_HELP("Search Primary file "), FICH_HELP("Search Secondary file "),
      FICH_HELP("Search Tertiary file ")}},
    {"Modify:  ",
     9,
     {FICH_HELP("Modify Primary Fich file "), FICH_HELP("Modify Secondary Fich file "),
      FICH_HELP("Modify Tertiary Fich file ")}},
    {"Print:   ",
     9,
     {FICH_HELP("Print Primary Fich file "), FICH_HELP("Print Secondary Fich file "),
      FICH_HELP("Print Tertiary Fich file ")}},
    {"Copy from:  ",
     12,
     {FICH_HELP("Copy from Primary file  "), FICH_HELP("Copy from Secondary file  "),
      FICH_HELP("Copy from Tertiary file  ")}},
    {"Copy to:    ",
     12,
     {FICH_HELP("Copy to Primary file  "), FICH_HELP("Copy to Secondary file  "),
      FICH_HELP("Copy to Tertiary file  ")}},
    {"Move from:  ",
     12,
     {FICH_HELP("Move from Primary file  "), FICH_HELP("Move from Secondary file  "),
      FICH_HELP("Move from Tertiary file  ")}},
    {"Move to:    ",
     12,
     {FICH_HELP("Move to Primary file  "), FICH_HELP("Move to Secondary file  "),
      FICH_HELP("Move to Tertiary file  ")}},
};

constexpr int kAllColumn = 69;
const char kSearchAllHelp[] = FICH_HELP("Search All opened files ");

// Each field is 20 columns: letter, bracket and 18 blanks. The buffer starts zeroed, so a NUL
// follows the blanks and the next strlen finds the field's end: 9, 29, 49, then 69 for All.
void BuildFileChoiceLine(Menu& menu, const FileChoiceTemplate& t, bool search) {
  char text[kMenuTextSize] = {};
  std::strcpy(text, t.label);
  for (char letter : {'P', 'S', 'T'}) {
    size_t at = std::strlen(text);
    text[at] = letter;
    text[at + 1] = '[';
    std::memset(text + at + 2, ' ', 18);
  }
  if (search) std::strcat(text, "All  ");
  SetMenu(menu, text, {}, {});
}

int Show(Session& s, Menu& menu, int index, bool clearBottom) {
  if (clearBottom) ClearBottomRows(s);
  ClearMenuRows(s);
  int answer = SelectMenu(s, menu.line, index, 1, 0, menu.help);
  ClearMenuRows(s);
  return answer;
}

}  // namespace

// Several help rows are the lines of other menus, held as pointers into the session's table. A
// later change of a file-choice line thus shows in the main bar's help without a rebuild, but the
// pointers hold only while the table stays at its address.
void BuildMenuLines(Session& s) {
  MenuTable& m = s.menus;
  for (int i = 0; i < kFileChoiceLines; ++i) {
    BuildFileChoiceLine(m.fileChoice[i], kFileChoice[i], i == kSearchFileLine);
  }
  SetMenu(
      m.window, "Clear  Set  Direct  Format  ", {0, 7, 12, 20},
      {FICH_HELP("Clear Window  "), FICH_HELP("Set window number and size  "),
       FICH_HELP("Direct file display to a window  "), FICH_HELP("Format for search display ")});
  SetMenu(m.modify, "Add  Edit  Insert  Copy  Move  Delete  ", {0, 5, 11, 19, 25, 31},
          {FICH_HELP("Add record to current Fich file "), FICH_HELP("Edit record "),
           FICH_HELP("Insert (add) record to current Fich file  "),
           FICH_HELP("Copy information from one record to another "),
           FICH_HELP("Move information from one record to another "), FICH_HELP("Delete record ")});
  SetMenu(m.open, "Open:  Primary  Secondary  Tertiary  Output  file ", {7, 16, 27, 37},
          {FICH_HELP("Open Primary file "), FICH_HELP("Open Secondary file "),
           FICH_HELP("Open Tertiary file "), FICH_HELP("Open Output file ")});
  SetMenu(m.information, "Information about:  Primary  Secondary  Tertiary  file  ", {20, 29, 40},
          {m.informationHelp[0], m.informationHelp[1], m.informationHelp[2]});
  // The information menu already points at these buffers; filling them afterwards works because
  // SetMenu kept the addresses, not the text.
  for (char* help : m.informationHelp) {
    std::memset(help, ' ', kMenuHeaderSize);
    help[kMenuHeaderSize] = 0;
  }
  SetMenu(m.files, "Open  Info  Dir  Path  Copy  Move  ", {0, 6, 12, 17, 23, 29},
          {m.open.line.bytes, m.information.line.bytes,
           FICH_HELP("List of files in current directory  "),
           FICH_HELP("Specify drive and path for files  "),
           FICH_HELP("Copy records from one file to another  "),
           FICH_HELP("Move records from one file to another  ")});
  SetMenu(m.print, "Print  Set  ", {0, 7},
          {m.fileChoice[kPrintFileLine].line.bytes, FICH_HELP("Set printer parameters  ")});
  SetMenu(m.exit, "No  Yes ", {0, 4},
          {FICH_HELP("Do not exit; continue Fich "), FICH_HELP("Exit Fich ")});
  SetMenu(
      m.browse, "Search  Edit  Forward  Backward  Goto  Print  Write  Quit ",
      {0, 8, 14, 23, 33, 39, 46, 53},
      {FICH_HELP("Continue search "), FICH_HELP("Edit current record "),
       FICH_HELP("Move forward to next record "), FICH_HELP("Move backward to previous record "),
       FICH_HELP("Goto a record  "), FICH_HELP("Print current record "),
       FICH_HELP("Write current record to output file "), FICH_HELP("Quit search ")});
  SetMenu(m.editor, "End  Define  Insert  Search  Print  Format  Abort  ",
          {0, 5, 13, 21, 29, 36, 44},
          {FICH_HELP("End editing and save changes  "),
           FICH_HELP("Define block for Copy, Move or Erase  "), FICH_HELP("Insert block of text  "),
           FICH_HELP("Search record  "), FICH_HELP("Print record  "),
           FICH_HELP("Set Format: right margin  "),
           FICH_HELP("Abort editing - do not save changes  ")});
  SetMenu(m.block, "Copy  Move  Erase  ", {0, 6, 12},
          {FICH_HELP("Copy highlighted text  "), FICH_HELP("Move highlighted text  "),
           FICH_HELP("Erase highlighted text")});
  // The main bar previews the next-level menus on its help row; its seventh
  // item exists only in a customised build.
  SetMenu(m.mainBar, "Search  Window  Modify  Files  Print  Exit          ",
          {0, 8, 16, 24, 31, 38, 44},
          {m.fileChoice[kSearchFileLine].line.bytes, m.window.line.bytes,
           m.fileChoice[kModifyFileLine].line.bytes, m.files.line.bytes, m.print.line.bytes,
           FICH_HELP("Exit to DOS  "), FICH_HELP("Run customized program  ")});
  // SetMenu derived 6 from the seven starts; 5 leaves out the item at column 44. The mode is read
  // while building, so a change of it needs a rebuild to reach the bar.
  m.mainBar.line.bytes[9] = s.shell.customMode[0] == 'Y' ? 6 : 5;
  // Has to run after the file-choice lines are built: it gives them the item starts, help and last
  // index that SetMenu left empty.
  RefreshFileFields(s);
}

// `which` ends as the last open slot, so it means something only when the count is one: slot 2
// alone gives 'T'.
int OpenFileLetter(Session& s) {
  int open = 0;
  int which = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (s.storage.slots[slot].status == SlotStatus::kOpen) {
      ++open;
      which = slot;
    }
  }
  if (open == 0) return 0;
  if (open > 1) return -1;
  return SlotLetter(which);
}

// The brackets are written whatever `slot` is, but the name is read only inside the table. The
// status plays no part: a slot that is not open shows the name it still holds.
void PrintSlotTag(Session& s, int slot) {
  PutChar(s, static_cast<uint8_t>(SlotLetter(slot)));
  PutChar(s, '[');
  // The name is UTF-8, as the host gives it: its whole characters that fit
  // the tag's cells.
  if (slot >= 0 && slot < kSlotTableSize)
    ShowText(s, s.storage.slots[slot].fileName, kSlotTagNameChars);
  PutChar(s, ']');
}

// A field's column is fixed by its slot, while items are numbered without gaps. With Primary and
// Tertiary open, items 0 and 1 of a line with base 9 start at columns 9 and 49, so an item index
// is not a slot number.
void RefreshFileFields(Session& s) {
  int openCount = 0;
  for (int i = 0; i < kFileChoiceLines; ++i) {
    Menu& menu = s.menus.fileChoice[i];
    const FileChoiceTemplate& t = kFileChoice[i];
    char* text = MenuText(menu.line);
    // Blanks the three fields of 20 columns, so nothing of a longer or closed name remains. On the
    // Search line this stops just before All, at 9 + 60 = 69.
    std::memset(text + t.base, ' ', 60);
    int k = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const FileSlot& f = s.storage.slots[slot];
      if (f.status != SlotStatus::kOpen) continue;
      int field = t.base + 20 * slot;
      text[field] = SlotLetter(slot);
      text[field + 1] = '[';
      // The menu holds code page 437 bytes: the name's first characters
      // as their glyphs' bytes, '?' for one the code page lacks.
      std::string name;
      DecodeUtf8ToCp437(f.fileName, Unmapped::kQuestionMark, &name);
      // After the conversion a character is one byte, so a cut at 15 bytes cannot split one, as it
      // could in UTF-8.
      const size_t n = std::min(name.size(), size_t{kSlotTagNameChars});
      std::memcpy(text + field + 2, name.data(), n);
      text[field + 2 + n] = ']';
      menu.line.bytes[k] = static_cast<char>(field);
      menu.help[k] = t.help[slot];
      ++k;
    }
    openCount = k;
    if (i == kSearchFileLine) {
      // All follows the open files, so k is both its item index and the last index: 2 with two
      // files open, 0 with none.
      menu.line.bytes[k] = kAllColumn;
      menu.help[k] = kSearchAllHelp;
      menu.line.bytes[9] = static_cast<char>(k);
    } else {
      // Not shown while no file is open; item 0 stands in for the count.
      menu.line.bytes[9] = static_cast<char>(k > 0 ? k - 1 : 0);
    }
  }
  if (openCount == 0) {
    for (int i = 0; i < kFileChoiceLines; ++i) {
      // Copies five bytes without a NUL, so the blanks and, on the Search line, All stay attached
      // behind the word.
      std::memcpy(MenuText(s.menus.fileChoice[i].line) + kFileChoice[i].base, "files", 5);
    }
  }
}

void ShowFilesLine(Session& s) {
  SetCursor(s, 0, 0);
  ClearLine(s, 0, 0);
  SetCursor(s, 0, 0);
  if (s.shell.customMode[0] != 'Y') {
    PrintText(s, "Files: ");
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (s.storage.slots[slot].status != SlotStatus::kOpen) continue;
      // Tags start at columns 8, 26 and 44. At its full 18 columns the third ends at 61, just
      // before the output file's tag at 62.
      SetCursor(s, 0, 8 + 18 * slot);
      // Each file has 18 columns: a longer name shows its first 15
      // characters, as the file-choice menus show it.
      PrintSlotTag(s, slot);
    }
    if (s.storage.outputName[0] != 0) {
      SetCursor(s, 0, 62);
      PrintText(s, "O[");
      ShowText(s, s.storage.outputName, kScreenCols);
      PrintText(s, "]");
    }
  }
  RefreshFileFields(s);
}

int MainMenu(Session& s, int index) { return Show(s, s.menus.mainBar, index, true); }
int SearchFileMenu(Session& s) { return Show(s, s.menus.fileChoice[kSearchFileLine], 0, false); }
int WindowMenu(Session& s, int index) { return Show(s, s.menus.window, index, true); }
int ModifyFileMenu(Session& s) { return Show(s, s.menus.fileChoice[kModifyFileLine], 0, true); }
int ModifyMenu(Session& s, int index) { return Show(s, s.menus.modify, index, true); }
int FilesMenu(Session& s) { return Show(s, s.menus.files, 0, true); }
int OpenMenu(Session& s, int index) { return Show(s, s.menus.open, index, false); }
int PrintMenu(Session& s) { return Show(s, s.menus.print, 0, false); }
int PrintFileMenu(Session& s) { return Show(s, s.menus.fileChoice[kPrintFileLine], 0, true); }
int ExitMenu(Session& s) { return Show(s, s.menus.exit, 0, true); }
int CopyFromMenu(Session& s) { return Show(s, s.menus.fileChoice[kCopyFromLine], 0, false); }
int CopyToMenu(Session& s) { return Show(s, s.menus.fileChoice[kCopyToLine], 0, false); }
int MoveFromMenu(Session& s) { return Show(s, s.menus.fileChoice[kMoveFromLine], 0, false); }
int MoveToMenu(Session& s) { return Show(s, s.menus.fileChoice[kMoveToLine], 0, false); }

}  // namespace fich
