#include "platform/tool_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>

#include "platform/memory_reserve.h"
#include "platform/publish.h"
#include "support/file_bytes.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

// Where the child's publication goes; a body of run_tool_main takes no
// captures.
std::string g_output;

// Runs run_tool_main with `body` in a child process whose standard error
// goes to `errors`; gives the wait status.
int tool_in_child(ToolBody body, const fs::path& errors) {
  // The child's entry point flushes the C streams: nothing of the parent's
  // may be pending in them.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(90);
    char name[] = "tarnvel-test";
    char* argv[] = {name, nullptr};
    _exit(run_tool_main(1, argv, {"tarnvel-test"}, body));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class ToolMainTest : public testing::Test {
 protected:
  void SetUp() override {
    // The children end by _Exit or abort with memory held, which valgrind's
    // leak check (run in every child) counts against them.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) {
      GTEST_SKIP() << "under valgrind";
    }
    char name[] = "/tmp/tarnvel-tool-main-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directory(dir_ / "out");
    g_output = (dir_ / "out" / "OUT.B").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `body`, expecting "Out of memory." and status 1, and nothing left
  // in out/.
  void expect_out_of_memory(ToolBody body) {
    const int status = tool_in_child(body, dir_ / "errors");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(file_bytes(dir_ / "errors"), "tarnvel-test: Out of memory.\n");
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  }

  fs::path dir_;
};

// Running out of memory while a publication under a temporary name is under
// way: on the main thread, on a thread that lets std::bad_alloc out, in code
// that may not throw.
TEST_F(ToolMainTest, OutOfMemoryAnywhereIsAMessageAndStatusOne) {
  expect_out_of_memory([](int, const char* const*) {
    publish_file(
        g_output,
        [](ByteSink& sink) {
          put_bytes(sink, "partial", 7);
          flush_sink(sink);
          throw std::bad_alloc();
        },
        PublishTemporary::kNamedTemporary);
    return 0;
  });
  expect_out_of_memory([](int, const char* const*) {
    publish_file(
        g_output,
        [](ByteSink& sink) {
          put_bytes(sink, "partial", 7);
          flush_sink(sink);
          std::thread([] { throw std::bad_alloc(); }).join();
        },
        PublishTemporary::kNamedTemporary);
    return 0;
  });
  expect_out_of_memory([](int, const char* const*) {
    publish_file(
        g_output,
        [](ByteSink& sink) {
          put_bytes(sink, "partial", 7);
          flush_sink(sink);
          // Through a pointer, so that the compiler cannot see the throw.
          void (*volatile allocate)() = [] { throw std::bad_alloc(); };
          [allocate]() noexcept { allocate(); }();
        },
        PublishTemporary::kNamedTemporary);
    return 0;
  });
}

// What operator new does when the system has no memory for it: calls the
// new handler until one throws (or none is left).
void fail_allocation() {
  for (;;) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// Two threads run out of memory at the same moment, again and again: each
// gets std::bad_alloc, the reserve is given back once, and the process
// still ends with the message and status 1.
TEST_F(ToolMainTest, TwoThreadsRunningOutAtOnceEachGetBadAlloc) {
  expect_out_of_memory([](int, const char* const*) {
    for (int round = 0; round < 500; ++round) {
      if (!reserve_memory_for_failure()) return 3;
      std::atomic<int> waiting{2};
      std::atomic<int> thrown{0};
      const auto fail = [&] {
        // Both threads leave this at once, and fail together.
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        try {
          fail_allocation();
        } catch (const std::bad_alloc&) {
          thrown.fetch_add(1);
        }
      };
      std::thread first(fail);
      std::thread second(fail);
      first.join();
      second.join();
      if (thrown.load() != 2) return 4;
    }
    reserve_memory_for_failure();
    fail_allocation();
    return 0;
  });
  // Both let it out at once: one message, one end.
  expect_out_of_memory([](int, const char* const*) {
    std::atomic<int> waiting{2};
    const auto fail = [&waiting] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
      }
      fail_allocation();
    };
    std::thread first(fail);
    std::thread second(fail);
    first.join();
    second.join();
    return 0;
  });
}

// Any other exception that escapes still aborts, as it would have, but
// leaves no temporary file.
TEST_F(ToolMainTest, OtherUncaughtExceptionAbortsWithoutLeavingTheTemporaryFile) {
  const int status = tool_in_child(
      [](int, const char* const*) {
        publish_file(
            g_output,
            [](ByteSink& sink) {
              put_bytes(sink, "partial", 7);
              flush_sink(sink);
              std::thread([] { throw 7; }).join();
            },
            PublishTemporary::kNamedTemporary);
        return 0;
      },
      dir_ / "errors");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

}  // namespace
}  // namespace tarnvel
