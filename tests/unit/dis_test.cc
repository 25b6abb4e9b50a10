#include "tools/tarnvel-dis/dis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "briefing_file/briefing_writer.h"
#include "model/briefing.h"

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

struct DisRun {
  int status;
  std::string out;
  std::string err;
};

DisRun run(const std::string& input) {
  const char* const argv[] = {"tarnvel-dis", input.c_str()};
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_dis(2, argv, out, err);
  return {status, out.str(), err.str()};
}

// A self-check that runs out of memory has not reproduced the file: the run
// ends as running out of memory anywhere does (the entry point prints
// "Out of memory." and gives status 1), never with status 0, and -o
// publishes nothing.
TEST(DisTest, ASelfCheckOutOfMemoryIsNoReproduction) {
  const std::string input = TARNVEL_SOURCE_DIR "/tests/golden/dis/readback_demo/IN.BRF";
  ASSERT_EQ(run(input).status, kDisReproduced);
  const std::string output = testing::TempDir() + "self_check_out_of_memory.B";
  std::remove(output.c_str());
  for (const bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "-o" : "standard output");
    const char* const argv[] = {"tarnvel-dis", input.c_str(), "-o", output.c_str()};
    std::ostringstream out;
    std::ostringstream err;
    fail_next_self_check_for_testing();
    EXPECT_THROW(run_dis(to_file ? 4 : 2, argv, out, err), std::bad_alloc);
    EXPECT_NE(access(output.c_str(), F_OK), 0);
  }
}

// Writes `bytes`, then `endless` over and over until the reader goes away,
// into the FIFO at `path`, on a thread of its own whose SIGPIPE is blocked,
// so that a write to a FIFO no longer read fails instead.
std::thread fifo_writer(const std::string& path, std::string bytes, std::string endless = {}) {
  return std::thread([path, bytes = std::move(bytes), endless = std::move(endless)] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const auto put = [fd](const std::string& block) {
      for (std::size_t done = 0; done < block.size();) {
        const ssize_t wrote = write(fd, block.data() + done, block.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
      }
      return true;
    };
    if (put(bytes)) {
      while (!endless.empty() && put(endless)) {
      }
    }
    close(fd);
  });
}

// Forty texts of 1,000 characters: more than 64 KiB, so that the
// self-check compares in several blocks.
std::string long_briefing() {
  Briefing briefing;
  briefing.page_count = 1;
  briefing.pages.emplace_back();
  for (int t = 0; t < 40; ++t) {
    BriefingText text;
    text.length = 1000;
    for (int i = 0; i < 200; ++i) text.chars += "word ";
    text.highlight.assign(1000, 0);
    briefing.texts.push_back(text);
  }
  return briefing_bytes(briefing);
}

// Highlight bytes of 2, which the source gives as 1, make the self-check
// find the bytes it names, whether the file is read again from its offsets
// or, from a FIFO that cannot be, kept as read: one byte right before a
// block boundary of the comparison, with the block after it the same; and
// more ranges than are listed, the rest counted.
TEST(DisTest, TheSelfCheckFindsEveryDifferenceInAFileOrAFifo) {
  const std::string file = long_briefing();
  // Text 33 begins at 388 + 32 * 2002 = 64452; its highlight bytes run
  // from 65454 to 66453.
  ASSERT_EQ(file.size(), 388u + 40 * 2002 + 32);
  struct Case {
    const char* name;
    std::vector<std::size_t> twos;
    std::string last_line;
  };
  std::vector<std::size_t> many;
  // Three apart in each text, whose marks then still fit the text.
  for (std::size_t t = 0; t < 40; ++t) {
    for (const std::size_t i : {100, 300, 500}) many.push_back(388 + 2002 * t + 1002 + i);
  }
  const Case cases[] = {
      {"before a block boundary",
       {0xFFFF},
       "error: the source written assembles to other bytes at 0xFFFF to 0xFFFF"},
      {"more ranges than are listed", many, "error: ... and 20 more like this"},
  };
  const std::string dir = testing::TempDir();
  for (const Case& c : cases) {
    std::string bytes = file;
    for (const std::size_t at : c.twos) {
      ASSERT_EQ(bytes[at], 0);
      bytes[at] = 2;
    }
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fifo ? ", FIFO" : ", file"));
      const std::string path = dir + "dis_self_check.BRF";
      std::remove(path.c_str());
      std::thread writer;
      if (fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        writer = fifo_writer(path, bytes);
      } else {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        ASSERT_EQ(std::fclose(out), 0);
      }
      const DisRun result = run(path);
      if (writer.joinable()) writer.join();
      std::remove(path.c_str());
      EXPECT_EQ(result.status, kDisNotReproduced);
      const std::string expected_end = path + ": " + c.last_line + "\n";
      ASSERT_GE(result.err.size(), expected_end.size()) << result.err;
      EXPECT_EQ(result.err.substr(result.err.size() - expected_end.size()), expected_end)
          << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
      EXPECT_EQ(result.err.find("cannot read the file again"), std::string::npos);
    }
  }
}

