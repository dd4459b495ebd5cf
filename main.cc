// Fich: a full-screen card-file database for the text terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/command_line.h"
#include "platform/headless.h"
#include "platform/host_threads.h"
#include "platform/posix_file_services.h"
#include "platform/printer_ports.h"
#include "platform/process_host.h"
#include "platform/terminal.h"
#include "platform/termination.h"
#include "session.h"
#include "shell/main_loop.h"
#include "shell/program_end.h"
#include "shell/start_up.h"
#include "storage/card_create.h"

namespace {

// --help prints this text and then fich::kSubcommandHelp straight after it, so the blank line at
// the end is what keeps the two apart.
const char kHelp[] =
    "Usage: fich [-h | --help | --version]\n"
    "       fich find|show|export|import|index|create ...\n"
    "\n"
    "Fich keeps free-text index cards in card files, finds them by key\n"
    "through a trigram index, shows the hits in one or two windows, edits,\n"
    "copies, moves, prints and deletes them, and collects found records in an\n"
    "output file. It runs full-screen on a terminal of at least 80 columns and\n"
    "24 rows; with standard input not a terminal it reads its keys from there\n"
    "and draws nothing. It works on the files of the current folder.\n"
    "\n"
    "Keys: letters choose menu items; Right, Left, Space and Backspace move\n"
    "the highlight; Enter chooses it; Esc goes back one step. Alt-PgUp and\n"
    "Alt-PgDn stand in for Ctrl-PgUp and Ctrl-PgDn.\n"
    "\n"
    "Settings (environment):\n"
    "  FICH_DRIVE_A .. FICH_DRIVE_J  the folders that drives a: to j: stand for\n"
    "  FICH_PRINTER, FICH_PRINTER2, FICH_PRINTER3\n"
    "                    printer ports 1-3: a file to append to, or |command\n"
    "                    to pipe to (port 1 defaults to |lp -s when lp exists)\n"
    "  FICH_SCREEN       a file that receives the last screen when Fich ends\n"
    "  NO_COLOR          show the screen without colours\n"
    "  ESCDELAY          milliseconds to wait after Esc for a key sequence\n"
    "  FICH_ENCODING     utf-8 or cp437: the encoding of new card files (else\n"
    "                    UTF-8 under a UTF-8 locale, code page 437 otherwise)\n"
    "\n"
    "The file AUTOFICH in the current folder, when present, supplies the first\n"
    "menu answers and field texts; a Ctrl-Z in it hands over to the keyboard.\n"
    "\n";

// File services for `folder`, reached as its drive a:.
std::unique_ptr<fich::FileServices> FolderFiles(const std::string& folder) {
  // Answers for FICH_DRIVE_A alone. Any other variable reads as unset, so a FICH_DRIVE_B in the
  // real environment has no effect on these file services.
  return std::make_unique<fich::PosixFileServices>([&folder](const char* variable) -> const char* {
    return std::strcmp(variable, "FICH_DRIVE_A") == 0 ? folder.c_str() : nullptr;
  });
}

}  // namespace

// Settles what kind of run this is before any device is opened: a subcommand, a help or version
// request, or the full-screen program. Bad arguments and a bad encoding setting end with status 2,
// a terminal that cannot start with status 1.
int main(int argc, char** argv) {
  // Tested ahead of the option loop, so in "fich find --help" the option goes to RunSubcommand and
  // does not bring up the general help.
  if (argc > 1 && fich::IsSubcommand(argv[1])) {
    fich::PosixFileServices files;
    fich::HostThreads threads;
    fich::CommandHostParts host;
    host.files = &files;
    host.threads = &threads;
    host.folders = FolderFiles;
    host.errorIsTerminal = isatty(STDERR_FILENO) != 0;
    host.pendingSignal = fich::PendingTerminationSignal;
    host.initialiseState = fich::InitialiseState;
    host.endProgram = fich::EndProgram;
    host.environment = [](const char* variable) -> const char* { return std::getenv(variable); };
    // Must stay ahead of the SIGPIPE call: the default action set there then holds, whatever the
    // handlers installed here cover.
    fich::InstallTerminationHandlers();
    // Output into a pipe that was closed ends the command, as it ends cat.
    signal(SIGPIPE, SIG_DFL);
    return fich::RunSubcommand(argc, argv, host);
  }
  // Looks through all arguments before any is refused, so "fich foo --help" still prints the help.
  // With both options given, the earlier one wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      std::fputs(fich::kSubcommandHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("fich %s\n", FICH_VERSION);
      return 0;
    }
  }
  // No argument is valid from here on. The message names the first one, even when a later one is
  // wrong too.
  if (argc > 1) {
    std::fprintf(stderr, "fich: unknown command or option '%s' (see fich --help)\n", argv[1]);
    return 2;
  }
  // The encoding of the card files Open makes, chosen once for the run.
  fich::TextEncoding newFileEncoding = fich::TextEncoding::kCodePage437;
  std::string encodingError;
  // Done while the terminal is still untouched, so the message comes out as an ordinary line on
  // standard error. The result waits in a local until the session exists.
  if (!fich::ChooseNewFileEncoding(
          [](const char* variable) -> const char* { return std::getenv(variable); },
          &newFileEncoding, &encodingError)) {
    std::fprintf(stderr, "fich: %s\n", encodingError.c_str());
    return 2;
  }
  // Comes before Terminal::Start, so there is no moment when the terminal is in use and a signal
  // finds no handler.
  fich::InstallTerminationHandlers();

  // These owners live in main's scope because devices keeps bare pointers to them. Declared inside
  // the branches below, they would be gone before the session runs.
  std::unique_ptr<fich::Terminal> terminal;
  std::unique_ptr<fich::HeadlessDisplay> headlessDisplay;
  std::unique_ptr<fich::StreamKeys> headlessKeys;
  fich::Devices devices;
  // Standard input alone decides between terminal and headless; where standard output goes is not
  // looked at here.
  if (isatty(STDIN_FILENO)) {
    terminal = std::make_unique<fich::Terminal>();
    std::string error;
    if (!terminal->Start(&error)) {
      std::fprintf(stderr, "fich: %s\n", error.c_str());
      return 1;
    }
    devices.display = terminal.get();
    devices.keys = terminal.get();
  } else {
    headlessDisplay = std::make_unique<fich::HeadlessDisplay>();
    headlessKeys = std::make_unique<fich::StreamKeys>(STDIN_FILENO);
    devices.display = headlessDisplay.get();
    devices.keys = headlessKeys.get();
  }
  fich::PosixFileServices files;
  fich::HostPrinterPorts printers;
  // Takes the display pointer, so it has to come after the branch that sets it.
  fich::ProcessHost host(devices.display);
  fich::HostThreads threads;
  devices.files = &files;
  devices.printers = &printers;
  devices.host = &host;
  devices.threads = &threads;

  // Built once all six device pointers are set. As the last local declared, it is also destroyed
  // first when main returns, while the devices still exist.
  auto session = std::make_unique<fich::Session>(devices);
  session->storage.newFileEncoding = newFileEncoding;
  fich::RunFich(*session);
}
