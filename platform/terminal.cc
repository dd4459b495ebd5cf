#include "platform/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <thread>

#include "console/code_page.h"
#include "console/keys.h"
#include "console/screen_model.h"
#include "platform/headless.h"
#include "platform/termination.h"

// Curses last: its headers define many short macros.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace fich {
namespace {

using Clock = std::chrono::steady_clock;

// The escape delay when ESCDELAY does not set one: long enough for the
// bytes of a sequence, short enough that a lone Esc feels immediate.
constexpr int kEscapeDelayMs = 50;
// How long one wait for input lasts before the termination flag is seen.
constexpr int kInputWaitMs = 100;
// Input failures in a row, each without waiting, that mean the terminal
// has gone.
constexpr int kImmediateErrorLimit = 10;
// First key code handed to define_key; far above the codes curses gives
// the extended capabilities of a description.
constexpr int kFirstPrivateKey = KEY_MAX + 1000;

// How long Hold waits between looks at the termination flag.
constexpr auto kHoldStep = std::chrono::milliseconds(10);

// The curses colour of each PC colour (black, blue, green, cyan, red,
// magenta, brown, light grey).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Escape sequences of the common terminals, bound when the terminal
// description lacks them.
constexpr struct {
  const char* sequence;
  uint8_t scan;
} kSequences[] = {
    {"\033[5;5~", kScanCtrlPgUp}, {"\033[6;5~", kScanCtrlPgDn}, {"\033[5;3~", kScanCtrlPgUp},
    {"\033[6;3~", kScanCtrlPgDn}, {"\033[5;7~", kScanCtrlPgUp}, {"\033[6;7~", kScanCtrlPgDn},
    {"\033[5^", kScanCtrlPgUp},   {"\033[6^", kScanCtrlPgDn},   {"\033[A", kScanUp},
    {"\033[B", kScanDown},        {"\033[C", kScanRight},       {"\033[D", kScanLeft},
    {"\033OA", kScanUp},          {"\033OB", kScanDown},        {"\033OC", kScanRight},
    {"\033OD", kScanLeft},        {"\033[H", kScanHome},        {"\033[F", kScanEnd},
    {"\033OH", kScanHome},        {"\033OF", kScanEnd},         {"\033[1~", kScanHome},
    {"\033[4~", kScanEnd},        {"\033[7~", kScanHome},       {"\033[8~", kScanEnd},
    {"\033[5~", kScanPgUp},       {"\033[6~", kScanPgDn},       {"\033[2~", kScanIns},
    {"\033[3~", kScanDel},        {"\033OR", kScanF3},          {"\033OS", kScanF4},
    {"\033[13~", kScanF3},        {"\033[14~", kScanF4},        {"\033[[C", kScanF3},
    {"\033[[D", kScanF4},         {"\033[Z", kScanShiftTab},
};

// Extended capabilities for Ctrl-PgUp and Ctrl-PgDn (5), Alt (3) and
// Ctrl-Alt (7).
constexpr struct {
  const char* name;
  uint8_t scan;
} kCapabilities[] = {
    {"kPRV5", kScanCtrlPgUp}, {"kNXT5", kScanCtrlPgDn}, {"kPRV3", kScanCtrlPgUp},
    {"kNXT3", kScanCtrlPgDn}, {"kPRV7", kScanCtrlPgUp}, {"kNXT7", kScanCtrlPgDn},
};

bool IsString(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<char*>(-1);
}

// What a locale without UTF-8 can show for a code page 437 byte: ASCII,
// the line-drawing set for frames, or '?'.
chtype PlainGlyph(uint8_t byte) {
  if (byte >= 32 && byte < 127) return byte;
  switch (byte) {
    case 0:
      return ' ';
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xDA:
    case 0xC9:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
      return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
      return ACS_LRCORNER;
    case 0xB4:
    case 0xB9:
      return ACS_RTEE;
    case 0xC3:
    case 0xCC:
      return ACS_LTEE;
    case 0xC2:
    case 0xCB:
      return ACS_TTEE;
    case 0xC1:
    case 0xCA:
      return ACS_BTEE;
    case 0xC5:
    case 0xCE:
      return ACS_PLUS;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xFE:
      return ACS_BLOCK;
    case 0xF8:
      return ACS_DEGREE;
    case 0xAE:
      return '<';
    case 0xAF:
      return '>';
    case 0xFF:
      return ' ';
    default:
      return '?';
  }
}

// True for a cell that shows nothing: a blank glyph without background.
bool IsBlank(const Cell& cell) {
  return (cell.ch == 0 || cell.ch == ' ' || cell.ch == 0xFF) && (cell.attr & 0x70) == 0;
}

}  // namespace

