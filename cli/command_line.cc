/*
 * Turns a shell command line into one job and runs it on a session without a screen. Arguments
 * sorts the words into options and plain words; the Parse function of the subcommand takes its
 * options out, refuses those left over and returns a closure holding copies of what it read.
 * Errors gather in a shared Usage, which keeps the first. RunSubcommand looks at it before it
 * builds any device or session, and so before the closure can touch a file. Messages go to
 * standard error through one function, results to standard output.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_devices.h"
#include "cli/subcommands.h"
#include "console/text_codec.h"
#include "console/unicode.h"
#include "search/search.h"
#include "session.h"
#include "storage/card_create.h"
#include "storage/card_format.h"
#include "storage/storage_state.h"

namespace fich {

// The limits stand here as plain text, so a change to the record length or margin constants needs
// this text, the create help and the messages in ParseCreate changed by hand.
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
    "        given); --from-utf8 reads the text as UTF-8\n"
    "  fich import --json JSONL CARDFILE\n"
    "        appends one record per line of export --json output\n"
    "  fich index [--kind ascii|wordstar|wordperfect] [--end CHAR] FILE\n"
    "        builds or rebuilds the index of a card file or a text file\n"
    "  fich create FILE --record-length N [--margin M] [--encoding utf-8|cp437]\n"
    "        a new, empty card file pair (N 32-4800, M 2-77, 77 unless given);\n"
    "        UTF-8 under a UTF-8 locale, else code page 437, or as FICH_ENCODING\n"
    "        or --encoding says\n"
    "\n"
    "A KEY is terms joined by & (all must occur) and | (either group), as in\n"
    "smith&london|jones: at least 3 characters, and each term before an & or\n"
    "a | too; case does not matter (the key is folded to lower case).\n"
    "\n"
    "File names are used as given: no extension is added; d:NAME goes through\n"
    "FICH_DRIVE_D. Output is UTF-8: a UTF-8 file's records as they are, a code\n"
    "page 437 file's bytes as their glyphs.\n"
    "fich COMMAND --help (or -h) tells a subcommand's options, with examples.\n";

namespace {

// What every subcommand's help ends with.
#define FICH_NAMES_HELP                                                         \
  "\n"                                                                          \
  "File names are used as the shell gives them, paths included; no extension\n" \
  "is added, d:NAME goes through FICH_DRIVE_D, and a name is matched without\n" \
  "regard to case. Exit status: 0 done, 2 an error (one line on standard error).\n"

// The key's rules, for find's help.
#define FICH_KEY_HELP                                                              \
  "\n"                                                                             \
  "The key: terms joined by & (every term of the group must occur) and | (one\n"   \
  "group or another), as in smith&london|jones: at most 4 groups of at most 4\n"   \
  "terms. The key needs at least 3 characters, and a term at least 3 before an\n"  \
  "& or a |; a term holds at most 20. Case does not matter: the key is folded\n"   \
  "to lower case, and so is the text it is matched with; in a UTF-8 file\n"        \
  "diacritics do not matter either (muller finds Müller). Blanks belong to the\n" \
  "terms; * + and ? cannot be used. Where a short term stands before & or |, a\n"  \
  "fifth term or group begins, a term passes 20 characters or a control\n"         \
  "character comes, the key ends there: standard error tells how it was read\n"    \
  "(ab&cdef is read as ab).\n"

// Each subcommand's own help: usage, options and examples.
struct CommandHelp {
  const char* command;
  const char* text;
};

// The shared endings are macros because adjacent string literals join at compile time, which a
// pointer could not do. find writes out its own paragraph on file names in place of
// FICH_NAMES_HELP, as that one lists exit statuses 0 and 2 while find can also end with 1.
const CommandHelp kCommandHelp[] = {
    {"find",
     "Usage: fich find [-c] [-l] [-m N] [-0] [--json] KEY FILE...\n"
     "\n"
     "Prints the records of each FILE that the Search with KEY shows, in its\n"
     "order: each as its text, after FILE:RECORD: on its first line, records\n"
     "separated by a blank line. A card file needs its index (fich index builds\n"
     "it); a text file's hits are its blocks, and one without an index is read\n"
     "through. Exit status: 0 something was found, 1 nothing, 2 an error.\n"
     "\n"
     "Options:\n"
     "  -c          one FILE:COUNT line per file instead of the records\n"
     "  -l          the names of the files with a hit, one a line\n"
     "  -m N        stop after N hits in all (the files after the limit are not\n"
     "              searched; -c counts them 0)\n"
     "  -0          end each record (with -l: each name) with a NUL\n"
     "  --json      one {\"file\":...,\"record\":N,\"text\":...} object a line\n"
     "  -h, --help  this text\n" FICH_KEY_HELP "\n"
     "Examples:\n"
     "  fich find 'smith&london' people.fic\n"
     "  fich find -c smith people.fic notes.txt\n"
     "  fich find -l -m 1 jones *.fic\n"
     "  fich find -0 london people.fic | xargs -0 -n1 printf '%s\\n---\\n'\n"
     "  fich find --json london people.fic | jq -r '.text | gsub(\"\\r\\n?\"; \"\\n\")'\n"
     "\n"
     "File names are used as the shell gives them, paths included; no extension\n"
     "is added, d:NAME goes through FICH_DRIVE_D, and a name is matched without\n"
     "regard to case.\n"},
    {"show",
     "Usage: fich show [-0] [--json] FILE N[-M]\n"
     "\n"
     "Prints records N to M of the card file FILE (M past the end: the last), as\n"
     "fich find prints them: each after FILE:RECORD:, its line ends as lines,\n"
     "records separated by a blank line; empty records are left out.\n"
     "\n"
     "Options:\n"
     "  -0          end each record with a NUL instead of a blank line\n"
     "  --json      one {\"file\":...,\"record\":N,\"text\":...} object a line\n"
     "  -h, --help  this text\n"
     "\n"
     "Examples:\n"
     "  fich show people.fic 12\n"
     "  fich show people.fic 10-20\n"
     "  fich show --json people.fic 1-999999 | jq .record\n" FICH_NAMES_HELP},
    {"export",
     "Usage: fich export [-0] [--json] FILE\n"
     "\n"
     "Prints every record of the card file FILE that is not empty, as fich show\n"
     "prints them. With --json the output is what fich import --json takes back:\n"
     "into a new card file of the same record length it gives the same records.\n"
     "\n"
     "Options:\n"
     "  -0          end each record with a NUL instead of a blank line\n"
     "  --json      one {\"file\":...,\"record\":N,\"text\":...} object a line;\n"
     "              control characters as \\u00XX escapes\n"
     "  -h, --help  this text\n"
     "\n"
     "Examples:\n"
     "  fich export people.fic | less\n"
     "  fich export --json people.fic > people.jsonl\n" FICH_NAMES_HELP},
    {"import",
     "Usage: fich import [--end CHAR] [--from-utf8] TEXT CARDFILE\n"
     "       fich import --json JSONL CARDFILE\n"
     "\n"
     "Appends records to the card file CARDFILE, indexes them and puts them on\n"
     "disk; standard error tells how many were added and their numbers. From a\n"
     "text file each piece up to and with the end-of-block character becomes a\n"
     "record (a piece of one character is left out, a long one goes on in the\n"
     "next records), as Files, Copy does. With --json each line of fich export\n"
     "--json output becomes one record, its bytes as exported: into an empty\n"
     "card file each keeps its record number (the records between come back\n"
     "empty), into one that holds records the first goes after them and the\n"
     "others keep their distances from it. JSONL may be - for standard input or\n"
     "a pipe; a file's lines are all checked before anything is written, a\n"
     "pipe's as they are read (a bad line stops the import there).\n"
     "\n"
     "Options:\n"
     "  --end CHAR   the end-of-block character: one character, or \\n, \\r, \\t\n"
     "               (without it: the text's own line end, LF or else CR)\n"
     "  --from-utf8  read the text as UTF-8 (as a text with a byte order mark, or\n"
     "               with UTF-8 beyond ASCII in its first 4096 bytes, is read);\n"
     "               into a code page 437 card file each character is stored as\n"
     "               its byte (? where it has none, counted), into a UTF-8 one\n"
     "               as it is\n"
     "  --json       read JSON lines as fich export --json writes them\n"
     "  -h, --help   this text\n"
     "\n"
     "Examples:\n"
     "  fich import notes.txt people.fic\n"
     "  fich import --end '\\n' --from-utf8 rows.csv people.fic\n"
     "  fich import --json people.jsonl copy.fic\n"
     "  fich export --json people.fic | fich import --json - copy.fic\n" FICH_NAMES_HELP},
    {"index",
     "Usage: fich index [--kind ascii|wordstar|wordperfect] [--end CHAR] FILE\n"
     "\n"
     "Builds or rebuilds the index (NAME.map) of the card file or text file FILE,\n"
     "byte for byte as Open builds it. A text file is ASCII with its own line\n"
     "end as the end of block unless given; a rebuild keeps the kind and end of\n"
     "its old index.\n"
     "\n"
     "Options (text files only):\n"
     "  --kind KIND  ascii, wordstar or wordperfect\n"
     "  --end CHAR   the end-of-block character: one character, or \\n, \\r, \\t\n"
     "  -h, --help   this text\n"
     "\n"
     "Examples:\n"
     "  fich index people.fic\n"
     "  fich index notes.txt\n"
     "  fich index --kind wordperfect --end x letter.wp\n" FICH_NAMES_HELP},
    {"create",
     "Usage: fich create FILE --record-length N [--margin M] [--encoding E]\n"
     "\n"
     "Makes a new, empty card file pair (FILE and its index NAME.map) as Open\n"
     "builds it. A file that exists and is not empty is refused and left alone,\n"
     "but for one that a create cut off by a power cut left without its header.\n"
     "The file holds UTF-8 text when the locale's character set is UTF-8 (LC_ALL,\n"
     "LC_CTYPE, LANG), else code page 437; FICH_ENCODING=utf-8|cp437 chooses\n"
     "otherwise, and --encoding chooses over both.\n"
     "\n"
     "Options:\n"
     "  --record-length N  the bytes a record holds, 32 to 4800\n"
     "  --margin M         the editor's right margin, 2 to 77 (77 unless given)\n"
     "  --encoding E       utf-8 or cp437\n"
     "  -h, --help         this text\n"
     "\n"
     "Examples:\n"
     "  fich create people.fic --record-length 512\n"
     "  fich create copy.fic --record-length 256 --margin 60\n" FICH_NAMES_HELP},
};

#undef FICH_KEY_HELP
#undef FICH_NAMES_HELP

}  // namespace

// The result is never null and points to static text, so the caller frees nothing.
const char* SubcommandHelp(const std::string& command) {
  for (const CommandHelp& h : kCommandHelp) {
    if (command == h.command) return h.text;
  }
  return kSubcommandHelp;
}

namespace {

// This is also the margin a new card file gets when --margin is not given.
constexpr int kMaxRightMargin = 77;
constexpr int kMinRightMargin = 2;

// A wrong argument: what was wrong, or nothing.
struct Usage {
  std::string error;
  // The first error wins, so a parser may go on after a failure without hiding its cause. `fich
  // create --margin 99 --bogus` notes the missing --record-length first; the bad margin, the
  // unknown option and the missing FILE that follow are dropped.
  void Fail(const std::string& why) {
    if (error.empty()) error = why;
  }
};

// A whole number from `text` within [low, high]; false otherwise.
bool ParseNumber(const char* text, int64_t low, int64_t high, int64_t* value) {
  // strtoll would skip leading blanks and take a sign, so the first character must be a digit: \"
  // 5\", \"+5\", \"-5\" and the empty string are refused here.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // The end test refuses trailing text such as \"12x\". A number too big for strtoll comes back as
  // the largest long long, which is above the highest limit a caller passes (INT64_MAX / 2), so
  // the range test catches overflow too.
  if (*end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// An end-of-block character: one character, or \n, \r, \t.
int ParseEndCharacter(const char* text) {
  // The text compared is the two typed characters, a backslash and an n. A real newline passed by
  // the shell is one character and is taken further down.
  if (std::strcmp(text, "\\n") == 0) return '\n';
  if (std::strcmp(text, "\\r") == 0) return '\r';
  if (std::strcmp(text, "\\t") == 0) return '\t';
  // The cast matters where char is signed: a byte from 128 up would be negative and pass the test.
  // A character beyond ASCII has several bytes in UTF-8 and already fails the length test.
  if (std::strlen(text) == 1 && static_cast<unsigned char>(text[0]) < 128) return text[0];
  return -1;
}

// The arguments after the subcommand: options and the other words.
class Arguments {
 public:
  // Starts at 2, past the program name and the subcommand. `usage` is kept as a pointer and must
  // outlive this object, since RefuseTheRest writes to it later.
  Arguments(int argc, char** argv, Usage* usage) : usage_(usage) {
    bool options = true;
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      // The first -- is dropped and makes the rest plain words, so a key or file name may begin
      // with a dash. A second -- is then a word itself.
      if (options && a == "--") {
        options = false;
      } else if (options && a.size() > 1 && a[0] == '-') {
        flags_.push_back(a);
        // Options with a value take the next word.
        if (TakesValue(a)) {
          if (i + 1 < argc) {
            // The next word is taken whatever it looks like: in `-m -l` the value of -m is \"-l\",
            // and -l is not set. Forms such as -m5 or --end=x are not split and end up as unknown
            // options.
            values_.push_back(argv[++i]);
          } else {
            usage_->Fail("option " + a + " needs a value");
            // An empty value keeps flags_ and values_ the same length; Take relies on equal
            // positions in the two.
            values_.push_back("");
          }
        } else {
          values_.push_back("");
        }
      } else {
        words_.push_back(a);
      }
    }
  }
  // Takes option `name` if given; *value gets its value.
  bool Take(const std::string& name, std::string* value = nullptr) {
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
    for (const std::string& f : flags_) usage_->Fail("unknown option " + f);
  }
  const std::vector<std::string>& words() const { return words_; }

 private:
  // Asked while the words are being sorted, before any parser runs, so the list serves every
  // subcommand at once. A new option with a value has to be added here, or its value is counted
  // among the plain words.
  static bool TakesValue(const std::string& a) {
    return a == "-m" || a == "--end" || a == "--kind" || a == "--record-length" ||
           a == "--margin" || a == "--encoding";
  }
  Usage* usage_;
  std::vector<std::string> flags_;
  std::vector<std::string> values_;
  std::vector<std::string> words_;
};

// Must agree with the chain in RunSubcommand, where a name without a branch of its own is parsed
// as create, and with kCommandHelp, where a missing name gets the general help.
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
  // ParseNumber is reached just when -m was given; otherwise maxHits keeps the value FindOptions
  // starts with.
  if (a.Take("-m", &m) && !ParseNumber(m.c_str(), 1, INT32_MAX, &o.maxHits)) {
    u.Fail("-m needs a number of hits, 1 or more");
  }
  o.format = TakeFormat(a);
  a.RefuseTheRest();
  if (a.words().size() < 2) {
    u.Fail("find needs a KEY and at least one FILE");
    // The code below reads words()[0], so it cannot go on without it. The other parsers leave at
    // the same point for the same reason.
    return nullptr;
  }
  // UTF-8, as the system gives it: fitted to each file's encoding.
  const std::string key = a.words()[0];
  // As the key field: 65 characters (a base with its marks each), in the
  // bytes the field holds.
  int characters = 0;
  for (size_t at = 0; at < key.size(); at = NextCharacterBoundary(key, at)) ++characters;
  // Characters and bytes are limited separately: \"müller\" is 6 characters in 7 bytes, so a key
  // within the character limit can still be too many bytes. The length is tested before
  // CheckSearchKey looks at the key.
  if (characters > kKeyCharacters || key.size() > static_cast<size_t>(kKeySize - 1)) {
    u.Fail("a key has at most " + std::to_string(kKeyCharacters) + " characters");
  } else if (CheckSearchKey(key.c_str()) == kKeyTooShort) {
    u.Fail("a key needs at least 3 characters");
  } else if (CheckSearchKey(key.c_str()) == kKeyWildcard) {
    // RunSubcommand puts more text after the message, so blanks and colons at its end are cut. The
    // empty test keeps back() off an empty string.
    std::string why = kWildcardRefusal;
    while (!why.empty() && (why.back() == ' ' || why.back() == ':')) why.pop_back();
    u.Fail(why);
  }
  o.key = key;
  o.files.assign(a.words().begin() + 1, a.words().end());
  // A job is returned even when the key was refused; RunSubcommand drops it because the Usage
  // holds an error.
  return [o](CommandContext& c) { return RunFind(c, o); };
}

// Serves show and export. With `all` set there is one word, the file, and no range is read: the
// job gets first and last as 1 and tells RunShow by `all`.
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
    // Without a dash, substr up to npos takes the whole word and `to` copies it, so \"12\" means
    // 12 to 12. \"10-20\" splits into 10 and 20; \"5-\" leaves `to` empty and \"3-4-5\" leaves it
    // \"4-5\", and ParseNumber refuses both.
    const size_t dash = range.find('-');
    const std::string from = range.substr(0, dash);
    const std::string to = dash == std::string::npos ? from : range.substr(dash + 1);
    // The order matters: `last < first` is looked at once both numbers are read. The second number
    // may be far larger than the first, as an end past the last record is allowed.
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
  // Taken here and not by TakeFormat, so that -0, which has no meaning for import, is left over
  // and refused.
  o.json = a.Take("--json");
  a.RefuseTheRest();
  // A blockEnd of 0 or more counts as a given --end, which relies on it being negative until it is
  // set. A refused --end is negative too, but has already noted its error.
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
  // A kind of 0 and an end of -1 stand for options not given, and RunIndex receives them as such.
  int kind = 0;
  int end = -1;
  std::string value;
  if (a.Take("--kind", &value)) {
    const char* const kinds[] = {"ascii", "wordstar", "wordperfect"};
    for (int k = 0; k < 3; ++k) {
      // A kind may also be given by its number: \"wordstar\" and \"2\" both give 2. A word that
      // matches nothing leaves 0, which is the error tested below.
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

Job ParseCreate(Arguments& a, Usage& u, const CommandHostParts& host) {
  std::string value;
  // --encoding overrides FICH_ENCODING, which overrides the locale.
  TextEncoding encoding = TextEncoding::kCodePage437;
  if (a.Take("--encoding", &value)) {
    // ParseEncodingName and the lookup below are alternatives, so a bad FICH_ENCODING cannot fail
    // a create that names its encoding with --encoding.
    if (!ParseEncodingName(value.c_str(), &encoding)) u.Fail("--encoding is utf-8 or cp437");
  } else {
    std::string error;
    // Calling an empty std::function throws, so a host without an environment gets this lookup,
    // which reports each variable as unset.
    const EnvironmentLookup none = [](const char*) -> const char* { return nullptr; };
    if (!ChooseNewFileEncoding(host.environment ? host.environment : none, &encoding, &error)) {
      u.Fail(error);
    }
  }
  int64_t length = 0;
  int64_t margin = kMaxRightMargin;
  // The one option that is required. If it is missing or out of range the job still captures a
  // length, but the noted error keeps that job from running.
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
    // The casts lose nothing: a job that runs has a length of at most 4800 and a margin of at most
    // 77.
    return RunCreate(c, file, static_cast<int>(length), static_cast<int>(margin), encoding);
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

// The match is exact, case included: \"Find\" is not a subcommand. `word` must not be null.
bool IsSubcommand(const char* word) {
  for (const char* c : kCommands) {
    if (std::strcmp(word, c) == 0) return true;
  }
  return false;
}

// argv[1] must exist and be a word IsSubcommand accepts. host.files and host.initialiseState are
// used without a null test, so the caller has to set both.
int RunSubcommand(int argc, char** argv, const CommandHostParts& host) {
  const std::string command = argv[1];
  // Help is looked for before parsing, so it is printed even among wrong arguments. The search
  // stops at --, so `fich find -- --help notes.txt` takes --help as the key. A -h that stands as
  // the value of an option still counts as a request for help.
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(SubcommandHelp(command), stdout);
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
    // Reached by whatever the branches above did not match, not just by \"create\".
    job = ParseCreate(args, usage, host);
  }
  // The last point where a wrong argument can end the command with nothing opened; the file
  // services are first used after it.
  if (!usage.error.empty() || !job) {
    std::fprintf(stderr, "fich: %s: %s (see fich --help)\n", command.c_str(),
                 usage.error.empty() ? "wrong arguments" : usage.error.c_str());
    return kExitError;
  }

  // From here on the order of declarations matters. The session holds pointers to these objects
  // and is declared after them, so it is destroyed before they are.
  PathFileServices paths(*host.files, host.folders);
  const bool longWork = command == "import" || command == "index";
  // Progress is shown for the two long jobs, and just when standard error is a terminal, so a
  // redirected error log is not filled with it.
  ProgressDisplay display(host.errorIsTerminal && longWork);
  TellUser tell = [&](const std::string& message) {
    display.Shutdown();
    // Results still in the buffer go out first, so they stand before the message when both streams
    // lead to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "fich: %s\n", paths.Explain(message).c_str());
  };
  // The engine's messages say which file they are about.
  std::string about;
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
  auto session = std::make_unique<Session>(devices);
  host.initialiseState(*session);
  // Set after initialiseState, so that the start values cannot replace the hook.
  session->endProgram = host.endProgram;
  CommandContext context{*session, paths, keys, tell, about};
  const int status = job(context);
  // `tell` may have shut the display already, so Shutdown has to bear being called more than once.
  display.Shutdown();
  std::fflush(stdout);
  return status;
}

}  // namespace fich
