#include "shell/program_end.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "shell/start_up.h"
#include "testing/test_session.h"

namespace fich {
namespace {

using testing::ProgramEnded;
using testing::TestSession;

TEST(ProgramEndTest, FailedLastPrintJobIsToldOnStandardError) {
  struct Case {
    int port;            // the port printed on, -1 for none
    const char* reason;  // set as the failure of its jobs, or null
    const char* message;
    std::string errors;
  };
  const Case cases[] = {
      {0, "no queue", nullptr, "fich: printer 1: no queue"},
      {1, "no queue", "fich: keyboard input ended",
       "fich: printer 2: no queue\nfich: keyboard input ended"},
      {0, "", nullptr, "fich: printer 1: not ready"},
      {0, nullptr, "fich: keyboard input ended", "fich: keyboard input ended"},
      {-1, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errors);
    TestSession t;
    InitialiseState(t.session);
    if (c.reason != nullptr) t.printer.SetJobFailure(c.port, c.reason);
    if (c.port >= 0) PrinterWrite(t.session, c.port, 'a');
    const ProgramEnded end = t.RunUntilEnd([&c](Session& s) { EndProgram(s, 7, c.message); });
    EXPECT_EQ(end.status, 7);
    EXPECT_EQ(end.message, c.errors);
  }
}

TEST(ProgramEndTest, EveryFileASlotHoldsIsClosedOpenOrNot) {
  TestSession t;
  InitialiseState(t.session);
  t.files.PutFile("LIST.fic", "cards");
  t.files.PutFile("NOTES.TXT", "text");
  t.files.PutFile("NOTES.map", "map");
  // Slot 0 open; slot 1 holds its text file and index with its Open cut
  // short at a question, so it is not marked open.
  FileSlot* slots = t.session.storage.slots;
  slots[0].status = SlotStatus::kOpen;
  slots[0].sourceHandle = t.files.Open("LIST.fic");
  slots[1].sourceHandle = t.files.Open("NOTES.TXT");
  slots[1].indexHandle = t.files.Open("NOTES.map");
  ASSERT_EQ(t.files.OpenHandles().size(), 3u);
  t.RunUntilEnd([](Session& s) { EndProgram(s, 0, nullptr); });
  EXPECT_TRUE(t.files.OpenHandles().empty());
}

}  // namespace
}  // namespace fich
