// Runs `fich find`, `show`, `export`, `import`, `index` and `create` as a
// user would from the shell, in a fresh folder: exit statuses, standard
// output and standard error, and the files they leave, compared with what
// the interactive commands show and write.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/text_codec.h"
#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::CardFileBytes;
using fich::testing::Outcome;

// The tests put files in the test's folder, start the program with one command line at a time, and
// check its exit status, both output streams and the bytes on disk. Three statuses recur: 0 for
// success, 1 for a find without hits, 2 for a refusal. A snapshot from Files() taken before a
// refused command must equal the one taken after it. Where a command has to match the screen, Run
// gets keystrokes for the same work, and the two results are compared. Order matters in the setup:
// a card file needs its index before find accepts it.
class SubcommandTest : public fich::testing::ProgramTest {
 protected:
  // The empty first argument means no keystrokes and the empty braces mean no extra environment
  // variables. Tests that need either one call Run directly.
  Outcome Fich(const std::vector<std::string>& args) { return Run("", {}, args); }

  // The assertion also fails when the folder already exists, so a name can be used once per test.
  void MakeFolder(const std::string& name) {
    ASSERT_EQ(mkdir((dir_ + "/" + name).c_str(), 0755), 0);
  }

  // Every file of the folder (not its sub-folders) with its bytes; what
  // the runs themselves leave (the screen dump, the captured output) is
  // not the commands' own.
  std::map<std::string, std::string> Files() const {
    // A map sorts by name, so two snapshots compare equal whatever order readdir returns the
    // entries in.
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      struct stat info;
      // The regular-file check drops "." and ".." along with the sub-folders, so files made inside
      // a sub-folder do not show up in a snapshot.
      if (stat((dir_ + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          name != "screen.txt" && name != "stdout.txt" && name != "stderr.txt") {
        files[name] = ReadFile(name);
      }
    }
    closedir(d);
    return files;
  }

  // The card file NAME.fic of 64-byte records, indexed by the program.
  void MakeIndexedCards(const std::string& name, const std::vector<std::string>& records) {
    // The name goes in twice, once for the file on disk and once for the header that CardFileBytes
    // builds.
    WriteFile(name + ".fic", CardFileBytes(name + ".fic", 64, records));
    Outcome o = Fich({"index", name + ".fic"});
    // A failed ASSERT leaves this helper but not the test that called it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE, or they would go on without an index.
    ASSERT_EQ(o.status, 0) << o.errors;
  }
};

// The record numbers in front of the records of plain `find` output.
std::vector<int> RecordNumbers(const std::string& output, const std::string& name) {
  // A record can span several lines, and just its first one starts with the file name and a colon.
  // The other lines and the blank separators are passed over.
  std::vector<int> numbers;
  const std::string mark = name + ":";
  for (size_t at = 0; at < output.size();) {
    size_t end = output.find('\n', at);
    // Output may stop without a final newline. The last line then runs to the end of the text, and
    // the next start lies past the size, which ends the loop.
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    // stoi stops at the first character that is not a digit: "PEOPLE.fic:5:LONDON, smith & sons"
    // leaves "5:LONDON, ..." after the mark and gives 5.
    if (line.rfind(mark, 0) == 0) numbers.push_back(std::stoi(line.substr(mark.size())));
    at = end + 1;
  }
  return numbers;
}

// Record numbers start at 1, so element i is record i + 1. For the key smith&london|jones, & binds
// tighter than |: records 1 and 5 hold both smith and london, 2 and 6 hold jones, and record 3
// drops out because it has no london. Changing an entry changes the expected hits and counts
// below.
const std::vector<std::string> kPeople = {
    "John Smith\rLondon office\r",  // 1: both terms of the first group
    "Mary Jones\rParis\r",          // 2: the second group
    "Smith of Leeds\r",             // 3: only one term
    "",                             // 4: empty
    "LONDON, smith & sons\r",       // 5: upper case
    "Peter JONES jr.\r",            // 6: the second group again
    "nothing at all\r",             // 7
};

TEST_F(SubcommandTest, WrongArgumentsAreRefusedBeforeAnyFileIsTouched) {
  WriteFile("P.fic", CardFileBytes("P.fic", 64, {"alpha\r"}));
  WriteFile("T.txt", "some text\n");
  const std::map<std::string, std::string> before = Files();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"find"}, "find needs a KEY and at least one FILE"},
      {{"find", "abc"}, "find needs a KEY and at least one FILE"},
      {{"find", "ab", "P.fic"}, "a key needs at least 3 characters"},
      {{"find", "a*c", "P.fic"}, "* + ? cannot be used in a search"},
      {{"find", "what?", "P.fic"}, "* + ? cannot be used in a search"},
      {{"find", std::string(66, 'k'), "P.fic"}, "a key has at most 65 characters"},
      {{"find",
        std::string(22, 'k') +
            [] {
              std::string greek;
              for (int i = 0; i < 22; ++i) greek += "αβ";
              return greek;
            }(),
        "P.fic"},
       "a key has at most 65 characters"},
      {{"find", "-m", "0", "abc", "P.fic"}, "-m needs a number of hits, 1 or more"},
      {{"find", "-x", "abc", "P.fic"}, "unknown option -x"},
      {{"find", "abc", "P.fic", "-m"}, "option -m needs a value"},
      {{"show", "P.fic"}, "show needs a FILE and a record range N or N-M"},
      {{"show", "P.fic", "0"}, "a record range is N or N-M, 1 <= N <= M"},
      {{"show", "P.fic", "3-2"}, "a record range is N or N-M, 1 <= N <= M"},
      {{"show", "P.fic", "2-x"}, "a record range is N or N-M, 1 <= N <= M"},
      {{"export"}, "export needs one FILE"},
      {{"import", "T.txt"}, "import needs a source file and a CARDFILE"},
      {{"import", "--end", "ab", "T.txt", "P.fic"},
       "--end takes one ASCII character, or \\n, \\r, \\t"},
      {{"import", "--json", "--from-utf8", "T.txt", "P.fic"},
       "--json takes no --end or --from-utf8"},
      {{"index", "--kind", "rtf", "T.txt"}, "--kind is ascii, wordstar or wordperfect"},
      {{"index", "T.txt", "P.fic"}, "index needs one FILE"},
      {{"create", "N.fic"}, "create needs --record-length N"},
      {{"create", "N.fic", "--record-length", "31"}, "--record-length is a number from 32 to 4800"},
      {{"create", "N.fic", "--record-length", "4801"},
       "--record-length is a number from 32 to 4800"},
      {{"create", "N.fic", "--record-length", "100", "--margin", "78"},
       "--margin is a number from 2 to 77"},
      {{"create", "N.fic", "--record-length", "100", "--margin", "1"},
       "--margin is a number from 2 to 77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    Outcome o = Fich(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.errors, "fich: " + c.args[0] + ": " + c.error + " (see fich --help)\n");
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(SubcommandTest, FilesThatCannotBeUsedAreRefusedAndLeftAlone) {
  WriteFile("NOMAP.fic", CardFileBytes("NOMAP.fic", 64, {"alpha\r"}));
  WriteFile("FULL.fic", CardFileBytes("FULL.fic", 64, {"alpha\r"}));
  WriteFile("T.txt", "alpha beta\n");
  WriteFile("BAD.jsonl", "{\"text\":\"fine\"}\n{\"text\":\"broken}\n");
  WriteFile("LONG.jsonl", "{\"text\":\"" + std::string(65, 'x') + "\"}\n");
  ASSERT_NO_FATAL_FAILURE(MakeIndexedCards("CARDS", {"alpha\r"}));
  WriteFile("S2.fic", CardFileBytes("S2.fic", 64, {"alpha\r"}));
  MakeFolder("sub");
  WriteFile("sub/Notes.FIC", CardFileBytes("NOTES.FIC", 64, {"alpha\r"}));
  // A folder and a pipe, given as files: no command waits on the pipe.
  ASSERT_NO_FATAL_FAILURE(MakeFolder("DIR"));
  ASSERT_EQ(mkfifo((dir_ + "/PIPE").c_str(), 0644), 0);
  const std::map<std::string, std::string> before = Files();
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  };
  const std::string folder = ": Unable to open file: a folder, not a file\n";
  const std::string pipe = ": Unable to open file: not a regular file\n";
  const Case cases[] = {
      {{"find", "alpha", "DIR"}, "fich: DIR" + folder},
      {{"show", "DIR", "1"}, "fich: DIR" + folder},
      {{"index", "DIR"}, "fich: DIR" + folder},
      {{"import", "DIR", "CARDS.fic"}, "fich: DIR" + folder},
      {{"create", "DIR", "--record-length", "64"}, "fich: DIR: a folder, not a file\n"},
      {{"export", "PIPE"}, "fich: PIPE" + pipe},
      {{"index", "PIPE"}, "fich: PIPE" + pipe},
      {{"import", "PIPE", "CARDS.fic"}, "fich: PIPE" + pipe},
      {{"import", "T.txt", "PIPE"}, "fich: PIPE" + pipe},
      {{"create", "PIPE", "--record-length", "64"},
       "fich: PIPE: Unable to create file: not a regular file\n"},
      {{"find", "alpha", "MISSING.fic"}, "fich: MISSING.fic: no such file\n"},
      {{"find", "alpha", "NOMAP.fic"}, "fich: NOMAP.fic: Unable to open index file!\n"},
      {{"show", "CARDS.fic", "2"}, "fich: CARDS.fic: no record 2 (the file has 1)\n"},
      {{"export", "CARDS.map"}, "fich: CARDS.map: the .map extension is for index files\n"},
      {{"create", "FULL.fic", "--record-length", "64"},
       "fich: FULL.fic: the file exists and is not empty\n"},
      // A name that differs in case leads to the file: it is named.
      {{"create", "s2.fic", "--record-length", "64"},
       "fich: s2.fic: the file S2.fic exists and is not empty\n"},
      {{"create", "sub/notes.fic", "--record-length", "64"},
       "fich: sub/notes.fic: the file Notes.FIC exists and is not empty\n"},
      {{"import", "--json", "BAD.jsonl", "CARDS.fic"},
       "fich: BAD.jsonl:2: a string is not closed\n"},
      {{"import", "--json", "LONG.jsonl", "CARDS.fic"},
       "fich: LONG.jsonl:1: the text is longer than the record length 64\n"},
      {{"import", "CARDS.fic", "CARDS.fic"}, "fich: CARDS.fic: a card file, not a text file\n"},
      {{"import", "T.txt", "T.txt"}, "fich: T.txt: a text file, not a card file\n"},
      {{"index", "--end", "x", "CARDS.fic"},
       "fich: CARDS.fic: --kind and --end are for text files; this is a card file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Outcome o = Fich(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(SubcommandTest, FindGivesTheHitsTheScreenSearchShows) {
  WriteFile("PEOPLE.fic", CardFileBytes("PEOPLE.fic", 64, kPeople));
  // The screen: Files, Open, the index built on the spot, Search with the
  // key, and Search on through every hit; each hit's number line stays in
  // the window.
  Outcome screen = Run(" FOPEOPLE\r\rYSsmith&london|jones\rSSSSSS");
  std::vector<int> shown;
  for (int row = 4; row <= 20; ++row) {
    const std::string line = fich::testing::DumpRow(screen.screen, row);
    const size_t at = line.find("Record # ");
    if (at != std::string::npos) shown.push_back(std::stoi(line.substr(at + 9)));
  }
  ASSERT_EQ(shown, (std::vector<int>{1, 2, 5, 6}));
  // A second indexed file with one hit, for the searches over several files.
  ASSERT_NO_FATAL_FAILURE(MakeIndexedCards("OTHER", {"nothing\r", "Ann Jones\r"}));

  Outcome o = Fich({"find", "smith&london|jones", "PEOPLE.fic"});
  EXPECT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(o.errors, "");
  EXPECT_EQ(RecordNumbers(o.output, "PEOPLE.fic"), shown);
  EXPECT_EQ(o.output,
            "PEOPLE.fic:1:John Smith\nLondon office\n\n"
            "PEOPLE.fic:2:Mary Jones\nParis\n\n"
            "PEOPLE.fic:5:LONDON, smith & sons\n\n"
            "PEOPLE.fic:6:Peter JONES jr.\n");

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {{"find", "-c", "smith&london|jones", "PEOPLE.fic", "PEOPLE.fic"},
       0,
       "PEOPLE.fic:4\nPEOPLE.fic:4\n"},
      {{"find", "-c", "zebra", "PEOPLE.fic"}, 1, "PEOPLE.fic:0\n"},
      {{"find", "-l", "jones", "PEOPLE.fic"}, 0, "PEOPLE.fic\n"},
      {{"find", "-l", "zebra", "PEOPLE.fic"}, 1, ""},
      // Every file with a hit is named, not only the first.
      {{"find", "-l", "jones", "PEOPLE.fic", "OTHER.fic", "PEOPLE.fic"},
       0,
       "PEOPLE.fic\nOTHER.fic\nPEOPLE.fic\n"},
      {{"find", "-l", "-m", "1", "jones", "PEOPLE.fic", "OTHER.fic"}, 0, "PEOPLE.fic\n"},
      // Each file gets its count; those after the limit are not searched.
      {{"find", "-c", "-m", "3", "jones|smith", "PEOPLE.fic", "OTHER.fic", "PEOPLE.fic"},
       0,
       "PEOPLE.fic:3\nOTHER.fic:0\nPEOPLE.fic:0\n"},
      {{"find", "-c", "-m", "5", "jones", "PEOPLE.fic", "OTHER.fic", "PEOPLE.fic"},
       0,
       "PEOPLE.fic:2\nOTHER.fic:1\nPEOPLE.fic:2\n"},
      {{"find", "-c", "jones", "OTHER.fic", "PEOPLE.fic"}, 0, "OTHER.fic:1\nPEOPLE.fic:2\n"},
      {{"find", "-m", "2", "smith&london|jones", "PEOPLE.fic", "PEOPLE.fic"},
       0,
       "PEOPLE.fic:1:John Smith\nLondon office\n\nPEOPLE.fic:2:Mary Jones\nParis\n"},
      {{"find", "-0", "jones", "PEOPLE.fic"},
       0,
       std::string("PEOPLE.fic:2:Mary Jones\nParis") + '\0' + "PEOPLE.fic:6:Peter JONES jr." +
           '\0'},
      {{"find", "--json", "-m", "1", "paris", "PEOPLE.fic"},
       0,
       "{\"file\":\"PEOPLE.fic\",\"record\":2,\"text\":\"Mary Jones\\rParis\\r\"}\n"},
      {{"find", "zebra", "PEOPLE.fic"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    Outcome r = Fich(c.args);
    EXPECT_EQ(r.status, c.status) << r.errors;
    EXPECT_EQ(r.output, c.output);
  }
  // Each --json line is one object naming the file, the record and its text.
  Outcome json = Fich({"find", "--json", "smith&london|jones", "PEOPLE.fic"});
  std::vector<int> numbers;
  for (size_t at = 0; at < json.output.size();) {
    const size_t end = json.output.find('\n', at);
    fich::JsonRecord r;
    std::string error;
    EXPECT_TRUE(fich::ParseJsonRecord(json.output.substr(at, end - at), &r, &error)) << error;
    EXPECT_EQ(r.file, "PEOPLE.fic");
    numbers.push_back(static_cast<int>(r.record));
    at = end + 1;
  }
  EXPECT_EQ(numbers, shown);
}

TEST_F(SubcommandTest, TextFilesAreSearchedWithOrWithoutTheirIndex) {
  WriteFile("NOTES.TXT", "alpha key one\nbeta\ngamma KEY two\n");
  // The number is not a line number: "gamma KEY two" is the third line and is still reported under
  // 1. Each matching line is a hit of its own.
  const std::string hits = "NOTES.TXT:1:alpha key one\n\nNOTES.TXT:1:gamma KEY two\n";
  Outcome unindexed = Fich({"find", "key", "NOTES.TXT"});
  EXPECT_EQ(unindexed.status, 0) << unindexed.errors;
  EXPECT_EQ(unindexed.output, hits);
  // Searching a text file without an index must not leave one behind, or the second search would
  // not test a different case.
  EXPECT_FALSE(Exists("NOTES.map"));
  ASSERT_EQ(Fich({"index", "NOTES.TXT"}).status, 0);
  Outcome indexed = Fich({"find", "key", "NOTES.TXT"});
  EXPECT_EQ(indexed.status, 0) << indexed.errors;
  EXPECT_EQ(indexed.output, hits);
}

TEST_F(SubcommandTest, ShowAndExportWriteRecordsAsLinesOfUtf8) {
  // A margin prefix, CR LF and LF line ends, a byte above 127, an empty
  // record, and a record that fills its slot.
  const std::vector<std::string> records = {
      "\x05\x01\x28"
      "first\rline two\r",
      "caf\x82\r\nnext\n", "", std::string(64, 'z')};
  ASSERT_NO_FATAL_FAILURE(MakeIndexedCards("R", records));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  const std::string z(64, 'z');
  const Case cases[] = {
      {{"show", "R.fic", "2"}, 0, "R.fic:2:café\nnext\n"},
      {{"show", "R.fic", "1-1"}, 0, "R.fic:1:first\nline two\n"},
      {{"show", "R.fic", "2-999"}, 0, "R.fic:2:café\nnext\n\nR.fic:4:" + z + "\n"},
      {{"show", "R.fic", "3"}, 0, ""},
      {{"export", "R.fic"},
       0,
       "R.fic:1:first\nline two\n\nR.fic:2:café\nnext\n\nR.fic:4:" + z + "\n"},
      {{"export", "-0", "R.fic"},
       0,
       std::string("R.fic:1:first\nline two") + '\0' + "R.fic:2:café\nnext" + '\0' +
           "R.fic:4:" + z + '\0'},
      {{"export", "--json", "R.fic"},
       0,
       "{\"file\":\"R.fic\",\"record\":1,\"text\":\"\\u0005\\u0001(first\\rline two\\r\"}\n"
       "{\"file\":\"R.fic\",\"record\":2,\"text\":\"café\\r\\nnext\\n\"}\n"
       "{\"file\":\"R.fic\",\"record\":4,\"text\":\"" +
           z + "\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    Outcome o = Fich(c.args);
    EXPECT_EQ(o.status, c.status) << o.errors;
    EXPECT_EQ(o.output, c.output);
  }
}

TEST_F(SubcommandTest, ExportedJsonImportsBackByteForByte) {
  // Records with bytes above 127, CR LF, quotes and backslashes, margin
  // prefixes and one that fills its slot, stored through import --json.
  std::vector<std::string> records;
  for (int i = 0; i < 40; ++i) {
    std::string r = "card " + std::to_string(i) + " caf\x82 \x9c\xe1\r\nline \"two\" \\\r";
    if (i % 7 == 0) r = "\x05\x01\x30" + r;
    records.push_back(r);
  }
  records.push_back(std::string(64, 'f'));
  // Control characters (the margin prefix's) as JSON escapes them, and in
  // `glyphs` as the screen shows them, which an import takes too.
  records.push_back("\x01\x1b\x7f\x1f end\r");
  std::string lines;
  std::string glyphs;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string text;
    fich::AppendCp437AsUtf8KeepingControls(records[i], &text);
    lines += "{\"file\":\"BOOK.fic\",\"record\":" + std::to_string(i + 1) + ",\"text\":";
    fich::AppendJsonString(text, &lines);
    lines += "}\n";
    text.clear();
    fich::AppendCp437AsUtf8(records[i], &text);
    glyphs += "{\"text\":";
    fich::AppendJsonString(text, &glyphs);
    glyphs += "}\n";
  }
  EXPECT_NE(lines.find("\"\\u0001\\u001b\\u007f\\u001f end\\r\"}"), std::string::npos);
  WriteFile("glyphs.jsonl", glyphs);
  WriteFile("in.jsonl", lines);
  ASSERT_EQ(Fich({"create", "BOOK.fic", "--record-length", "64"}).status, 0);
  Outcome first = Fich({"import", "--json", "in.jsonl", "BOOK.fic"});
  ASSERT_EQ(first.status, 0) << first.errors;
  const std::string stored = ReadFile("BOOK.fic");
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(stored.substr(256 + 64 * i, records[i].size()), records[i]) << i;
  }

  Outcome exported = Fich({"export", "--json", "BOOK.fic"});
  ASSERT_EQ(exported.status, 0) << exported.errors;
  EXPECT_EQ(exported.output, lines);
  WriteFile("book.jsonl", exported.output);
  // The copy of the same name in a folder of its own: its headers then
  // carry the same name.
  MakeFolder("copy");
  ASSERT_EQ(Fich({"create", "copy/BOOK.fic", "--record-length", "64"}).status, 0);
  Outcome imported = Fich({"import", "--json", "book.jsonl", "copy/BOOK.fic"});
  EXPECT_EQ(imported.status, 0) << imported.errors;
  EXPECT_EQ(imported.errors, "fich: copy/BOOK.fic: 42 records added, 1 to 42\n");
  EXPECT_EQ(ReadFile("copy/BOOK.fic"), ReadFile("BOOK.fic"));
  EXPECT_EQ(ReadFile("copy/BOOK.map"), ReadFile("BOOK.map"));
  MakeFolder("glyphs");
  ASSERT_EQ(Fich({"create", "glyphs/BOOK.fic", "--record-length", "64"}).status, 0);
  ASSERT_EQ(Fich({"import", "--json", "glyphs.jsonl", "glyphs/BOOK.fic"}).status, 0);
  EXPECT_EQ(ReadFile("glyphs/BOOK.fic"), ReadFile("BOOK.fic"));
}

TEST_F(SubcommandTest, AJsonRoundTripKeepsRecordNumbers) {
  // Empty records between and before those exported.
  MakeIndexedCards("GAPS", {"", "two\r", "", "", "five\r", "six\r", "", "eight\r"});
  Outcome exported = Fich({"export", "--json", "GAPS.fic"});
  ASSERT_EQ(exported.status, 0) << exported.errors;
  WriteFile("gaps.jsonl", exported.output);

  // Into a new card file: the same records at the same numbers, and the
  // same map sectors.
  MakeFolder("copy");
  ASSERT_EQ(Fich({"create", "copy/GAPS.fic", "--record-length", "64"}).status, 0);
  Outcome fresh = Fich({"import", "--json", "gaps.jsonl", "copy/GAPS.fic"});
  ASSERT_EQ(fresh.status, 0) << fresh.errors;
  EXPECT_EQ(fresh.errors, "fich: copy/GAPS.fic: 8 records added, 1 to 8\n");
  EXPECT_EQ(ReadFile("copy/GAPS.fic"), ReadFile("GAPS.fic"));
  EXPECT_EQ(ReadFile("copy/GAPS.map").substr(512), ReadFile("GAPS.map").substr(512));

  // Into a file that holds records: after them, the gaps between the
  // imported ones kept.
  MakeIndexedCards("HELD", {"held one\r", "held two\r"});
  Outcome appended = Fich({"import", "--json", "gaps.jsonl", "HELD.fic"});
  ASSERT_EQ(appended.status, 0) << appended.errors;
  EXPECT_EQ(appended.errors, "fich: HELD.fic: 7 records added, 3 to 9\n");
  Outcome shown = Fich({"export", "HELD.fic"});
  EXPECT_EQ(RecordNumbers(shown.output, "HELD.fic"), (std::vector<int>{1, 2, 3, 6, 7, 9}));
  Outcome found = Fich({"find", "-c", "eight", "HELD.fic"});
  EXPECT_EQ(found.output, "HELD.fic:1\n");
}

TEST_F(SubcommandTest, ImportJsonReadsStandardInputAndPipesAsAStream) {
  const std::string good =
      "{\"record\":1,\"text\":\"alpha\\r\"}\n\n{\"record\":2,\"text\":\"beta\\r\"}\n";
  ASSERT_EQ(Fich({"create", "IN.fic", "--record-length", "64"}).status, 0);
  // Standard input here is a pipe, which cannot be read twice: its lines
  // are checked as they come, and a bad one stops the import there.
  Outcome piped = Run(good + "{\"text\":}\n" + good, {}, {"import", "--json", "-", "IN.fic"});
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.errors,
            "fich: (standard input):4: \"text\" must be a string\n"
            "fich: IN.fic: Import stopped at record 3!\n"
            "fich: IN.fic: 2 records added, 1 to 2\n");
  Outcome whole = Run(good, {}, {"import", "--json", "-", "IN.fic"});
  EXPECT_EQ(whole.status, 0) << whole.errors;
  EXPECT_EQ(RecordNumbers(Fich({"export", "IN.fic"}).output, "IN.fic"),
            (std::vector<int>{1, 2, 3, 4}));

  // A file is checked whole before anything is written; no line is
  // longer than a record's, so an endless one stops early.
  const std::string before = ReadFile("IN.fic");
  WriteFile("bad.jsonl", good + "{\"record\":3}\n");
  WriteFile("long.jsonl", good + std::string(70000, ' ') + "\n");
  struct Case {
    std::string source;
    std::string told;
  };
  const Case cases[] = {
      {"bad.jsonl", "fich: bad.jsonl:4: the object has no \"text\"\n"},
      {"long.jsonl",
       "fich: long.jsonl:4: the line is longer than 65536 bytes, more than a record's line\n"},
      {"/dev/zero",
       "fich: /dev/zero:1: the line is longer than 65536 bytes, more than a record's line\n"
       "fich: IN.fic: Import stopped at record 5!\n"
       "fich: IN.fic: no records added\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome o = Fich({"import", "--json", c.source, "IN.fic"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.errors, c.told);
    EXPECT_EQ(ReadFile("IN.fic"), before);
  }
}

TEST_F(SubcommandTest, ADosTextImportsWithoutTheLineFeedsOfItsLineEnds) {
  WriteFile("dos.txt", "one\r\ntwo\r\n\r\nthree\r\n");
  ASSERT_EQ(Fich({"create", "DOS.fic", "--record-length", "32"}).status, 0);
  Outcome o = Fich({"import", "dos.txt", "DOS.fic"});
  ASSERT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(o.errors, "fich: DOS.fic: 3 records added, 1 to 3\n");
  const std::string file = ReadFile("DOS.fic");
  ASSERT_EQ(file.size(), 256u + 3 * 32);
  EXPECT_EQ(file.substr(256, 5), std::string("one\r\0", 5));
  EXPECT_EQ(file.substr(288, 5), std::string("two\r\0", 5));
  EXPECT_EQ(file.substr(320, 7), std::string("three\r\0", 7));
}

TEST_F(SubcommandTest, ImportedLinesAreFoundAsGrepCountsThem) {
  // Lines of random words: each line becomes a record, and find -c counts
  // the lines that hold the term, in any case.
  const char* words[] = {"apple", "Banana", "cherry", "DATE", "elder", "fig", "grape"};
  // The fixed seed makes the rows, and so the expected counts, the same on every run.
  std::mt19937 random(7);
  std::string csv;
  const int kLines = 3000;
  for (int i = 0; i < kLines; ++i) {
    const int n = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < n; ++k) csv.append(k ? "," : "").append(words[random() % 7]);
    // The row number makes each line different and holds no letters, so it cannot add a match for
    // a term.
    csv.append(",").append(std::to_string(i)).append("\n");
  }
  WriteFile("rows.csv", csv);
  ASSERT_EQ(Fich({"create", "rows.fic", "--record-length", "128"}).status, 0);
  // The program receives a backslash and an n as two characters and has to read them as a newline.
  Outcome o = Fich({"import", "--end", "\\n", "rows.csv", "rows.fic"});
  ASSERT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(o.errors, "fich: rows.fic: 3000 records added, 1 to 3000\n");
  for (const char* term : {"banana", "CHERRY", "grape"}) {
    std::string lower = term;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    int expected = 0;
    for (size_t at = 0; at < csv.size();) {
      const size_t end = csv.find('\n', at);
      std::string line = csv.substr(at, end - at);
      for (char& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // The comparison adds 1 for a line however often the word occurs in it, which is how find -c
      // counts: records, not occurrences.
      expected += line.find(lower) != std::string::npos;
      at = end + 1;
    }
    Outcome count = Fich({"find", "-c", term, "rows.fic"});
    EXPECT_EQ(count.status, 0) << count.errors;
    EXPECT_EQ(count.output, "rows.fic:" + std::to_string(expected) + "\n") << term;
  }
}

TEST_F(SubcommandTest, ImportFromUtf8KeepsAccentedLetters) {
  WriteFile("names.csv", "Müller,café\nZoë,€\n");
  ASSERT_EQ(Fich({"create", "N.fic", "--record-length", "32"}).status, 0);
  Outcome o = Fich({"import", "--from-utf8", "--end", "\\n", "names.csv", "N.fic"});
  ASSERT_EQ(o.status, 0) << o.errors;
  const std::string file = ReadFile("N.fic");
  // One 256-byte header and two slots of 32 make 320 bytes, so each line became exactly one
  // record.
  ASSERT_EQ(file.size(), 256u + 2 * 32);
  // The length is given because a string built from the literal alone would end at the NUL. The 13
  // bytes are 11 of text, the newline that ended the line, and the first byte of padding.
  EXPECT_EQ(file.substr(256, 13), std::string("M\x81ller,caf\x82\n\0", 13));
  // The second slot starts at 256 + 32 = 288. The euro sign has no place in the card file's
  // character set and is stored as a question mark.
  EXPECT_EQ(file.substr(288, 7), std::string("Zo\x89,?\n\0", 7));
  // The key avoids the accented letters, so the search does not depend on how a key is converted.
  // The output shows the stored bytes turned back into UTF-8.
  Outcome found = Fich({"find", "ller,caf", "N.fic"});
  EXPECT_EQ(found.output, "N.fic:1:Müller,café\n");
}

TEST_F(SubcommandTest, ATabAsTheEndCutsThePiecesFindShows) {
  // The tab itself is dropped, yet ends each piece, as find cuts the text.
  WriteFile("T.txt", "alpha one\tbeta two\tgamma three\n");
  ASSERT_EQ(Fich({"index", "--end", "\\t", "T.txt"}).status, 0);
  EXPECT_EQ(Fich({"find", "beta", "T.txt"}).output, "T.txt:1:beta two\n");
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "--from-utf8" : "as code page 437");
    std::remove((dir_ + "/C.fic").c_str());
    std::remove((dir_ + "/C.map").c_str());
    ASSERT_EQ(Fich({"create", "C.fic", "--record-length", "32"}).status, 0);
    std::vector<std::string> args = {"import", "--end", "\\t", "T.txt", "C.fic"};
    if (utf8) args.insert(args.begin() + 1, "--from-utf8");
    Outcome o = Fich(args);
    ASSERT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(o.errors, "fich: C.fic: 3 records added, 1 to 3\n");
    EXPECT_EQ(Fich({"export", "C.fic"}).output,
              "C.fic:1:alpha one\n\nC.fic:2:beta two\n\nC.fic:3:gamma three\n");
  }
}

TEST_F(SubcommandTest, CreateAndIndexWriteWhatTheScreenCommandsWrite) {
  // The screen: Files, Open of a new file, Y to build it, its record
  // length, the default margin.
  Run(" FONEW\rY100\r\r");
  // Both files must be called NEW.fic for their bytes to agree, since the name is part of the
  // header. The sub-folder makes room for the second one.
  MakeFolder("cli");
  ASSERT_EQ(Fich({"create", "cli/NEW.fic", "--record-length", "100"}).status, 0);
  EXPECT_EQ(ReadFile("cli/NEW.fic"), ReadFile("NEW.fic"));
  EXPECT_EQ(ReadFile("cli/NEW.map"), ReadFile("NEW.map"));

  // A card file without its index: Open builds it on the spot.
  const std::string cards = CardFileBytes("CARDS.fic", 64, kPeople);
  WriteFile("CARDS.fic", cards);
  WriteFile("cli/CARDS.fic", cards);
  Run(" FOCARDS\r\rY");
  ASSERT_EQ(Fich({"index", "cli/CARDS.fic"}).status, 0);
  EXPECT_EQ(ReadFile("cli/CARDS.map"), ReadFile("CARDS.map"));

  // A text file: ASCII and the default end of block, then a rebuild that
  // keeps a chosen end of block.
  const std::string text = "one line\ntwo lines\n" + std::string(600, 'x') + "\nlast\n";
  WriteFile("NOTES.TXT", text);
  WriteFile("cli/NOTES.TXT", text);
  // After Y, the 1 chooses ASCII and Enter takes the default end of block. The index command below
  // gets no options and has to arrive at the same choices.
  Run(" FONOTES.TXT\r\rY1\r");
  ASSERT_EQ(Fich({"index", "cli/NOTES.TXT"}).status, 0);
  EXPECT_EQ(ReadFile("cli/NOTES.map"), ReadFile("NOTES.map"));
  ASSERT_EQ(Fich({"index", "--kind", "wordstar", "--end", "x", "cli/NOTES.TXT"}).status, 0);
  const std::string chosen = ReadFile("cli/NOTES.map");
  // Byte 25 of the index holds the kind as a digit, 2 for wordstar, and byte 26 holds the end of
  // block character.
  EXPECT_EQ(chosen[25], '2');
  EXPECT_EQ(chosen[26], 'x');
  ASSERT_EQ(Fich({"index", "cli/NOTES.TXT"}).status, 0);
  // Run without options on a file that already has an index, the command takes kind and end from
  // it. Falling back to the defaults would change bytes 25 and 26.
  EXPECT_EQ(ReadFile("cli/NOTES.map"), chosen);
}

TEST_F(SubcommandTest, NamesAreTakenAsTheShellGivesThem) {
  MakeFolder("sub");
  WriteFile("sub/NOTES.TXT", "alpha key\n");
  WriteFile("my-long-notes-file.txt", "beta key\n");
  WriteFile("NOTES.fic", CardFileBytes("NOTES.fic", 64, {"key\r"}));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {{"find", "key", "sub/NOTES.TXT"}, {}, 0, "sub/NOTES.TXT:1:alpha key\n", ""},
      {{"find", "key", "./sub/../sub/NOTES.TXT"},
       {},
       0,
       "./sub/../sub/NOTES.TXT:1:alpha key\n",
       ""},
      {{"find", "key", "my-long-notes-file.txt"}, {}, 0, "my-long-notes-file.txt:1:beta key\n", ""},
      {{"find", "key", "b:NOTES.TXT"},
       {"FICH_DRIVE_B=" + dir_ + "/sub"},
       0,
       "b:NOTES.TXT:1:alpha key\n",
       ""},
      {{"find", "key", "c:NOTES.TXT"},
       {},
       2,
       "",
       "fich: c:NOTES.TXT: Unable to open file: no such drive\n"},
      // No extension is added.
      {{"find", "key", "NOTES"}, {}, 2, "", "fich: NOTES: no such file\n"},
      {{"find", "key", "sub/"}, {}, 2, "", "fich: sub/: not a file name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome o = Run("", c.env, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.errors, c.errors);
  }

  // A long name, and one the long name's old index cut to 11 characters
  // would have collided with: each has its own index, named by its whole
  // stem.
  WriteFile("averylongname1.fic", CardFileBytes("averylongname1.fic", 64, {"key\r"}));
  WriteFile("averylongna.tx", "some text\n");
  ASSERT_EQ(Fich({"index", "averylongname1.fic"}).status, 0);
  ASSERT_EQ(Fich({"index", "averylongna.tx"}).status, 0);
  EXPECT_TRUE(Exists("averylongname1.map"));
  Outcome found = Fich({"find", "key", "averylongname1.fic"});
  EXPECT_EQ(found.status, 0) << found.errors;
  EXPECT_EQ(found.output, "averylongname1.fic:1:key\n");
}

TEST_F(SubcommandTest, LongNamesAndDrivesKeepTheirWholeStem) {
  MakeFolder("sub");
  const std::string driveB = "FICH_DRIVE_B=" + dir_ + "/sub";
  WriteFile("sub/long-notes.txt", "a key in a text\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::string> made;
  };
  const Case cases[] = {
      {{"create", "b:NEW.fic", "--record-length", "64"}, {driveB}, {"sub/NEW.fic", "sub/NEW.map"}},
      {{"create", "kitchen-herbs.fic", "--record-length", "64"},
       {},
       {"kitchen-herbs.fic", "kitchen-herbs.map"}},
      {{"create", "sub/a-rather-long-name.fic", "--record-length", "64"},
       {},
       {"sub/a-rather-long-name.fic", "sub/a-rather-long-name.map"}},
      {{"index", "b:long-notes.txt"}, {driveB}, {"sub/long-notes.map"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Outcome o = Run("", c.env, c.args);
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(o.errors, "");
    for (const std::string& name : c.made) EXPECT_TRUE(Exists(name)) << name;
  }
  // The headers hold what they can of the name: 15 characters of it in
  // the source header, all of it in the index's second half.
  const std::string header = ReadFile("kitchen-herbs.fic");
  EXPECT_EQ(header.substr(80, 16), std::string("kitchen-herbs.f\0", 16));
  EXPECT_EQ(ReadFile("kitchen-herbs.map").substr(256, 18), std::string("kitchen-herbs.fic\0", 18));
  Outcome text = Run("", {driveB}, {"find", "key", "b:long-notes.txt"});
  EXPECT_EQ(text.status, 0) << text.errors;
  EXPECT_EQ(text.output, "b:long-notes.txt:1:a key in a text\n");

  // A pair renamed to a long name is searched with its index.
  ASSERT_NO_FATAL_FAILURE(MakeIndexedCards("CARDS", {"a key\r"}));
  ASSERT_EQ(std::rename((dir_ + "/CARDS.fic").c_str(), (dir_ + "/kitchen-spice.fic").c_str()), 0);
  ASSERT_EQ(std::rename((dir_ + "/CARDS.map").c_str(), (dir_ + "/kitchen-spice.map").c_str()), 0);
  Outcome renamed = Fich({"find", "key", "kitchen-spice.fic"});
  EXPECT_EQ(renamed.status, 0) << renamed.errors;
  EXPECT_EQ(renamed.output, "kitchen-spice.fic:1:a key\n");
  EXPECT_EQ(renamed.errors, "");
}

TEST_F(SubcommandTest, FilesOfOneStemDoNotShareAnIndex) {
  // NOTES.TXT is indexed; NOTES.DOC, of another size, would find nothing
  // through NOTES.TXT's map.
  WriteFile("NOTES.TXT", "alpha one\n");
  WriteFile("NOTES.DOC", "beta key two\n");
  ASSERT_EQ(Fich({"index", "NOTES.TXT"}).status, 0);
  const std::string index = ReadFile("NOTES.map");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
    std::string errors;
  };
  const std::string another = ": NOTES.map is the index of another file!\n";
  const Case cases[] = {
      // Read through without it; left alone by a build.
      {{"find", "key", "NOTES.DOC"}, 0, "NOTES.DOC:1:beta key two\n", "fich: NOTES.DOC" + another},
      {{"index", "NOTES.DOC"}, 2, "", "fich: NOTES.DOC" + another},
      {{"create", "NOTES.fic", "--record-length", "64"}, 2, "", "fich: NOTES.fic" + another},
      // Its own file typed in another case uses it.
      {{"find", "alpha", "notes.txt"}, 0, "notes.txt:1:alpha one\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    Outcome o = Fich(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_EQ(ReadFile("NOTES.map"), index);
  }
  EXPECT_FALSE(Exists("NOTES.fic"));

  // Another text of the same size and time of the last change is still
  // another file.
  WriteFile("NOTES.RTF", "gamma key\n");
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const char* name : {"NOTES.TXT", "NOTES.RTF"}) {
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/" + name).c_str(), past, 0), 0);
  }
  Outcome twin = Fich({"find", "key", "NOTES.RTF"});
  EXPECT_EQ(twin.output, "NOTES.RTF:1:gamma key\n");
  EXPECT_EQ(twin.errors, "fich: NOTES.RTF" + another);

  // The file an index names is looked for beside it: in sub/, where
  // NOTES.TXT was renamed NOTES.DOC, not in the current folder.
  MakeFolder("sub");
  WriteFile("sub/NOTES.DOC", "alpha one!\n");
  WriteFile("sub/NOTES.map", index);
  Outcome beside = Fich({"find", "alpha", "sub/NOTES.DOC"});
  EXPECT_EQ(beside.status, 0);
  EXPECT_EQ(beside.output, "sub/NOTES.DOC:1:alpha one!\n");
  EXPECT_EQ(beside.errors, "");

  // Reached through a link, and renamed with its index, it is still its.
  ASSERT_EQ(symlink("NOTES.TXT", (dir_ + "/NOTES.LNK").c_str()), 0);
  Outcome link = Fich({"find", "alpha", "NOTES.LNK"});
  EXPECT_EQ(link.status, 0);
  EXPECT_EQ(link.output, "NOTES.LNK:1:alpha one\n");
  EXPECT_EQ(link.errors, "");
  ASSERT_EQ(std::rename((dir_ + "/NOTES.TXT").c_str(), (dir_ + "/MEMO.TXT").c_str()), 0);
  ASSERT_EQ(std::rename((dir_ + "/NOTES.map").c_str(), (dir_ + "/MEMO.map").c_str()), 0);
  Outcome renamed = Fich({"find", "alpha", "MEMO.TXT"});
  EXPECT_EQ(renamed.status, 0);
  EXPECT_EQ(renamed.output, "MEMO.TXT:1:alpha one\n");
  EXPECT_EQ(renamed.errors, "");
}

TEST_F(SubcommandTest, ShowAndExportNeedNoIndex) {
  // No index, and one that misses the records past 15.
  WriteFile("R.fic", CardFileBytes("R.fic", 64, {"one\r", "two\r"}));
  ASSERT_NO_FATAL_FAILURE(MakeIndexedCards("S", {"first\r"}));
  std::vector<std::string> many(20, "");
  many[19] = "last\r";
  WriteFile("S.fic", CardFileBytes("S.fic", 64, many));
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"show", "R.fic", "2"}, "R.fic:2:two\n"},
      {{"export", "R.fic"}, "R.fic:1:one\n\nR.fic:2:two\n"},
      {{"show", "S.fic", "20"}, "S.fic:20:last\n"},
      {{"export", "--json", "S.fic"}, "{\"file\":\"S.fic\",\"record\":20,\"text\":\"last\\r\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Outcome o = Fich(c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.errors, "");
  }
  EXPECT_FALSE(Exists("R.map"));
}

TEST_F(SubcommandTest, AnEmptyFileHoldsNoHit) {
  WriteFile("EMPTY.txt", "");
  WriteFile("T.txt", "a key\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {{"find", "key", "EMPTY.txt"}, 1, ""},
      {{"find", "-c", "key", "EMPTY.txt", "T.txt"}, 0, "EMPTY.txt:0\nT.txt:1\n"},
      {{"find", "key", "EMPTY.txt", "T.txt"}, 0, "T.txt:1:a key\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    Outcome o = Fich(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.errors, "");
  }
  EXPECT_EQ(ReadFile("EMPTY.txt"), "");
}

}  // namespace
