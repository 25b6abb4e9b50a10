#include "platform/publish.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/file_bytes.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;

constexpr PublishTemporary kBothTemporaries[] = {PublishTemporary::kUnnamedWherePossible,
                                                 PublishTemporary::kNamedTemporary};

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ from their neighbours and from any earlier stretch, so
// that a repeated or skipped stretch shows.
std::string varied_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Runs `body` in a child process and gives its wait status; the child exits
// with what `body` returns.
int in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class PublishTest : public testing::TestWithParam<PublishTemporary> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tarnvel-publish-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ / "MISSION.BRF";
  }
  void TearDown() override { fs::remove_all(dir_); }

  PublishResult publish(const std::function<void(ByteSink&)>& produce) const {
    return publish_file(path_.string(), produce, GetParam());
  }
  PublishResult publish(const std::string& bytes) const {
    return publish([&bytes](ByteSink& sink) { put_bytes(sink, bytes.data(), bytes.size()); });
  }
  // The directory holds exactly these names: no temporary file is left.
  void expect_entries(std::set<std::string> names) const { EXPECT_EQ(entries_of(dir_), names); }

  fs::path dir_;
  fs::path path_;
};

std::string temporary_name(const testing::TestParamInfo<PublishTemporary>& param) {
  return param.param == PublishTemporary::kNamedTemporary ? "Named" : "Unnamed";
}

INSTANTIATE_TEST_SUITE_P(Temporaries, PublishTest, testing::ValuesIn(kBothTemporaries),
                         temporary_name);

TEST_P(PublishTest, FileHoldsExactlyTheBytesProduced) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kSinkBlockSize - 1, kSinkBlockSize,
                                 3 * kSinkBlockSize + 17}) {
    SCOPED_TRACE(size);
    const std::string bytes = varied_bytes(size);
    ASSERT_EQ(publish(bytes), PublishResult::kPublished);
    EXPECT_TRUE(file_bytes(path_) == bytes);
    expect_entries({"MISSION.BRF"});
    fs::remove(path_);
  }
}

TEST_P(PublishTest, BytesPutInManyPiecesArriveInOrder) {
  const std::string bytes = varied_bytes(5 * kSinkBlockSize + 3);
  ASSERT_EQ(publish([&bytes](ByteSink& sink) {
              // Pieces of every size up to a block and beyond, crossing block
              // ends at every offset.
              std::size_t at = 0;
              for (std::size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
                const std::size_t take =
                    std::min(piece % (kSinkBlockSize + 999), bytes.size() - at);
                put_bytes(sink, bytes.data() + at, take);
                at += take;
              }
            }),
            PublishResult::kPublished);
  EXPECT_TRUE(file_bytes(path_) == bytes);
}

TEST_P(PublishTest, FileTakesTheModeOfANewFile) {
  const mode_t mask = umask(027);
  const PublishResult result = publish("x");
  umask(mask);
  ASSERT_EQ(result, PublishResult::kPublished);
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0640));
}

