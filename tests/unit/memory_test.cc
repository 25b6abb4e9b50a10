#include "platform/memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace tarnvel {
namespace {

// Bytes that differ from one position to the next, so that a block read
// twice, skipped or misplaced shows.
std::string varied_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return bytes;
}

// Files on both sides of the size from which the bytes get memory of their
// own, read whole and exactly, again after a release, and from a pipe,
// whose size is not known beforehand.
TEST(FileBytesTest, ReadsEveryFileWholeAndExactly) {
  const std::string path = testing::TempDir() + "file_bytes_test.bin";
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, (std::size_t{1} << 20) - 1, std::size_t{1} << 20,
        (std::size_t{1} << 20) + 4097, (std::size_t{3} << 20) + 5}) {
    SCOPED_TRACE(size);
    const std::string bytes = varied_bytes(size);
    std::remove(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);

    FileBytes read;
    for (int pass = 0; pass < 2; ++pass) {
      const int fd = open_for_reading(path.c_str());
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(read.read(fd));
      close_file(fd);
      ASSERT_EQ(read.size(), size);
      EXPECT_TRUE(read.view() == bytes);
    }
    read.release();
    EXPECT_EQ(read.size(), 0u);

    int fds[2];
    ASSERT_TRUE(make_pipe(fds));
    std::thread writer([&] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const long wrote = write_some(fds[1], bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      close_file(fds[1]);
    });
    EXPECT_TRUE(read.read(fds[0]));
    writer.join();
    close_file(fds[0]);
    EXPECT_TRUE(read.view() == bytes);
  }
  std::remove(path.c_str());
}

// A file open for writing only cannot be read, whether its bytes would go
// to memory of their own or to a string.
TEST(FileBytesTest, AFailedReadIsReportedAndHoldsNothing) {
  const std::string path = testing::TempDir() + "file_bytes_unreadable.bin";
  for (const std::size_t size : {std::size_t{10}, std::size_t{2} << 20}) {
    SCOPED_TRACE(size);
    std::remove(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string bytes = varied_bytes(size);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    FileBytes read;
    errno = 0;
    EXPECT_FALSE(read.read(fd));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(read.size(), 0u);
    close(fd);
  }
  std::remove(path.c_str());
}

// Bounds for the reads below.
uint64_t kilobytes_100(std::string_view) { return 100000; }
uint64_t megabyte_1(std::string_view) { return 1 << 20; }
// Decides on the first block: nothing after it matters.
uint64_t decided_once_read(std::string_view head) { return head.empty() ? 1 << 20 : 0; }

// Writes zeros into `fd` until its reader goes away, as a device or an
// endless pipe does; SIGPIPE is blocked on the writing thread, so that the
// write fails instead.
std::thread endless_writer(int fd) {
  return std::thread([fd] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const std::string zeros(1 << 16, '\0');
    while (write_some(fd, zeros.data(), zeros.size()) > 0) {
    }
    close_file(fd);
  });
}

// A read bounded by what the input's head allows stops past the bound with
// EFBIG, without reading an endless input to its end or a regular file at
// all; it ends quietly once the bound says the head decides, and reads a
// file within the bound whole.
TEST(FileBytesTest, ABoundedReadStopsPastItsBound) {
  struct Case {
    const char* name;
    std::size_t file_size;  // 0: an endless pipe
    ReadLimit limit;
    bool read;
  };
  const Case cases[] = {
      {"endless pipe past the bound", 0, &kilobytes_100, false},
      {"endless pipe decided by its head", 0, &decided_once_read, true},
      {"small file past the bound", 100001, &kilobytes_100, false},
      {"large file past the bound", (std::size_t{1} << 20) + 1, &megabyte_1, false},
      {"large file within the bound", std::size_t{1} << 20, &megabyte_1, true},
  };
  const std::string path = testing::TempDir() + "file_bytes_bounded.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = -1;
    std::thread writer;
    if (c.file_size == 0) {
      int fds[2];
      ASSERT_TRUE(make_pipe(fds));
      writer = endless_writer(fds[1]);
      fd = fds[0];
    } else {
      std::remove(path.c_str());
      FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      const std::string bytes = varied_bytes(c.file_size);
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
      ASSERT_EQ(std::fclose(file), 0);
      fd = open_for_reading(path.c_str());
      ASSERT_GE(fd, 0);
    }
    FileBytes read;
    errno = 0;
    EXPECT_EQ(read.read(fd, c.limit), c.read);
    if (c.read && c.file_size != 0) {
      EXPECT_EQ(read.size(), c.file_size);
    } else if (c.read) {
      // The first block or two, asked about once a block has come.
      EXPECT_GT(read.size(), 0u);
      EXPECT_LE(read.size(), std::size_t{1} << 17);
    } else {
      EXPECT_EQ(errno, EFBIG);
      EXPECT_EQ(read.size(), 0u);
    }
    close_file(fd);
    if (writer.joinable()) writer.join();
  }
  std::remove(path.c_str());
}

// Memory taken while the heap grows ahead, across several steps, holds what
// was written to it, although a thread of its own faults the same memory in
// meanwhile.
TEST(HeapAheadTest, MemoryTakenWhileTheHeapGrowsAheadKeepsWhatIsWrittenToIt) {
  grow_heap_ahead(0);
  std::vector<std::string> blocks;
  for (std::size_t i = 0; i < 3000; ++i) {
    keep_heap_ahead();
    // Blocks of 20 to 40 KB: 90 MB in all, more than five steps of growth.
    blocks.push_back(varied_bytes(20000 + (i * 7919) % 20000));
    blocks.back()[0] = static_cast<char>(i);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::string expected = varied_bytes(blocks[i].size());
    expected[0] = static_cast<char>(i);
    ASSERT_TRUE(blocks[i] == expected) << i;
  }
}

}  // namespace
}  // namespace tarnvel
