// Runs the fich program on a real terminal: a detached tmux pane (80x25
// unless a test says otherwise), driven with send-keys and read back with
// capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/unicode.h"
#include "testing/card_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the program may take to show what a test waits for, and how
// often the pane is looked at meanwhile.
constexpr auto kDeadline = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

struct Result {
  int status = -1;
  std::string output;
};

// Runs tmux with `args` outside any tmux the tests themselves run in;
// returns its exit status and standard output.
Result RunTmux(const std::vector<std::string>& args) {
  Result result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    unsetenv("TMUX");
    std::vector<char*> argv{const_cast<char*>("tmux")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp("tmux", argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Single-quotes `text` for the shell that tmux runs the pane's command in.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A captured row as one UTF-8 glyph per column, blank to column 80 (the
// capture drops trailing blanks).
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < row.size();) {
    size_t length = 1;
    while (i + length < row.size() && (row[i + length] & 0xC0) == 0x80) ++length;
    cells.push_back(row.substr(i, length));
    i += length;
  }
  if (cells.size() < 80) cells.resize(80, " ");
  return cells;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    text += std::to_string(i) + ": " + rows[i] + "\n";
  }
  return text;
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunTmux({"-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/fich-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The folder's unique name also names the test's own tmux server.
    socket_ = "fich-test-" + dir_.substr(dir_.rfind('-') + 1);
  }

  void TearDown() override {
    StopServer();
    if (!dir_.empty()) {
      std::string command = "rm -rf " + Quoted(dir_);
      EXPECT_EQ(system(command.c_str()), 0);
    }
  }

  // Ends the test's tmux server, if one was started, and removes the
  // socket file tmux leaves behind.
  void StopServer() {
    if (socket_.empty()) return;
    RunTmux({"-L", socket_, "kill-server"});
    const char* base = std::getenv("TMUX_TMPDIR");
    std::string path = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/tmux-" +
                       std::to_string(getuid()) + "/" + socket_;
    unlink(path.c_str());
  }

  // Starts fich in a detached pane of `cols` x `rows` with TERM `term`;
  // the pane writes the program's exit status to the file "status" and
  // stays open, so what the program left on the terminal can be seen.
  void Start(const std::string& term, int cols = 80, int rows = 25) {
    // The inner shell leaves its process id, which fich takes over.
    std::string command = "cd " + Quoted(dir_) + " && TERM=" + term +
                          " LC_ALL=C.UTF-8 FICH_PRINTER=printer.txt" +
                          " FICH_SCREEN=screen.txt sh -c 'echo $$ > pid; exec \"$0\"' " +
                          Quoted(FICH_BINARY) + " 2>stderr.txt; echo EXIT=$? > status; sleep 60";
    Result started = RunTmux({"-L", socket_, "-f", "/dev/null", "new-session", "-d", "-x",
                              std::to_string(cols), "-y", std::to_string(rows), command});
    ASSERT_EQ(started.status, 0) << "tmux new-session failed";
  }

  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"-L", socket_, "send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(RunTmux(args).status, 0);
  }

  std::vector<std::string> Capture() {
    std::vector<std::string> rows;
    std::stringstream text(RunTmux({"-L", socket_, "capture-pane", "-p"}).output);
    for (std::string row; std::getline(text, row);) rows.push_back(row);
    return rows;
  }

  // Polls the pane until `shown` holds for its rows; false at the deadline,
  // with the last rows left in *last.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& shown,
               std::vector<std::string>* last) {
    Clock::time_point deadline = Clock::now() + kDeadline;
    for (;;) {
      *last = Capture();
      if (shown(*last)) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  // Waits until row `row` shows the ASCII `text` from column `col`.
  void ExpectText(int row, int col, const std::string& text) {
    std::vector<std::string> rows;
    bool shown = WaitFor(
        [&](const std::vector<std::string>& r) {
          if (static_cast<int>(r.size()) <= row) return false;
          std::vector<std::string> cells = Cells(r[row]);
          for (size_t i = 0; i < text.size(); ++i) {
            if (col + i >= cells.size() || cells[col + i] != std::string(1, text[i])) return false;
          }
          return true;
        },
        &rows);
    EXPECT_TRUE(shown) << "row " << row << " column " << col << " never showed \"" << text
                       << "\"; the pane:\n"
                       << Joined(rows);
  }

  // Waits until row `row` holds the UTF-8 `text` somewhere; returns the
  // row as it then stood.
  std::string ExpectRowHolds(int row, const std::string& text) {
    std::vector<std::string> rows;
    bool shown = WaitFor(
        [&](const std::vector<std::string>& r) {
          return static_cast<int>(r.size()) > row && r[row].find(text) != std::string::npos;
        },
        &rows);
    EXPECT_TRUE(shown) << "row " << row << " never held \"" << text << "\"; the pane:\n"
                       << Joined(rows);
    return static_cast<int>(rows.size()) > row ? rows[row] : std::string();
  }

  // Resizes the pane's window to `cols` x `rows`.
  void Resize(int cols, int rows) {
    ASSERT_EQ(RunTmux({"-L", socket_, "resize-window", "-x", std::to_string(cols), "-y",
                       std::to_string(rows)})
                  .status,
              0);
  }

  // Puts the card file CARDS.fic with two records in the folder.
  void WriteCards() {
    std::ofstream out(dir_ + "/CARDS.fic", std::ios::binary);
    out << fich::testing::CardFileBytes("CARDS.fic", 128, {"Smith in London", "Jones in Paris"});
  }

  // From the main bar: opens CARDS.fic (building its index), makes
  // CARDS.out the output file and searches for "smith", up to the browse
  // menu of the first hit.
  void OpenAndSearch() {
    Keys({"F", "O", "CARDS", "Enter"});
    ExpectText(2, 0, "Unable to open index file!");
    Keys({"Enter"});
    ExpectText(2, 0, "Index file? (Y/N)");
    Keys({"Y"});
    ExpectText(0, 8, "P[CARDS.fic]");
    Keys({"F", "O", "O", "Enter"});
    ExpectText(2, 0, "(A)dd to present file contents");
    Keys({"d", "n"});
    ExpectText(0, 62, "O[CARDS.out]");
    Keys({"S", "smith", "Enter"});
    ExpectText(20, 1, "Smith in London");
    ExpectText(22, 0, "Search  Edit  Forward  Backward  Goto  Print  Write  Quit");
  }

  // Waits for the pane's exit status; -1 when it never came.
  int ExitStatus() {
    Clock::time_point deadline = Clock::now() + kDeadline;
    for (;;) {
      std::string status = ReadFile(dir_ + "/status");
      if (status.rfind("EXIT=", 0) == 0 && status.back() == '\n') {
        return std::atoi(status.c_str() + 5);
      }
      if (Clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(kPollInterval);
    }
  }

  std::string dir_;
  std::string socket_;
};

class TmuxTerminalTest : public TmuxTest, public ::testing::WithParamInterface<const char*> {};

// Banner, main bar, a walk along the bar with the arrow keys, Exit: under
// each terminal type the keys arrive as the program expects them.
TEST_P(TmuxTerminalTest, WalksTheMainBarAndExits) {
  Start(GetParam());
  ExpectText(7, 38, "Fich");
  ExpectText(22, 28, "Press any key to continue");
  Keys({"x"});
  ExpectText(0, 0, "Files: ");
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  ExpectText(2, 0, "Open  Info  Dir  Path  Copy  Move");
  Keys({"Left", "Left"});
  ExpectText(2, 0, "Clear  Set  Direct  Format");
  Keys({"Right", "Right", "Right"});
  ExpectText(2, 0, "Print  Set");
  Keys({"Right"});
  ExpectText(2, 0, "Exit to DOS");
  Keys({"E"});
  ExpectText(1, 0, "No  Yes");
  Keys({"Y"});
  EXPECT_EQ(ExitStatus(), 0) << ReadFile(dir_ + "/stderr.txt");
  // The cleared screen is what stays, also on a terminal without an
  // alternate screen to go back from.
  std::vector<std::string> rows;
  EXPECT_TRUE(WaitFor(
      [](const std::vector<std::string>& r) {
        for (size_t i = 0; i < r.size() && i < 24; ++i) {
          if (r[i].find_first_not_of(' ') != std::string::npos) return false;
        }
        return true;
      },
      &rows))
      << Joined(rows);
}

// Esc and a letter typed at once (or within tmux's escape time) are two
// keys: Esc leaves the menu and the letter chooses on the main bar.
TEST_P(TmuxTerminalTest, EscThenALetterAtOnceAreTwoKeys) {
  Start(GetParam());
  ExpectText(22, 28, "Press any key to continue");
  Keys({"x"});
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  Keys({"F"});
  ExpectText(1, 0, "Open  Info  Dir  Path  Copy  Move");
  // One send-keys call: the pane gets the two bytes together.
  Keys({"Escape", "P"});
  ExpectText(1, 0, "Print  Set ");
  Keys({"Escape", "F"});
  ExpectText(1, 0, "Open  Info  Dir  Path  Copy  Move");
  Keys({"Escape"});
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  Keys({"E"});
  ExpectText(1, 0, "No  Yes");
  Keys({"Y"});
  EXPECT_EQ(ExitStatus(), 0) << ReadFile(dir_ + "/stderr.txt");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TmuxTerminalTest,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color",
                                           "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// SIGTERM and SIGHUP end the program as Exit ends it, with the terminal
// given back in its own modes and the screen written out.
TEST_F(TmuxTest, TerminationSignalsRestoreTheTerminal) {
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    unlink((dir_ + "/status").c_str());
    unlink((dir_ + "/pid").c_str());
    // A server of its own for each run: a new one on the socket of a server
    // still shutting down may fail to start.
    StopServer();
    socket_ = "fich-test-" + dir_.substr(dir_.rfind('-') + 1) + "-" + std::to_string(signo);
    Start("xterm-256color");
    ExpectText(22, 28, "Press any key to continue");
    Keys({"x"});
    ExpectText(2, 0, "Open  Info  Dir  Path  Copy  Move");
    pid_t pid = std::atoi(ReadFile(dir_ + "/pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, signo), 0);
    EXPECT_EQ(ExitStatus(), 128 + signo);
    std::string tty = RunTmux({"-L", socket_, "display-message", "-p", "#{pane_tty}"}).output;
    tty.erase(tty.find_last_not_of('\n') + 1);
    std::string stty = "stty -a -F " + Quoted(tty) + " > " + Quoted(dir_ + "/modes");
    ASSERT_EQ(system(stty.c_str()), 0);
    std::string modes = ReadFile(dir_ + "/modes");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    std::string screen = ReadFile(dir_ + "/screen.txt");
    EXPECT_NE(screen.find("Search  Window  Modify  Files  Print  Exit"), std::string::npos)
        << screen;
  }
}

// Closing the terminal while a record is edited hangs the program up: the
// text typed is saved beside the card file and standard error says where.
TEST_F(TmuxTest, ClosingTheTerminalWhileEditingSavesTheText) {
  WriteCards();
  Start("xterm-256color");
  ExpectText(22, 28, "Press any key to continue");
  Keys({"x"});
  Keys({"F", "O", "CARDS", "Enter"});
  ExpectText(2, 0, "Unable to open index file!");
  Keys({"Enter"});
  ExpectText(2, 0, "Index file? (Y/N)");
  Keys({"Y"});
  ExpectText(0, 8, "P[CARDS.fic]");
  Keys({"M", "A"});
  ExpectText(2, 0, "Adding Record # 3 in P[CARDS.fic]");
  Keys({"typed before the window closed"});
  ExpectText(4, 1, "typed before the window closed");
  const std::string cards = ReadFile(dir_ + "/CARDS.fic");
  StopServer();
  const std::string message =
      "fich: the text being edited (record 3 of CARDS.fic) was not stored; it is saved in "
      "CARDS-rescue-1.txt\n";
  Clock::time_point deadline = Clock::now() + kDeadline;
  while (ReadFile(dir_ + "/stderr.txt") != message && Clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
  }
  EXPECT_EQ(ReadFile(dir_ + "/stderr.txt"), message);
  EXPECT_EQ(ReadFile(dir_ + "/CARDS-rescue-1.txt"), "typed before the window closed\n");
  EXPECT_EQ(ReadFile(dir_ + "/CARDS.fic"), cards);
}

// A pane too small for the screen shows a note that names its size; grown
// to size, it shows the screen as it stands.
TEST_F(TmuxTest, WaitsForTheTerminalToBeLargeEnough) {
  Start("xterm-256color", 60, 20);
  ExpectText(0, 0, "The terminal is 60x20: Fich needs at least 80x24 and waits");
  ExpectText(1, 0, "for it to grow.");
  Resize(80, 25);
  ExpectText(7, 38, "Fich");
  ExpectText(22, 28, "Press any key to continue");
  Keys({"x"});
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  Keys({"E", "Y"});
  EXPECT_EQ(ExitStatus(), 0);
}

// A pane of 80x24 shows rows 0 to 23 of the screen; one row less gets the
// note, and back at 80x24 the screen is there again.
TEST_F(TmuxTest, ShowsTheScreenOnEightyByTwentyFour) {
  WriteCards();
  Start("xterm-256color", 80, 24);
  ExpectText(7, 38, "Fich");
  ExpectText(22, 28, "Press any key to continue");
  Keys({"x"});
  ExpectText(0, 0, "Files: ");
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  OpenAndSearch();
  // The browse menu's help is on row 23, the last row of the pane.
  ExpectText(23, 0, "Continue search");
  Keys({"Right"});
  ExpectText(23, 0, "Edit current record");
  Resize(80, 23);
  ExpectText(0, 0, "The terminal is 80x23: Fich needs at least 80x24 and waits for it to grow.");
  Resize(80, 24);
  ExpectText(20, 1, "Smith in London");
  ExpectText(23, 0, "Edit current record");
  Keys({"Escape", "Escape"});
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  Keys({"E", "Y"});
  EXPECT_EQ(ExitStatus(), 0) << ReadFile(dir_ + "/stderr.txt");
}

// Write from the browse menu leaves "writing " in view for a moment.
TEST_F(TmuxTest, WriteShowsItsSign) {
  WriteCards();
  Start("xterm-256color");
  ExpectText(22, 28, "Press any key to continue");
  Keys({"x"});
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  OpenAndSearch();
  Keys({"W"});
  ExpectText(22, 62, "writing ");
  ExpectText(22, 62, "        ");
  EXPECT_EQ(ReadFile(dir_ + "/CARDS.out"), "Smith in London\r\n");
  Keys({"Escape", "Escape"});
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  Keys({"E", "Y"});
  EXPECT_EQ(ExitStatus(), 0) << ReadFile(dir_ + "/stderr.txt");
}

// A terminal type that cannot place the cursor is refused with one line.
TEST_F(TmuxTest, RefusesATerminalWithoutCursorAddressing) {
  Start("dumb");
  EXPECT_EQ(ExitStatus(), 1);
  std::string errors = ReadFile(dir_ + "/stderr.txt");
  EXPECT_NE(errors.find("cannot position the cursor"), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

// Under a UTF-8 locale a new card file holds UTF-8: records typed in six
// scripts are shown whole in the editor and the browse window (wide
// characters in two columns, the frame where it belongs), found by keys in
// any case and without diacritics, printed and written to the output
// file; export and import keep them byte for byte.
TEST_F(TmuxTest, TextInAnyScriptIsTypedShownFoundAndKept) {
  Start("xterm-256color");
  ExpectText(22, 28, "Press any key to continue");
  Keys({"x"});
  Keys({"F", "O", "WORLD", "Enter"});
  ExpectText(2, 0, "Unable to open file.  Do you want to build the file? (y/n)");
  Keys({"y"});
  ExpectText(2, 0, "Maximum Characters Per Record:");
  Keys({"400", "Enter"});
  ExpectText(2, 0, "Right margin:");
  Keys({"Enter"});
  ExpectText(0, 8, "P[WORLD.fic]");
  Keys({"F", "O", "O", "Enter"});
  ExpectText(2, 0, "(A)dd to present file contents");
  Keys({"d", "n"});
  ExpectText(0, 62, "O[WORLD.out]");
  struct Card {
    const char* text;
    const char* key;  // typed in another case, without its diacritics
  };
  const Card cards[] = {
      {"Müller in München, Große Straße 5", "MULLER&strasse"},
      {"Café à Paris, chez l'élève", "cafe&ELEVE"},
      {"Łódź i Gdańsk, żółw", "ŁODZ&gdansk"},
      {"Ελλάδα: Αθήνα και Θεσσαλονίκη", "ελλαδα&ΑΘΗΝΑ"},
      {"Россия: Москва и Санкт-Петербург", "москва&РОССИЯ"},
      {"日本の首都は東京です", "東京"},
  };
  Keys({"M", "A"});
  for (size_t i = 0; i < std::size(cards); ++i) {
    SCOPED_TRACE(cards[i].text);
    ExpectText(2, 0, "Adding Record # " + std::to_string(i + 1) + " in P[WORLD.fic]");
    Keys({"-l", cards[i].text});
    const std::string row = ExpectRowHolds(4, cards[i].text);
    // The editor's frame stands in the last column, a wide character
    // taking two.
    EXPECT_EQ(fich::DisplayWidth(row), 80) << row;
    Keys({"Escape", "E"});
  }
  ExpectText(2, 0, "Adding Record # 7 in P[WORLD.fic]");
  Keys({"Escape", "A"});
  Keys({"Escape"});
  ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  for (const Card& card : cards) {
    SCOPED_TRACE(card.key);
    Keys({"S"});
    Keys({"-l", card.key});
    Keys({"Enter"});
    // The hit's number, its line, and the empty line its end opened.
    const std::string row = ExpectRowHolds(19, card.text);
    EXPECT_EQ(fich::DisplayWidth(row), 80) << row;
    ExpectText(22, 0, "Search  Edit  Forward  Backward  Goto  Print  Write  Quit");
    Keys({"P"});
    ExpectText(22, 0, "Search  Edit  Forward  Backward  Goto  Print  Write  Quit");
    Keys({"W"});
    ExpectText(22, 62, "writing ");
    Keys({"Escape", "Escape"});
    ExpectText(1, 0, "Search  Window  Modify  Files  Print  Exit");
  }
  Keys({"E", "Y"});
  EXPECT_EQ(ExitStatus(), 0) << ReadFile(dir_ + "/stderr.txt");
  const std::string printed = ReadFile(dir_ + "/printer.txt");
  const std::string written = ReadFile(dir_ + "/WORLD.out");
  for (const Card& card : cards) {
    EXPECT_NE(printed.find(card.text), std::string::npos) << card.text << " in\n" << printed;
    EXPECT_NE(written.find(card.text), std::string::npos) << card.text << " in\n" << written;
  }
  // Exported and imported into a new file of the same kind, every record
  // comes back as its bytes.
  const std::string fich = Quoted(FICH_BINARY);
  const std::string run = "cd " + Quoted(dir_) + " && LC_ALL=C.UTF-8 " + fich +
                          " export --json WORLD.fic > world.json && LC_ALL=C.UTF-8 " + fich +
                          " create --record-length 400 AGAIN.fic && " + fich +
                          " import --json world.json AGAIN.fic 2>/dev/null";
  ASSERT_EQ(system(run.c_str()), 0);
  const std::string world = ReadFile(dir_ + "/WORLD.fic");
  const std::string again = ReadFile(dir_ + "/AGAIN.fic");
  ASSERT_EQ(world.size(), again.size());
  EXPECT_EQ(world.substr(256), again.substr(256));
  EXPECT_EQ(world[24], 'U');
  EXPECT_EQ(again[24], 'U');
}

}  // namespace