TEST_P(PublishTest, NeverReplacesWhatStandsAtTheName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"file", [](const fs::path& at) { write_file(at, "keep me"); }},
      {"empty file", [](const fs::path& at) { write_file(at, ""); }},
      {"directory", [](const fs::path& at) { fs::create_directory(at); }},
      {"dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); }},
      {"link to a file",
       [](const fs::path& at) {
         write_file(at.parent_path() / "target", "keep me");
         fs::create_symlink("target", at);
       }},
      {"fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(path_);
    const std::set<std::string> before = entries_of(dir_);
    const fs::file_status status = fs::symlink_status(path_);
    EXPECT_EQ(publish("new bytes"), PublishResult::kCouldNotCreate);
    EXPECT_EQ(fs::symlink_status(path_).type(), status.type());
    if (fs::is_regular_file(path_)) {
      EXPECT_NE(file_bytes(path_), "new bytes");
    }
    expect_entries(before);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

TEST_P(PublishTest, MissingDirectoryCannotBeCreated) {
  EXPECT_EQ(publish_file((dir_ / "no such folder" / "MISSION.BRF").string(),
                         [](ByteSink& sink) { put_byte(sink, 1); }, GetParam()),
            PublishResult::kCouldNotCreate);
  expect_entries({});
}

TEST_P(PublishTest, FailedWriteLeavesNothing) {
  // A file-size limit below the file's size: the write past it fails.
  const int status = in_child([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return publish(varied_bytes(3 * kSinkBlockSize)) == PublishResult::kCouldNotWrite ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_entries({});
}

TEST_P(PublishTest, ExceptionFromTheProducerLeavesNothing) {
  const std::string bytes = varied_bytes(2 * kSinkBlockSize);
  EXPECT_THROW(publish([&bytes](ByteSink& sink) {
                 put_bytes(sink, bytes.data(), bytes.size());
                 throw std::bad_alloc();
               }),
               std::bad_alloc);
  expect_entries({});
  EXPECT_THROW(publish([](ByteSink&) { throw 7; }), int);
  expect_entries({});
  // The next publication takes the name.
  EXPECT_EQ(publish(bytes), PublishResult::kPublished);
  expect_entries({"MISSION.BRF"});
}

// Another program renames its own file onto the output name while the file
// is being written; whatever happens next, its file stays as it was.
TEST_P(PublishTest, FileRenamedOntoTheNameMeanwhileIsNeverRemoved) {
  struct Case {
    const char* name;
    std::function<void(ByteSink&)> after_plant;
    const char* outcome;
  };
  const Case cases[] = {
      {"the write then completes", [](ByteSink&) {}, "could not create"},
      {"a write then fails",
       [](ByteSink& sink) {
         sink.failed = true;  // as flush_sink marks a write the file refused
       },
       "could not write"},
      {"the producer then throws", [](ByteSink&) { throw std::bad_alloc(); }, "threw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = varied_bytes(kSinkBlockSize + 10);
    const fs::path foreign = dir_ / "foreign";
    std::string outcome = "threw";
    try {
      const PublishResult result = publish([&](ByteSink& sink) {
        put_bytes(sink, bytes.data(), bytes.size());
        write_file(foreign, "theirs");
        fs::rename(foreign, path_);
        c.after_plant(sink);
      });
      outcome = result == PublishResult::kCouldNotCreate  ? "could not create"
                : result == PublishResult::kCouldNotWrite ? "could not write"
                                                          : "published";
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(file_bytes(path_), "theirs");
    expect_entries({"MISSION.BRF"});
    fs::remove(path_);
  }
}

// Valgrind delivers signals by its own rules (some real-time and rare
// signals never reach the program, which then waits for them for ever): the
// tests that end processes by signals run in the other builds.
bool under_valgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

// Every signal whose default action ends the process, and that a handler
// can catch.
std::vector<int> signals_that_end_the_process() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,   SIGPIPE,
                              SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
                              SIGSYS,  SIGPOLL, SIGSTKFLT, SIGPWR};
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    signals.push_back(signal_number);
  }
  return signals;
}

// A signal that ends the process while the file is written removes the
// temporary file; nothing appears at the output name. The signal comes from
// the process itself, from another process, or to another thread of the
// process that does not block it (a thread started without
// SignalsBlockedInNewThreads): the handler then runs on that thread.
TEST_P(PublishTest, SignalThatEndsTheProcessLeavesNothing) {
  if (under_valgrind()) GTEST_SKIP() << "signals under valgrind";
  enum class From { kItself, kAnotherProcess, kAnotherThread };
  for (const From from : {From::kItself, From::kAnotherProcess, From::kAnotherThread}) {
    for (const int signal_number : signals_that_end_the_process()) {
      SCOPED_TRACE(testing::Message()
                   << "signal " << signal_number << " from " << static_cast<int>(from));
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      const pid_t child = fork();
      if (child == 0) {
        close(ready[0]);
        // No core file; the signal's default action is to end the process,
        // whatever the test runner's parent chose (a background job ignores
        // SIGINT, nohup ignores SIGHUP); an ignored signal is meant to stay
        // ignored. A sanitizer's handler of faults is set aside too.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        std::signal(signal_number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const std::string bytes = varied_bytes(2 * kSinkBlockSize);
        publish([&](ByteSink& sink) {
          put_bytes(sink, bytes.data(), bytes.size());
          flush_sink(sink);
          if (from == From::kItself) raise(signal_number);
          if (from == From::kAnotherThread) {
            std::thread([signal_number] {
              pthread_kill(pthread_self(), signal_number);
              // The signal is taken on this thread when the call returns.
              for (;;) pause();
            }).join();
          }
          // The temporary file exists: the parent may send the signal.
          const char byte = 1;
          if (write(ready[1], &byte, 1) != 1) _exit(3);
          for (;;) pause();
        });
        _exit(0);
      }
      close(ready[1]);
      char byte;
      const bool told = read(ready[0], &byte, 1) == 1;
      close(ready[0]);
      if (told) {
        EXPECT_EQ(from, From::kAnotherProcess);
        if (GetParam() == PublishTemporary::kNamedTemporary) {
          // The file is there under its temporary name, until the signal.
          EXPECT_EQ(entries_of(dir_).size(), 1u);
        }
        kill(child, signal_number);
      }
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      expect_entries({});
      // A leftover would fail every later case too.
      fs::remove_all(dir_);
      fs::create_directory(dir_);
    }
  }
}

// A fault of the code itself while the file is written (a write to memory
// that cannot be written) ends the process by its signal as before, once the
// temporary file is gone.
TEST_P(PublishTest, FaultLeavesNothing) {
  if (under_valgrind()) GTEST_SKIP() << "signals under valgrind";
  const int status = in_child([this] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(SIGSEGV, SIG_DFL);
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 2;
    publish([page](ByteSink& sink) {
      put_bytes(sink, "partial", 7);
      flush_sink(sink);
      *static_cast<volatile char*>(page) = 1;
    });
    return 1;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  expect_entries({});
}

// Past a file-size limit, with SIGXFSZ not ignored, the write that crosses
// the limit ends the process by the signal: the temporary file goes first.
TEST_P(PublishTest, FileSizeLimitSignalLeavesNothing) {
  const int status = in_child([this] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    publish(varied_bytes(3 * kSinkBlockSize));
    return 1;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  expect_entries({});
}

// A close that reports a write it could not make (as on a network
// filesystem) fails the publication: nothing appears at the name.
TEST_P(PublishTest, LateWriteErrorReportedByTheCloseLeavesNothing) {
  fail_next_close_for_testing(EIO);
  errno = 0;
  EXPECT_EQ(publish(varied_bytes(kSinkBlockSize + 5)), PublishResult::kCouldNotWrite);
  EXPECT_EQ(errno, EIO);
  expect_entries({});
  EXPECT_EQ(publish("again"), PublishResult::kPublished);
  expect_entries({"MISSION.BRF"});
}

// A failure says why, in errno, for the tools' messages.
TEST_P(PublishTest, FailureLeavesItsReasonInErrno) {
  errno = 0;
  EXPECT_EQ(publish_file((dir_ / "no such folder" / "MISSION.BRF").string(),
                         [](ByteSink& sink) { put_byte(sink, 1); }, GetParam()),
            PublishResult::kCouldNotCreate);
  EXPECT_EQ(errno, ENOENT);
  write_file(path_, "keep me");
  errno = 0;
  EXPECT_EQ(publish("new"), PublishResult::kCouldNotCreate);
  EXPECT_EQ(errno, EEXIST);
  fs::remove(path_);
  const int status = in_child([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    errno = 0;
    if (publish(varied_bytes(3 * kSinkBlockSize)) != PublishResult::kCouldNotWrite) return 3;
    return errno == EFBIG ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_P(PublishTest, SignalsActAsBeforeOnceDone) {
  const int status = in_child([this] {
    // An ignored signal stays ignored during the publication, and after it
    // every signal does what it did before.
    std::signal(SIGHUP, SIG_IGN);
    const PublishResult result = publish([](ByteSink& sink) {
      put_byte(sink, 1);
      raise(SIGHUP);
    });
    if (result != PublishResult::kPublished) return 1;
    struct sigaction action;
    sigaction(SIGHUP, nullptr, &action);
    if (action.sa_handler != SIG_IGN) return 2;
    sigaction(SIGTERM, nullptr, &action);
    if (action.sa_handler != SIG_DFL) return 3;
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    return sigismember(&blocked, SIGTERM) ? 4 : 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_entries({"MISSION.BRF"});
}

TEST(PublishBytesTest, PublishesTheBytesOnce) {
  char name[] = "/tmp/tarnvel-publish-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path dir = name;
  const fs::path path = dir / "page.html";
  EXPECT_EQ(publish_bytes(path.string(), "<p>one</p>"), PublishResult::kPublished);
  EXPECT_EQ(publish_bytes(path.string(), "<p>two</p>"), PublishResult::kCouldNotCreate);
  EXPECT_EQ(file_bytes(path), "<p>one</p>");
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"page.html"});
  fs::remove_all(dir);
}

class ReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tarnvel-replace-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ / "MISSION.B";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path path_;
};

TEST_F(ReplaceTest, ReplacesARegularFileWhole) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{7}, 3 * kSinkBlockSize + 1}) {
    SCOPED_TRACE(size);
    write_file(path_, "the old source, longer than some new ones");
    const std::string bytes = varied_bytes(size);
    ASSERT_EQ(replace_bytes(path_.string(), bytes), PublishResult::kPublished);
    EXPECT_TRUE(file_bytes(path_) == bytes);
    EXPECT_EQ(entries_of(dir_), std::set<std::string>{"MISSION.B"});
  }
}

TEST_F(ReplaceTest, CreatesTheFileWhenNothingStandsThere) {
  ASSERT_EQ(replace_bytes(path_.string(), "new"), PublishResult::kPublished);
  EXPECT_EQ(file_bytes(path_), "new");
  EXPECT_EQ(entries_of(dir_), std::set<std::string>{"MISSION.B"});
}

// The old file's readers keep reading the old bytes: it is a new file that
// takes the name, not the old one rewritten.
TEST_F(ReplaceTest, AnOpenReaderKeepsTheOldBytes) {
  write_file(path_, "old bytes");
  std::ifstream reader(path_, std::ios::binary);
  ASSERT_EQ(replace_bytes(path_.string(), "new bytes, more of them"), PublishResult::kPublished);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old bytes");
  EXPECT_EQ(file_bytes(path_), "new bytes, more of them");
}

TEST_F(ReplaceTest, KeepsThePermissionBitsOrTakesThoseOfANewFile) {
  const mode_t mask = umask(022);
  write_file(path_, "old");
  fs::permissions(path_, fs::perms(0751));
  EXPECT_EQ(replace_bytes(path_.string(), "kept"), PublishResult::kPublished);
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0751));
  EXPECT_EQ(replace_bytes(path_.string(), "new", ReplacePermissions::kNew),
            PublishResult::kPublished);
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0644));
  fs::remove(path_);
  EXPECT_EQ(replace_bytes(path_.string(), "fresh"), PublishResult::kPublished);
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0644));
  umask(mask);
}

