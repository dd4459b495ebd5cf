#include "platform/headless.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/screen_model.h"

namespace fich {
namespace {

// A key as the test writes it: a key byte, or a character key as its
// scalar value; -1 for the end of input.
int Key(const KeyRead& read) {
  if (read.event == KeyEvent::kCharacter) return static_cast<int>(read.character);
  if (read.event == KeyEvent::kByte) return read.byte;
  return -1;
}

// Writes `first` into a pipe, and `second` a moment later from another
// thread, then closes it; gives every key StreamKeys reads, up to the end.
std::vector<int> ReadAcrossWrites(const std::string& first, const std::string& second) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(fds[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    close(fds[1]);
  });
  StreamKeys keys(fds[0]);
  ScreenModel screen;
  std::vector<int> got;
  for (int key = 0; key != -1;) {
    key = Key(keys.ReadKey(screen));
    got.push_back(key);
  }
  writer.join();
  close(fds[0]);
  return got;
}

// A character whose bytes arrive in two reads is still one key; one that
// the end of input cuts is its bytes in 7 bits, as every high byte was.
TEST(StreamKeysTest, ACharacterSplitAcrossReadsIsOneKey) {
  EXPECT_EQ(ReadAcrossWrites("a\xc3", "\xa9z"), (std::vector<int>{'a', 0xE9, 'z', -1}));
  EXPECT_EQ(ReadAcrossWrites("\xf0\x9f", "\x98\x80"), (std::vector<int>{0x1F600, -1}));
  EXPECT_EQ(ReadAcrossWrites("b", "\xe6\x9d"), (std::vector<int>{'b', 0x66, 0x1D, -1}));
}

}  // namespace
}  // namespace fich
