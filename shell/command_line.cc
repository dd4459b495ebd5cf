/*
 * Turns the words after `fich` into a job and runs it on a session built for that one run. The
 * arguments are sorted into options and plain words; the subcommand's parser takes the options it
 * knows, refuses those left and returns a closure holding the values. Complaints go to a shared
 * Usage, which keeps the first, and while it holds one no device or session is made. Otherwise the
 * devices are set up around the host's file services, the session is initialised and the job's
 * result becomes the exit status.
 */
#include "shell/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/text_codec.h"
#include "search/search.h"
#include "session.h"
#include "shell/command_devices.h"
#include "shell/program_end.h"
#include "shell/start_up.h"
#include "shell/subcommands.h"
#include "storage/card_format.h"
#include "storage/storage_state.h"

namespace fich {

const char kSubcommandHelp[] =
    "Subcommands (results on standard output, messages on standard error):\n"
    "  fich find [-c] [-l] [-m N] [-0] [--json] KEY FILE...\n"
    "        the records (text file: the blocks) of each FILE that Search with\n"
    "        KEY shows, in its order, as NAME:RECORD:text; exit 0 found,\n"
    "        1 nothing found, 2 error. -c counts per file, -l names the files\n"
    "        with a hit, -m N stops after N hits, -0 ends each record with a\n"
    "        NUL, --json writes one {\"file\",\"record\",\"text\"} object a line\n"
    "  fich show [-0] [--json] FILE N[-M]\n"
    "        records N to M (past the end: the last), empty ones left out\n"
    "  fich export [-0] [--json] FILE\n"
    "        every record that is not empty\n"
    "  fich import [--end CHAR] [--from-utf8] TEXT CARDFILE\n"
    "        appends the pieces of TEXT as Files, Copy does; CHAR ends a piece\n"
    "        (one character, or \\n, \\r, \\t; the text's own line end unless\n"
    "        given); --from-utf8 reads UTF-8 and stores code page 437\n"
    "  fich import --json JSONL CARDFILE\n"
    "        appends one record per line of export --json output\n"
    "  fich index [--kind ascii|wordstar|wordperfect] [--end CHAR] FILE\n"
    "        builds or rebuilds the index of a card file or a text file\n"
    "  fich create FILE --record-length N [--margin M]\n"
    "        a new, empty card file pair (N 32-4800, M 2-77, 77 unless given)\n"
    "\n"
    "File names are used as given: no extension is added; d:NAME goes through\n"
    "FICH_DRIVE_D. Output is UTF-8, record bytes shown as code page 437.\n";

namespace {

constexpr int kMaxKeyLength = kKeySize - 1;
// ParseCreate's message and kSubcommandHelp spell these two limits out as 77 and 2, so all of them
// change together.
constexpr int kMaxRightMargin = 77;
constexpr int kMinRightMargin = 2;

// A wrong argument: what was wrong, or nothing.
struct Usage {
  std::string error;
  void Fail(const std::string& why) {
    if (error.empty()) error = why;
  }
};

// A whole number from `text` within [low, high]; false otherwise.
bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t* value) {
  // strtoll would take leading blanks and a sign; asking for a digit first refuses " 5", "+5",
  // "-5" and the empty text.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // A number too big for long long comes back as its largest value, above every `high` passed
  // here, so it is refused too; "12x" fails because the scan stops at the x. On failure *value is
  // left alone.
  if (*end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// An end-of-block character: one character, or \n, \r, \t.
int ParseEndCharacter(const char* text) {
  if (std::strcmp(text, "\\n") == 0) return '\n';
  if (std::strcmp(text, "\\r") == 0) return '\r';
  if (std::strcmp(text, "\\t") == 0) return '\t';
  // A character beyond ASCII takes several bytes in UTF-8 and fails the length test; a lone byte
  // from 128 up fails the second. The empty text gives -1 too.
  if (std::strlen(text) == 1 && static_cast<unsigned char>(text[0]) < 128) return text[0];
  return -1;
}

// The arguments after the subcommand: options and the other words.
class Arguments {
 public:
  Arguments(int argc, char** argv, Usage* usage) : usage_(usage) {
    bool options = true;
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      // After "--" every argument is a plain word, so a key such as -abc can be searched for. A
      // lone "-" is a word as well.
      if (options && a == "--") {
        options = false;
      } else if (options && a.size() > 1 && a[0] == '-') {
        flags_.push_back(a);
        // Options with a value take the next word.
        if (TakesValue(a)) {
          if (i + 1 < argc) {
            // The next argument is taken whatever it looks like: in `-m --json`, --json is the
            // value of -m and then fails as a number.
            values_.push_back(argv[++i]);
          } else {
            usage_->Fail("option " + a + " needs a value");
            values_.push_back("");
          }
        } else {
          // flags_ and values_ run side by side, so an option without a value still adds an entry.
          values_.push_back("");
        }
      } else {
        words_.push_back(a);
      }
    }
  }
  // Takes option `name` if given; *value gets its value.
  bool Take(const std::string& name, std::string* value = nullptr) {
    // Removes just the first match: an option given twice leaves its second copy for
    // RefuseTheRest, which refuses it.
    for (size_t i = 0; i < flags_.size(); ++i) {
      if (flags_[i] == name) {
        if (value != nullptr) *value = values_[i];
        flags_.erase(flags_.begin() + static_cast<long>(i));
        values_.erase(values_.begin() + static_cast<long>(i));
        return true;
      }
    }
    return false;
  }
  // Fails for every option not taken.
  void RefuseTheRest() {
    // Has to come after the parser's last Take, since whatever is still listed counts as unknown.
    for (const std::string& f : flags_) usage_->Fail("unknown option " + f);
  }
  const std::vector<std::string>& words() const { return words_; }

 private:
  static bool TakesValue(const std::string& a) {
    return a == "-m" || a == "--end" || a == "--kind" || a == "--record-length" || a == "--margin";
  }
  Usage* usage_;
  std::vector<std::string> flags_;
  std::vector<std::string> values_;
  std::vector<std::string> words_;
};

// A name added here needs its own branch in RunSubcommand, or its arguments are parsed as those of
// create.
const char* const kCommands[] = {"find", "show", "export", "import", "index", "create"};

// The job, once its arguments are read.
using Job = std::function<int(CommandContext&)>;

RecordFormat TakeFormat(Arguments& a) {
  RecordFormat f;
  f.nulEnds = a.Take("-0");
  f.json = a.Take("--json");
  return f;
}

Job ParseFind(Arguments& a, Usage& u) {
  FindOptions o;
  o.count = a.Take("-c");
  o.names = a.Take("-l");
  std::string m;
  if (a.Take("-m", &m) && !ParseNumber(m.c_str(), 1, INT32_MAX, &o.maxHits)) {
    u.Fail("-m needs a number of hits, 1 or more");
  }
  o.format = TakeFormat(a);
  a.RefuseTheRest();
  // Returning here keeps the word indexing below in range. The later checks report through `u` and
  // still build a job, which RunSubcommand then drops.
  if (a.words().size() < 2) {
    u.Fail("find needs a KEY and at least one FILE");
    return nullptr;
  }
  std::string key;
  // The length is checked on the code page 437 form, one byte a character, so an accented letter
  // that takes two bytes in UTF-8 counts once. A key that cannot be decoded is emptied before the
  // checks.
  if (!DecodeUtf8ToCp437(a.words()[0], Unmapped::kQuestionMark, &key)) key.clear();
  if (key.size() > static_cast<size_t>(kMaxKeyLength)) {
    u.Fail("a key has at most " + std::to_string(kMaxKeyLength) + " characters");
  } else if (CheckSearchKey(key.c_str()) == kKeyTooShort) {
    u.Fail("a key needs at least 3 characters");
  } else if (CheckSearchKey(key.c_str()) == kKeyWildcard) {
    // Closing blanks and colons go, because RunSubcommand puts more text after the reason on the
    // same line.
    std::string why = kWildcardRefusal;
    while (!why.empty() && (why.back() == ' ' || why.back() == ':')) why.pop_back();
    u.Fail(why);
  }
  o.key = key;
  o.files.assign(a.words().begin() + 1, a.words().end());
  return [o](CommandContext& c) { return RunFind(c, o); };
}

Job ParseShow(Arguments& a, Usage& u, bool all) {
  const RecordFormat format = TakeFormat(a);
  a.RefuseTheRest();
  const size_t wanted = all ? 1 : 2;
  if (a.words().size() != wanted) {
    u.Fail(all ? "export needs one FILE" : "show needs a FILE and a record range N or N-M");
    return nullptr;
  }
  int64_t first = 1;
  int64_t last = 1;
  if (!all) {
    const std::string range = a.words()[1];
    const size_t dash = range.find('-');
    // Without a dash, substr takes the whole text and the range is one record: "7" gives 7 to 7,
    // "5-9" gives 5 to 9. "5-" fails on its empty end, "9-5" on the order.
    const std::string from = range.substr(0, dash);
    const std::string to = dash == std::string::npos ? from : range.substr(dash + 1);
    if (!ParseNumber(from.c_str(), 1, INT32_MAX, &first) ||
        !ParseNumber(to.c_str(), 1, INT64_MAX / 2, &last) || last < first) {
      u.Fail("a record range is N or N-M, 1 <= N <= M");
    }
  }
  const std::string file = a.words()[0];
  return [=](CommandContext& c) { return RunShow(c, file, first, last, all, format); };
}

Job ParseImport(Arguments& a, Usage& u) {
  ImportOptions o;
  std::string end;
  if (a.Take("--end", &end)) {
    o.blockEnd = ParseEndCharacter(end.c_str());
    if (o.blockEnd < 0) u.Fail("--end takes one ASCII character, or \\n, \\r, \\t");
  }
  o.fromUtf8 = a.Take("--from-utf8");
  o.json = a.Take("--json");
  a.RefuseTheRest();
  if (o.json && (o.fromUtf8 || o.blockEnd >= 0)) u.Fail("--json takes no --end or --from-utf8");
  if (a.words().size() != 2) {
    u.Fail("import needs a source file and a CARDFILE");
    return nullptr;
  }
  o.source = a.words()[0];
  o.cardFile = a.words()[1];
  return [o](CommandContext& c) { return RunImport(c, o); };
}

Job ParseIndex(Arguments& a, Usage& u) {
  int kind = 0;
  int end = -1;
  std::string value;
  if (a.Take("--kind", &value)) {
    const char* const kinds[] = {"ascii", "wordstar", "wordperfect"};
    for (int k = 0; k < 3; ++k) {
      // The number works as well as the name: wordstar and 2 both give 2, the numbering
      // FileTypeName uses for textKind. 0 stays when no --kind is given.
      if (value == kinds[k] || value == std::to_string(k + 1)) kind = k + 1;
    }
    if (kind == 0) u.Fail("--kind is ascii, wordstar or wordperfect");
  }
  if (a.Take("--end", &value)) {
    end = ParseEndCharacter(value.c_str());
    if (end < 0) u.Fail("--end takes one ASCII character, or \\n, \\r, \\t");
  }
  a.RefuseTheRest();
  if (a.words().size() != 1) {
    u.Fail("index needs one FILE");
    return nullptr;
  }
  const std::string file = a.words()[0];
  return [=](CommandContext& c) { return RunIndex(c, file, kind, end); };
}

Job ParseCreate(Arguments& a, Usage& u) {
  std::string value;
  int64_t length = 0;
  int64_t margin = kMaxRightMargin;
  if (!a.Take("--record-length", &value)) {
    u.Fail("create needs --record-length N");
  } else if (!ParseNumber(value.c_str(), kMinRecordLength, kMaxRecordLength, &length)) {
    u.Fail("--record-length is a number from 32 to 4800");
  }
  if (a.Take("--margin", &value) &&
      !ParseNumber(value.c_str(), kMinRightMargin, kMaxRightMargin, &margin)) {
    u.Fail("--margin is a number from 2 to 77");
  }
  a.RefuseTheRest();
  if (a.words().size() != 1) {
    u.Fail("create needs one FILE");
    return nullptr;
  }
  const std::string file = a.words()[0];
  return [=](CommandContext& c) {
    return RunCreate(c, file, static_cast<int>(length), static_cast<int>(margin));
  };
}

// A printer nobody has: the engine initialises a port at start.
class NoPrinters : public PrinterPorts {
 public:
  uint8_t Init(int) override { return kPrinterNotReady; }
  uint8_t Write(int, uint8_t) override { return kPrinterNotReady; }
  void Flush() override {}
};

}  // namespace

bool IsSubcommand(const char* word) {
  for (const char* c : kCommands) {
    if (std::strcmp(word, c) == 0) return true;
  }
  return false;
}

// The caller has to have checked argv[1] with IsSubcommand, as the last branch below takes any
// other word for create. host.files must be set, since it is dereferenced.
int RunSubcommand(int argc, char** argv, const CommandHostParts& host) {
  const std::string command = argv[1];
  // Looked for ahead of any parsing, so --help works beside wrong arguments; behind "--" it is an
  // ordinary word.
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kSubcommandHelp, stdout);
      return kExitDone;
    }
  }
  Usage usage;
  Arguments args(argc, argv, &usage);
  Job job;
  if (command == "find") {
    job = ParseFind(args, usage);
  } else if (command == "show" || command == "export") {
    job = ParseShow(args, usage, command == "export");
  } else if (command == "import") {
    job = ParseImport(args, usage);
  } else if (command == "index") {
    job = ParseIndex(args, usage);
  } else {
    job = ParseCreate(args, usage);
  }
  if (!usage.error.empty() || !job) {
    std::fprintf(stderr, "fich: %s: %s (see fich --help)\n", command.c_str(),
                 usage.error.empty() ? "wrong arguments" : usage.error.c_str());
    return kExitError;
  }

  PathFileServices paths(*host.files, host.folders);
  const bool longWork = command == "import" || command == "index";
  ProgressDisplay display(host.errorIsTerminal && longWork);
  TellUser tell = [&](const std::string& message) {
    // The progress line has to go first, or the message would start on top of it. Flushing
    // standard output keeps results already printed ahead of the message when both go to one
    // terminal.
    display.Shutdown();
    std::fflush(stdout);
    std::fprintf(stderr, "fich: %s\n", paths.Explain(message).c_str());
  };
  // The engine's messages say which file they are about.
  std::string about;
  // `about` is captured by reference and read at each message, so a file named there during the
  // job leads the text, as in "fich: CARDS.fic: ...".
  MessageKeys keys(
      [&](const std::string& message) { tell(about.empty() ? message : about + ": " + message); },
      host.pendingSignal);
  CommandHost end(display, keys);
  NoPrinters printers;
  Devices devices;
  devices.display = &display;
  devices.keys = &keys;
  devices.printers = &printers;
  devices.files = &paths;
  devices.host = &end;
  devices.threads = host.threads;
  // The session copies `devices`, whose pointers lead to the locals above; declared after them, it
  // is destroyed before them.
  auto session = std::make_unique<Session>(devices);
  InitialiseState(*session);
  session->endProgram = EndProgram;
  CommandContext context{*session, paths, keys, tell, about};
  const int status = job(context);
  // Reached only when the job returns; a run ended through CommandHost::Terminate exits there.
  display.Shutdown();
  std::fflush(stdout);
  return status;
}

}  // namespace fich