TEST_F(ReplaceTest, LeavesAnythingButARegularFileAlone) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"directory", [](const fs::path& at) { fs::create_directory(at); }},
      {"dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); }},
      {"link to a file",
       [](const fs::path& at) {
         write_file(at.parent_path() / "target", "keep me");
         fs::create_symlink("target", at);
       }},
      {"fifo", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(path_);
    const std::set<std::string> before = entries_of(dir_);
    const fs::file_type type = fs::symlink_status(path_).type();
    bool produced = false;
    EXPECT_EQ(replace_file(path_.string(),
                           [&produced](ByteSink& sink) {
                             produced = true;
                             put_byte(sink, 1);
                           }),
              PublishResult::kNotRegularFile);
    EXPECT_FALSE(produced);
    EXPECT_EQ(fs::symlink_status(path_).type(), type);
    EXPECT_EQ(entries_of(dir_), before);
    if (fs::exists(dir_ / "target")) {
      EXPECT_EQ(file_bytes(dir_ / "target"), "keep me");
    }
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

// Something that is not a regular file takes the name while the new file is
// written: it is left alone, and the temporary file goes.
TEST_F(ReplaceTest, DirectoryAppearingMeanwhileIsLeftAlone) {
  write_file(path_, "old");
  EXPECT_EQ(replace_file(path_.string(),
                         [this](ByteSink& sink) {
                           put_byte(sink, 1);
                           fs::remove(path_);
                           fs::create_directory(path_);
                         }),
            PublishResult::kNotRegularFile);
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_EQ(entries_of(dir_), std::set<std::string>{"MISSION.B"});
}

TEST_F(ReplaceTest, FailureLeavesTheOldFileAndNoTemporary) {
  write_file(path_, "old");
  // A producer that throws.
  EXPECT_THROW(replace_file(path_.string(), [](ByteSink&) { throw std::bad_alloc(); }),
               std::bad_alloc);
  // A write past a file-size limit.
  const int status = in_child([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    errno = 0;
    if (replace_bytes(path_.string(), varied_bytes(3 * kSinkBlockSize)) !=
        PublishResult::kCouldNotWrite) {
      return 3;
    }
    return errno == EFBIG ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A close that reports a late write error.
  fail_next_close_for_testing(EIO);
  EXPECT_EQ(replace_bytes(path_.string(), "new"), PublishResult::kCouldNotWrite);
  EXPECT_EQ(errno, EIO);
  // A missing folder.
  EXPECT_EQ(replace_bytes((dir_ / "no such folder" / "X.B").string(), "new"),
            PublishResult::kCouldNotCreate);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(file_bytes(path_), "old");
  EXPECT_EQ(entries_of(dir_), std::set<std::string>{"MISSION.B"});
}

// A signal while the new file is written leaves the old file as it was.
TEST_F(ReplaceTest, SignalLeavesTheOldFileAndNoTemporary) {
  write_file(path_, "old");
  for (const int signal_number : {SIGTERM, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(signal_number);
    const int status = in_child([this, signal_number] {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      std::signal(signal_number, SIG_DFL);
      replace_file(path_.string(), [signal_number](ByteSink& sink) {
        put_bytes(sink, "new", 3);
        flush_sink(sink);
        raise(signal_number);
      });
      return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(file_bytes(path_), "old");
    EXPECT_EQ(entries_of(dir_), std::set<std::string>{"MISSION.B"});
  }
}

}  // namespace
}  // namespace tarnvel
