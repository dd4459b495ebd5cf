// A session over test doubles, with helpers to run the program in it and
// read the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "edit/record_commands.h"
#include "session.h"
#include "shell/program_end.h"
#include "testing/doubles.h"
#include "testing/doubles_session.h"
#include "testing/memory_file_services.h"

namespace fich::testing {

// The session over doubles and in-memory files, ending as the program
// ends, whose browse menu's Edit runs the editor.
struct TestSession : DoublesSession {
  TestSession() {
    session.endProgram = EndProgram;
    session.editRecord = EditCurrentRecord;
  }

  // Runs `body` until the program ends (it must: the keys run out at last)
  // and returns how it ended.
  template <typename Body>
  ProgramEnded RunUntilEnd(Body body) {
    try {
      body(session);
    } catch (const ProgramEnded& ended) {
      return ended;
    }
    return ProgramEnded{-1, "the program did not end", ""};
  }

  // Runs `body` on `keys`, which must return having read every key.
  template <typename Body>
  void RunReadingEveryKey(const std::string& keys, Body body) {
    this->keys.Add(keys);
    ProgramEnded end = RunUntilEnd(body);
    ASSERT_EQ(end.status, -1) << "the keys ran out";
    EXPECT_EQ(this->keys.remaining(), 0u);
  }

  // `count` cells of row `row` from column `from` as text (code page bytes
  // as they are); the whole row by default.
  std::string Row(int row, int from = 0, int count = kScreenCols) const;
  uint8_t Attr(int row, int col) const { return session.screen.cell(row, col).attr; }
  // Row `row` of the screen as it stood at key read `i` (screens recorded),
  // as UTF-8 text.
  std::string ScreenRow(size_t i, int row) const;
};

// The first 80 characters of `text`, padded with blanks: a screen row.
std::string Padded(const std::string& text);

// Row `row` (0-24) of a screen dump, as UTF-8 text.
std::string DumpRow(const std::string& dump, int row);
// The attribute of a cell in a screen dump.
int DumpAttr(const std::string& dump, int row, int col);

}  // namespace fich::testing