bool ShowsBottomRow(const ScreenModel& screen) {
  const int bottom = kScreenRows - 1;
  if (screen.cursorRow() == bottom) return true;
  for (int col = 0; col < kScreenCols; ++col) {
    if (!IsBlank(screen.cell(bottom, col))) return true;
  }
  return false;
}

Terminal::~Terminal() {
  Shutdown();
  if (screen_ != nullptr) delscreen(static_cast<SCREEN*>(screen_));
  if (output_ != nullptr) std::fclose(output_);
}

bool Terminal::Start(std::string* error) {
  std::setlocale(LC_ALL, "");
  const char* type = std::getenv("TERM");
  if (type == nullptr || type[0] == 0) {
    *error = "TERM is not set, so the terminal cannot be used";
    return false;
  }
  FILE* out = stdout;
  if (!isatty(STDOUT_FILENO)) {
    // The screen goes to the terminal even when standard output does not.
    output_ = std::fopen("/dev/tty", "w");
    if (output_ == nullptr) {
      *error = "standard output is not a terminal";
      return false;
    }
    out = output_;
  }
  int found = 0;
  if (setupterm(type, fileno(out), &found) != OK) {
    *error = std::string("the terminal type \"") + type + "\" is unknown";
    return false;
  }
  bool addressable = IsString(tigetstr("cup"));
  del_curterm(cur_term);
  if (!addressable) {
    *error = std::string("the terminal type \"") + type + "\" cannot position the cursor";
    return false;
  }

  bool ownDelay = std::getenv("ESCDELAY") == nullptr;
  if (ownDelay) set_escdelay(kEscapeDelayMs);
  // Curses catches some signals when they are at their defaults; the
  // termination handlers stay ours.
  const int kept[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction saved[4];
  for (int i = 0; i < 4; ++i) sigaction(kept[i], nullptr, &saved[i]);
  SCREEN* screen = newterm(type, out, stdin);
  for (int i = 0; i < 4; ++i) sigaction(kept[i], &saved[i], nullptr);
  if (screen == nullptr) {
    *error = std::string("cannot start the terminal \"") + type + "\"";
    return false;
  }
  screen_ = screen;
  started_ = true;
  if (ownDelay) set_escdelay(kEscapeDelayMs);

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  monochrome_ = !has_colors() || NoColorRequested();
  if (!monochrome_) {
    start_color();
    brightColours_ = COLORS >= 16;
  }
  BindKeys();
  Resized();
  lastRefresh_ = Clock::now();
  return true;
}

void Terminal::BindKeys() {
  int next = kFirstPrivateKey;
  auto bind = [&](const char* sequence, uint8_t scan) {
    int code = key_defined(sequence);
    if (code == 0) {
      // Not known to the description: give it a code of its own.
      while (has_key(next)) ++next;
      code = next++;
      if (define_key(sequence, code) != OK) return;
    }
    // A negative code: the sequence clashes with a longer or shorter one;
    // the decoder parses it from the raw bytes instead.
    if (code > 0) decoder_.BindKeyCode(code, scan);
  };
  for (const auto& capability : kCapabilities) {
    const char* sequence = tigetstr(capability.name);
    if (IsString(sequence)) bind(sequence, capability.scan);
  }
  for (const auto& entry : kSequences) bind(entry.sequence, entry.scan);
}

void Terminal::Shutdown() {
  if (!started_) return;
  started_ = false;
  endwin();
}

void Terminal::Resized() {
  int rows = 0;
  int cols = 0;
  getmaxyx(stdscr, rows, cols);
  rows_ = rows;
  cols_ = cols;
  tooSmall_ = rows < kFewestRows || cols < kScreenCols;
  redraw_ = true;
}

void Terminal::Style(uint8_t attr, unsigned int* attrs, short* pair) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  *attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
  *pair = 0;
  if (monochrome_) {
    if (bg != 0) *attrs |= A_REVERSE;
    if (fg & 0x08) *attrs |= A_BOLD;
    return;
  }
  short fgColour = kCursesColour[fg & 0x07];
  if (fg & 0x08) {
    if (brightColours_) {
      fgColour = static_cast<short>(fgColour + 8);
    } else {
      *attrs |= A_BOLD;
    }
  }
  short bgColour = kCursesColour[bg];
  int key = bgColour * 16 + fgColour;
  if (pairOf_[key] == 0 && nextPair_ < COLOR_PAIRS &&
      init_pair(nextPair_, fgColour, bgColour) == OK) {
    pairOf_[key] = nextPair_++;
  }
  // With the pairs used up the cell takes the terminal's own colours.
  *pair = pairOf_[key];
}