// A file of the older form, whose text block ends after its text and 16
// empty entries, is reproduced by a source whose file has the 14 entries it
// lacks appended, whether the file is read again from its offsets or kept as
// read from a FIFO; here the 28 appended bytes straddle a block boundary of
// the comparison. A byte more or less is not the older form.
TEST(DisTest, TheSelfCheckReproducesAFileOfTheOlderForm) {
  Briefing briefing;
  briefing.page_count = 1;
  BriefingPage& page = briefing.pages.emplace_back();
  for (int16_t e = 0; e < 16275; ++e) {
    page.event_words.push_back(e);
    page.event_words.push_back(10);  // clear_text
  }
  page.length = static_cast<int16_t>(page.event_words.size());
  briefing.texts.push_back({2, "GO", {0, 1}});
  const std::string today = briefing_bytes(briefing);
  const std::string older = today.substr(0, today.size() - 28);
  ASSERT_EQ(older.size(), 65536u - 10);
  struct Case {
    std::string bytes;
    int status;
    std::string last_line;
  };
  const Case cases[] = {
      {older, kDisReproduced,
       "offset 0xFFF6: note: written again with the text block's 32 entries"},
      {today, kDisReproduced, ""},
      {older + std::string(1, '\0'), kDisUnreadable,
       // Where the text ends, 32 bytes before the end of the older form.
       "offset 0xFFD6: error: text block: 1 byte left before the 32-byte trailer"},
  };
  const std::string dir = testing::TempDir();
  for (const Case& c : cases) {
    for (const bool fifo : {false, true}) {
      SCOPED_TRACE(std::to_string(c.bytes.size()) + (fifo ? ", FIFO" : ", file"));
      const std::string path = dir + "dis_older_form.BRF";
      std::remove(path.c_str());
      std::thread writer;
      if (fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        writer = fifo_writer(path, c.bytes);
      } else {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), out), c.bytes.size());
        ASSERT_EQ(std::fclose(out), 0);
      }
      const DisRun result = run(path);
      if (writer.joinable()) writer.join();
      std::remove(path.c_str());
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.err, c.last_line.empty() ? "" : path + ": " + c.last_line + "\n");
    }
  }
}

// A device or an endless pipe is read only as far as a briefing file with
// the head read so far can go: here the head already holds what the reader
// refuses, and the run ends with its error.
TEST(DisTest, EndlessInputsStopWithAnError) {
  EXPECT_EQ(run("/dev/zero").err,
            "/dev/zero: offset 0x0000: warning: file header: first word is 0, expected 2\n"
            "/dev/zero: offset 0x0004: error: file header: coordinate set count 0 is not 1 or 2\n");
  // A header, a map block and then 0xFF bytes without end: a page count
  // of -1.
  std::string head = long_briefing().substr(0, 108);
  const std::string path = testing::TempDir() + "dis_endless.BRF";
  std::remove(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::thread writer = fifo_writer(path, head, std::string(1 << 16, '\xff'));
  const DisRun result = run(path);
  writer.join();
  std::remove(path.c_str());
  EXPECT_EQ(result.status, kDisUnreadable);
  EXPECT_EQ(result.err,
            path +
                ": offset 0x006C: error: page block: page count -1 is less than the one "
                "page a briefing holds\n");
}

}  // namespace
}  // namespace tarnvel
