#include "tools/tarnvel-dis/dis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace tarnvel {
namespace {

// With room for one more open file, the briefing file can be opened but the
// self-check's pipe cannot be made: the run ends with a message and status 1,
// having written nothing.
TEST(DisTest, ASelfCheckThatCannotStartEndsTheRunWithAMessage) {
  const std::string input = TARNVEL_SOURCE_DIR "/tests/golden/dis/readback_demo/IN.BRF";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor: the briefing file gets it, the pipe's two
  // would have to lie beyond the limit.
  const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowest) + 2;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

  const char* const argv[] = {"tarnvel-dis", input.c_str()};
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_dis(2, argv, out, err);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  EXPECT_EQ(status, kDisUnreadable);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), input + ": error: cannot start the self-check: Too many open files\n");
}

}  // namespace
}  // namespace tarnvel