void Terminal::DrawTooSmall() {
  werase(stdscr);
  curs_set(0);
  char note[128];
  std::snprintf(note, sizeof note,
                "The terminal is %dx%d: Fich needs at least %dx%d and waits for it to grow.", cols_,
                rows_, kScreenCols, kFewestRows);
  // Word by word into the rows there are; a word wider than the terminal
  // is cut.
  const char* next = note;
  for (int row = 0; row < rows_ && cols_ > 0 && *next != 0; ++row) {
    int length = static_cast<int>(std::strlen(next));
    if (length > cols_) {
      length = cols_;
      while (length > 0 && next[length] != ' ') --length;
      if (length == 0) length = cols_;
    }
    mvwaddnstr(stdscr, row, 0, next, length);
    next += length;
    while (*next == ' ') ++next;
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::Draw(const ScreenModel& screen) {
  if (redraw_) werase(stdscr);
  // A terminal one row short shows row 24 on its last row instead of row
  // 23 while row 24 holds something to see.
  const int shown = std::min(rows_, kScreenRows);
  const bool bottomInstead = shown < kScreenRows && ShowsBottomRow(screen);
  auto modelRow = [&](int row) {
    return bottomInstead && row == shown - 1 ? kScreenRows - 1 : row;
  };
  for (int row = 0; row < shown; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell& cell = screen.cell(modelRow(row), col);
      unsigned int attrs = 0;
      short pair = 0;
      Style(cell.attr, &attrs, &pair);
      // A wide character's right half is drawn with its left half.
      if (utf8_ && cell.form == CellForm::kWideRight) continue;
      if (utf8_ && (cell.form == CellForm::kCharacter || cell.form == CellForm::kWideLeft)) {
        wchar_t text[kCellScalars + 2] = {};
        int n = 0;
        // A mark with no base before it is drawn over a blank.
        if (wcwidth(static_cast<wchar_t>(cell.text[0])) == 0) text[n++] = L' ';
        for (int i = 0; i < kCellScalars && cell.text[i] != 0; ++i) {
          text[n++] = static_cast<wchar_t>(cell.text[i]);
        }
        cchar_t wide;
        setcchar(&wide, text, attrs, pair, nullptr);
        mvwadd_wch(stdscr, row, col, &wide);
        continue;
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437CodePoint(cell.ch)), 0};
      // The bottom-right cell cannot be written without the cursor moving
      // past it, so its ERR is expected and harmless.
      if (utf8_ && wcwidth(glyph[0]) == 1) {
        cchar_t wide;
        setcchar(&wide, glyph, attrs, pair, nullptr);
        mvwadd_wch(stdscr, row, col, &wide);
      } else {
        mvwaddch(stdscr, row, col, PlainGlyph(cell.ch) | attrs | COLOR_PAIR(pair));
      }
    }
  }
  // The terminal row that shows the cursor's row, if any.
  int cursorRow = -1;
  for (int row = 0; row < shown; ++row) {
    if (modelRow(row) == screen.cursorRow()) cursorRow = row;
  }
  if (cursorRow < 0) {
    curs_set(0);
  } else {
    curs_set(1);
    wmove(stdscr, cursorRow, screen.cursorCol());
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void Terminal::Refresh(const ScreenModel& screen) {
  if (!started_ || lost_) return;
  lastRefresh_ = Clock::now();
  if (tooSmall_) {
    if (redraw_) DrawTooSmall();
    redraw_ = false;
  } else if (redraw_ || screen.version() != drawnVersion_) {
    Draw(screen);
    drawnVersion_ = screen.version();
    redraw_ = false;
  }
  if (screen.bellCount() > bells_) beep();
  bells_ = screen.bellCount();
}

void Terminal::Hold(const ScreenModel& screen, int milliseconds) {
  Refresh(screen);
  if (!started_ || lost_ || tooSmall_) return;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (Clock::time_point now = Clock::now(); now < until && PendingTerminationSignal() == 0;
       now = Clock::now()) {
    std::this_thread::sleep_for(std::min<Clock::duration>(kHoldStep, until - now));
  }
}

void Terminal::Tick(const ScreenModel& screen) {
  if (Clock::now() - lastRefresh_ >= std::chrono::milliseconds(100)) {
    Refresh(screen);
  }
}

bool Terminal::InputGone() const {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&input, 1, 0);
  if (ready < 0) return errno != EINTR;
  return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

KeyRead Terminal::PollTermination() {
  int signo = PendingTerminationSignal();
  if (signo != 0) return KeyRead{KeyEvent::kSignal, 0, signo};
  if (lost_) return KeyRead{KeyEvent::kTerminalLost, 0, 0};
  return KeyRead{};
}

KeyRead Terminal::ReadKey(const ScreenModel& screen) {
  Refresh(screen);
  for (;;) {
    // The scan code owed after a 0 is delivered even while the terminal
    // is too small, so the program never takes a later key for it.
    if (decoder_.HasKey() && (!tooSmall_ || owesScan_)) {
      KeyRead key = decoder_.NextKey();
      owesScan_ = key.event == KeyEvent::kByte && key.byte == 0 && !owesScan_;
      return key;
    }
    if (tooSmall_) decoder_.Clear();
    KeyRead stop = PollTermination();
    if (stop.event != KeyEvent::kByte) return stop;

    int waitMs = decoder_.AwaitsEscapeFollower() ? 0
                 : decoder_.InSequence()         ? kEscapeDelayMs
                                                 : kInputWaitMs;
    wtimeout(stdscr, waitMs);
    Clock::time_point begun = Clock::now();
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    if (got == ERR) {
      if (InputGone()) {
        lost_ = true;
        continue;
      }
      bool waited = Clock::now() - begun >= std::chrono::milliseconds(waitMs / 2);
      if (!waited && PendingTerminationSignal() == 0) {
        // A read that fails at once, again and again: the terminal is gone.
        if (++immediateErrors_ >= kImmediateErrorLimit) lost_ = true;
        continue;
      }
      immediateErrors_ = 0;
      decoder_.FeedIdle();
      continue;
    }
    immediateErrors_ = 0;
    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        Resized();
        Refresh(screen);
        continue;
      }
      decoder_.FeedKeyCode(static_cast<int>(ch));
    } else {
      decoder_.FeedChar(static_cast<uint32_t>(ch));
    }
  }
}

}  // namespace fich
