#include "platform/publish.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <set>
#include <string>

namespace tarnvel {
namespace {

namespace fs = std::filesystem;

constexpr PublishTemporary kBothTemporaries[] = {PublishTemporary::kUnnamedWherePossible,
                                                 PublishTemporary::kNamedTemporary};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    EXPECT_TRUE(read_file(path_) == bytes);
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
  EXPECT_TRUE(read_file(path_) == bytes);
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
      EXPECT_NE(read_file(path_), "new bytes");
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
    EXPECT_EQ(read_file(path_), "theirs");
    expect_entries({"MISSION.BRF"});
    fs::remove(path_);
  }
}

// A signal that ends the process while the file is written removes the
// temporary file; nothing appears at the output name.
TEST_P(PublishTest, SignalThatEndsTheProcessLeavesNothing) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(signal_number);
    const int status = in_child([this, signal_number] {
      // The signal's default action is to end the process, whatever the
      // test runner's parent chose (a background job ignores SIGINT, nohup
      // ignores SIGHUP); an ignored signal is meant to stay ignored.
      std::signal(signal_number, SIG_DFL);
      const std::string bytes = varied_bytes(2 * kSinkBlockSize);
      publish([&](ByteSink& sink) {
        put_bytes(sink, bytes.data(), bytes.size());
        raise(signal_number);
      });
      return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    expect_entries({});
  }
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
  EXPECT_EQ(read_file(path), "<p>one</p>");
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"page.html"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarnvel
