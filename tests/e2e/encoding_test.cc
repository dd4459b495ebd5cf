// The two encodings of card files as a user meets them, running the
// program itself: which one a new file gets from the locale, FICH_ENCODING
// and --encoding, and UTF-8 text imported, shown and exported byte for
// byte, or converted into a code page 437 file with the count told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/card_files.h"
#include "testing/program_run.h"
#include "testing/test_session.h"

namespace {

using fich::testing::IndexHeaderBytes;
using fich::testing::Outcome;
using fich::testing::SourceHeaderBytes;

// Where both headers of a UTF-8 card file hold their 'U'.
constexpr size_t kMarkAt = 24;

// Lines in German, Greek, Japanese, Polish and French, ended by LF.
const std::vector<std::string> kLines = {
    "M\xC3\xBCller, M\xC3\xBCnchen, Stra\xC3\x9F"
    "e",
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
    "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\x8F",
    "\xC5\x81\xC3\xB3\x64\xC5\xBA i Gda\xC5\x84sk",
    "caf\xC3\xA9 cr\xC3\xA8me",
};

class EncodingTest : public fich::testing::ProgramTest {
 protected:
  // Runs a subcommand with `env` added to the program's environment, which
  // holds FICH_ENCODING=cp437 unless `env` sets it.
  Outcome Fich(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return Run("", env, args);
  }

  // The text of kLines, each ended by LF.
  static std::string Text() {
    std::string text;
    for (const std::string& line : kLines) text += line + "\n";
    return text;
  }
};

TEST_F(EncodingTest, ANewCardFileTakesItsEncodingFromTheLocaleOrAsChosen) {
  // No FICH_ENCODING: the locale decides, LC_ALL first.
  const std::vector<std::string> locale = {"FICH_ENCODING="};
  auto with = [&](std::vector<std::string> env) {
    env.insert(env.begin(), locale.begin(), locale.end());
    return env;
  };
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> options;
    char mark;
  };
  const Case cases[] = {
      {"LANG=C.UTF-8", with({"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}), {}, 'U'},
      {"LANG=C", with({"LC_ALL=", "LC_CTYPE=", "LANG=C"}), {}, 0},
      {"LC_ALL=C over LANG=C.UTF-8", with({"LC_ALL=C", "LANG=C.UTF-8"}), {}, 0},
      {"LC_CTYPE=de_DE.UTF-8 over LANG=C",
       with({"LC_ALL=", "LC_CTYPE=de_DE.UTF-8", "LANG=C"}),
       {},
       'U'},
      {"FICH_ENCODING=utf-8 under LANG=C", {"FICH_ENCODING=utf-8", "LC_ALL=", "LANG=C"}, {}, 'U'},
      {"FICH_ENCODING=cp437 under C.UTF-8", {"FICH_ENCODING=cp437", "LC_ALL=C.UTF-8"}, {}, 0},
      {"--encoding utf-8 over FICH_ENCODING",
       {"FICH_ENCODING=cp437"},
       {"--encoding", "utf-8"},
       'U'},
      {"--encoding cp437 over the locale", with({"LC_ALL=C.UTF-8"}), {"--encoding", "cp437"}, 0},
      {"--encoding over a bad FICH_ENCODING",
       {"FICH_ENCODING=latin1"},
       {"--encoding", "UTF-8"},
       'U'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"create", "NEW.fic", "--record-length", "256"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = Fich(args, c.env);
    ASSERT_EQ(o.status, 0) << o.errors;
    std::string source = SourceHeaderBytes("NEW.fic", 256, 76);
    std::string index = IndexHeaderBytes("NEW.fic", 256, 76);
    source[kMarkAt] = c.mark;
    index[kMarkAt] = c.mark;
    // A code page 437 file is the very bytes it always was.
    EXPECT_EQ(ReadFile("NEW.fic"), source);
    EXPECT_EQ(ReadFile("NEW.map"), index);
    ASSERT_EQ(std::remove((dir_ + "/NEW.fic").c_str()), 0);
    ASSERT_EQ(std::remove((dir_ + "/NEW.map").c_str()), 0);
  }

  // Bad values are refused as the other wrong arguments are, nothing made.
  Outcome bad = Fich({"create", "NEW.fic", "--record-length", "256", "--encoding", "latin1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.errors, "fich: create: --encoding is utf-8 or cp437 (see fich --help)\n");
  bad = Fich({"create", "NEW.fic", "--record-length", "256"}, {"FICH_ENCODING=latin1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.errors,
            "fich: create: FICH_ENCODING is utf-8 or cp437, not 'latin1' (see fich --help)\n");
  EXPECT_FALSE(Exists("NEW.fic"));
  // The other subcommands make no file: FICH_ENCODING is not theirs.
  EXPECT_EQ(Fich({"show", "NONE.fic", "1"}, {"FICH_ENCODING=latin1"}).errors,
            "fich: NONE.fic: no such file\n");
  // The screen chooses once at start, and refuses a bad value there.
  bad = Run(" ", {"FICH_ENCODING=latin1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.errors, "fich: FICH_ENCODING is utf-8 or cp437, not 'latin1'\n");
}

TEST_F(EncodingTest, OpenBuildsANewFileInTheLocalesEncoding) {
  Outcome built = Run(" FOCARDS\ry256\r\r", {"FICH_ENCODING=", "LC_ALL=", "LANG=C.UTF-8"});
  EXPECT_EQ(built.status, 2);
  std::string source = SourceHeaderBytes("CARDS.fic", 256);
  source[kMarkAt] = 'U';
  EXPECT_EQ(ReadFile("CARDS.fic"), source);
  EXPECT_EQ(ReadFile("CARDS.map")[kMarkAt], 'U');
  // Info names it.
  Outcome info = Run(" FOCARDS\rFI");
  EXPECT_NE(info.screen.find("FILE TYPE:  Fich text UTF-8   RECORD LENGTH = 256"),
            std::string::npos)
      << info.screen;
}

TEST_F(EncodingTest, Utf8TextGoesThroughAUtf8FileByteForByte) {
  for (const bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with a byte order mark" : "without");
    const std::string text = Text();
    WriteFile("world.txt", (mark ? "\xEF\xBB\xBF" : "") + text);
    ASSERT_EQ(Fich({"create", "W.fic", "--record-length", "64", "--encoding", "utf-8"}).status, 0);
    Outcome imported = Fich({"import", "world.txt", "W.fic"});
    ASSERT_EQ(imported.status, 0) << imported.errors;
    EXPECT_EQ(imported.errors, "fich: W.fic: 5 records added, 1 to 5\n");
    const std::string stored = ReadFile("W.fic");
    for (size_t i = 0; i < kLines.size(); ++i) {
      EXPECT_EQ(stored.substr(256 + 64 * i, 64),
                kLines[i] + "\n" + std::string(63 - kLines[i].size(), '\0'));
    }
    // A text file's hit is printed whole, its mark left out.
    EXPECT_EQ(Fich({"find", "--json", "nchen", "world.txt"}).output,
              "{\"file\":\"world.txt\",\"record\":1,\"text\":\"" + kLines[0] + "\\n\"}\n");
    // Printed as they are; found by a plain ASCII key.
    Outcome shown = Fich({"export", "W.fic"});
    std::string expected;
    for (size_t i = 0; i < kLines.size(); ++i) {
      if (i > 0) expected += "\n";
      expected += "W.fic:" + std::to_string(i + 1) + ":" + kLines[i] + "\n";
    }
    EXPECT_EQ(shown.output, expected);
    EXPECT_EQ(Fich({"find", "Gda", "W.fic"}).output.find("W.fic:4:" + kLines[3]), 0u);

    // export --json and import --json give back the same bytes.
    Outcome json = Fich({"export", "--json", "W.fic"});
    ASSERT_EQ(json.status, 0);
    EXPECT_NE(json.output.find(kLines[2]), std::string::npos) << json.output;
    WriteFile("w.jsonl", json.output);
    ASSERT_EQ(Fich({"create", "C.fic", "--record-length", "64", "--encoding", "utf-8"}).status, 0);
    ASSERT_EQ(Fich({"import", "--json", "w.jsonl", "C.fic"}).status, 0);
    EXPECT_EQ(ReadFile("C.fic").substr(256), stored.substr(256));
    for (const char* name : {"W.fic", "W.map", "C.fic", "C.map"}) {
      ASSERT_EQ(std::remove((dir_ + "/" + name).c_str()), 0);
    }
  }
}

TEST_F(EncodingTest, Utf8TextIntoACodePage437FileIsConvertedAndCounted) {
  WriteFile("world.txt", Text());
  ASSERT_EQ(Fich({"create", "P.fic", "--record-length", "64", "--encoding", "cp437"}).status, 0);
  Outcome imported = Fich({"import", "world.txt", "P.fic"});
  ASSERT_EQ(imported.status, 0) << imported.errors;
  // Greek: 7 letters the code page lacks (it has δ and α); Japanese: 4;
  // Polish: Ł, ź and ń.
  EXPECT_EQ(imported.errors,
            "fich: P.fic: 14 characters had no code page 437 byte and became ?\n"
            "fich: P.fic: 5 records added, 1 to 5\n");
  const std::string stored = ReadFile("P.fic");
  EXPECT_EQ(stored.substr(256, 24), std::string("M\x81ller, M\x81nchen, Stra\xE1"
                                                "e\n"));
  EXPECT_EQ(stored.substr(256 + 64 * 2, 5), "????\n");
  // Shown again as UTF-8 through the code page's glyphs.
  EXPECT_EQ(Fich({"show", "P.fic", "5"}).output, "P.fic:5:" + kLines[4] + "\n");

  // import --json into a code page 437 file refuses what it cannot hold.
  ASSERT_EQ(Fich({"create", "U.fic", "--record-length", "64", "--encoding", "utf-8"}).status, 0);
  ASSERT_EQ(Fich({"import", "world.txt", "U.fic"}).status, 0);
  WriteFile("u.jsonl", Fich({"export", "--json", "U.fic"}).output);
  ASSERT_EQ(Fich({"create", "Q.fic", "--record-length", "64"}).status, 0);
  Outcome refused = Fich({"import", "--json", "u.jsonl", "Q.fic"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("u.jsonl:2: the text holds a character that code page 437 has no "
                                "byte for"),
            std::string::npos)
      << refused.errors;
}

}  // namespace
