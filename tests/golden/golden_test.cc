// Runs the tools end to end on every case under the golden directory and
// compares what they print, their exit status and the files they leave
// behind.
//
// A case is a directory holding:
//   MISSION.B (any files)  copied into an empty working directory first;
//                          a case needs expected.stdout or a MISSION.B;
//   tool                   optional: the command to run (default: tarnvel);
//   args                   optional: the arguments, one per line
//                          (default: MISSION.B; an empty file: none);
//   fsize_limit            optional: a file-size limit in bytes for the run,
//                          which runs with SIGXFSZ ignored, as a shell that
//                          sets the limit would leave it;
//   fsize_default_signal   optional, with fsize_limit: SIGXFSZ keeps its
//                          default action (ending the process), so that only
//                          the tool's own handling of it keeps it running;
//   posix_only             optional: why the case cannot run against the
//                          Windows executables (a Unix symbolic link, which
//                          wine shows them as a plain file); skipped there;
//   expected.stdout        what the command prints on standard output;
//   expected.stderr        optional: what it prints on standard error, which
//                          must otherwise stay empty;
//   expected.status        its exit status;
//   expected.BRF or        optional: the one file the run must create,
//   expected.file          compared byte for byte;
//   expected.created       optional: the names of the files the run must
//                          create, one per line, contents not compared.
// Without expected.BRF, expected.file or expected.created the run must
// create nothing. Names are paths relative to the working directory, files
// in folders included; a file of the case whose bytes the run changes counts
// as created. The run must remove nothing.
//
// The cases are those under tests/golden, or under TARNVEL_GOLDEN_CASES
// when it is set. The tools are taken from the build tree;
// TARNVEL_GOLDEN_TOOL_DIR, TARNVEL_GOLDEN_EXE_SUFFIX and
// TARNVEL_GOLDEN_WRAPPER (a command and its arguments, split at spaces, put
// before the tool) run other builds of them, such as the Windows
// executables under an emulator. A run the wrapper itself could not start,
// as its error lines on standard error and no output say, is run again
// (twice at most) rather than taken as the tool's.
//
// TARNVEL_REBASE=1 rewrites the expectations from what the command does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

using tarnvel::test_support::file_bytes;

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

const fs::path kCasesDir = env_or("TARNVEL_GOLDEN_CASES", TARNVEL_GOLDEN_DIR);

// The command line that starts `tool`: the wrapper's words, if any, then
// the tool's executable.
std::vector<std::string> tool_command(const std::string& tool) {
  std::vector<std::string> words;
  std::istringstream wrapper(env_or("TARNVEL_GOLDEN_WRAPPER", ""));
  for (std::string word; wrapper >> word;) words.push_back(word);
  const fs::path dir = env_or("TARNVEL_GOLDEN_TOOL_DIR", TARNVEL_TOOL_DIR);
  words.push_back((dir / (tool + env_or("TARNVEL_GOLDEN_EXE_SUFFIX", ""))).string());
  return words;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool is_case_file(const std::string& name) {
  return name == "args" || name == "tool" || name == "fsize_limit" ||
         name == "fsize_default_signal" || name == "posix_only" || name.rfind("expected.", 0) == 0;
}

std::string case_tool(const fs::path& dir) {
  if (!fs::exists(dir / "tool")) return "tarnvel";
  std::string tool = file_bytes(dir / "tool");
  while (!tool.empty() && (tool.back() == '\n' || tool.back() == '\r')) tool.pop_back();
  return tool;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> case_args(const fs::path& dir) {
  if (!fs::exists(dir / "args")) return {"MISSION.B"};
  return lines_of(file_bytes(dir / "args"));
}

// The entries under `dir`, folders included, as paths relative to it; links
// to folders are not followed.
std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).generic_string());
  }
  return names;
}

// The bytes of every regular file under `dir` (not of links), by the names
// entries_of gives.
std::map<std::string, std::string> regular_files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (fs::is_regular_file(fs::symlink_status(entry.path()))) {
      files[fs::relative(entry.path(), dir).generic_string()] = file_bytes(entry.path());
    }
  }
  return files;
}

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

// Reads both pipes to their end at once, so that neither can fill up and
// stall the tool.
void drain(int out_fd, int err_fd, Outcome& run) {
  pollfd ends[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open_ends = 2;
  char chunk[4096];
  while (open_ends > 0) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      const ssize_t got = read(ends[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        into[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(ends[i].fd);
        ends[i].fd = -1;
        --open_ends;
      }
    }
  }
}

// Runs `command` with `args` in `work` and captures its standard output and
// error through pipes, so that a file-size limit applies to the files it
// writes alone. With the limit, SIGXFSZ is ignored unless `default_signal`.
Outcome run_tool(const fs::path& work, std::vector<std::string> command,
                 const std::vector<std::string>& args, long fsize_limit, bool default_signal) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0) return {};
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return {};
  }
  command.insert(command.end(), args.begin(), args.end());
  const pid_t child = fork();
  if (child == 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (dup2(out_pipe[1], STDOUT_FILENO) < 0 || dup2(err_pipe[1], STDERR_FILENO) < 0 ||
        chdir(work.c_str()) != 0) {
      _exit(127);
    }
    if (fsize_limit >= 0) {
      std::signal(SIGXFSZ, default_signal ? SIG_DFL : SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(fsize_limit), static_cast<rlim_t>(fsize_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome run;
  drain(out_pipe[0], err_pipe[0], run);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}

// A run that the wrapper could not start: nothing from the tool, and the
// wrapper's own error lines on standard error ("err:CHANNEL:FUNCTION ...",
// as wine writes them when WINEDEBUG lets its errors through), a form that
// no tool's message takes. Wine fails so now and then as it starts, before
// the tool runs (the heap placed where it must map its shared data).
bool wrapper_failed(const Outcome& run) {
  return run.out.empty() &&
         (run.err.rfind("err:", 0) == 0 || run.err.find("\nerr:") != std::string::npos);
}

// A case is a directory holding expected.stdout or, before its first
// rebase, a MISSION.B; the directories inside a case belong to it.
std::vector<std::string> find_cases() {
  std::vector<std::string> cases;
  for (auto it = fs::recursive_directory_iterator(kCasesDir); it != fs::end(it); ++it) {
    const fs::path& dir = it->path();
    if (!it->is_directory()) continue;
    if (fs::exists(dir / "expected.stdout") || fs::exists(dir / "MISSION.B")) {
      cases.push_back(fs::relative(dir, kCasesDir).string());
      it.disable_recursion_pending();
    }
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

class GoldenTest : public testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, MatchesExpectations) {
  const fs::path dir = kCasesDir / GetParam();
  if (fs::exists(dir / "posix_only") && env_or("TARNVEL_GOLDEN_EXE_SUFFIX", "") == ".exe") {
    GTEST_SKIP() << file_bytes(dir / "posix_only");
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("tarnvel-golden-" + std::to_string(getpid()) + "-" +
                                   std::to_string(std::hash<std::string>{}(GetParam())));
  const fs::path work = scratch / "work";
  fs::remove_all(scratch);
  fs::create_directories(work);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (is_case_file(name)) continue;
    fs::copy(entry.path(), work / name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  const std::set<std::string> before = entries_of(work);
  const std::map<std::string, std::string> files_before = regular_files_of(work);
  const long fsize_limit =
      fs::exists(dir / "fsize_limit") ? std::stol(file_bytes(dir / "fsize_limit")) : -1;

  const bool default_signal = fs::exists(dir / "fsize_default_signal");
  const std::vector<std::string> command = tool_command(case_tool(dir));
  Outcome run = run_tool(work, command, case_args(dir), fsize_limit, default_signal);
  // A wrapper that failed to start the tool (and changed nothing) is no
  // failure of the tool: the case runs again, twice at most, saying so.
  for (int again = 0; again < 2 && wrapper_failed(run) && entries_of(work) == before; ++again) {
    std::cerr << GetParam() << ": the wrapper could not start the tool, running it again:\n"
              << run.err;
    run = run_tool(work, command, case_args(dir), fsize_limit, default_signal);
  }
  if (wrapper_failed(run)) ADD_FAILURE() << "the wrapper could not start the tool:\n" << run.err;

  // A file whose bytes the run changed counts as created; nothing may be
  // removed. A folder the run made counts through the files in it.
  std::vector<std::string> created;
  const std::set<std::string> after = entries_of(work);
  for (const std::string& name : after) {
    if (before.count(name) == 0 && fs::is_directory(fs::symlink_status(work / name))) continue;
    const auto old_file = files_before.find(name);
    if (before.count(name) == 0 ||
        (old_file != files_before.end() && fs::is_regular_file(fs::symlink_status(work / name)) &&
         file_bytes(work / name) != old_file->second)) {
      created.push_back(name);
    }
  }
  for (const std::string& name : before) {
    EXPECT_EQ(after.count(name), 1u) << "the run removed " << name;
  }
  const fs::path expected_stderr = dir / "expected.stderr";
  const fs::path expected_created = dir / "expected.created";
  fs::path expected_file = dir / "expected.BRF";
  if (!fs::exists(expected_file)) expected_file = dir / "expected.file";

  if (std::getenv("TARNVEL_REBASE") != nullptr) {
    write_file(dir / "expected.stdout", run.out);
    write_file(dir / "expected.status", std::to_string(run.status) + "\n");
    fs::remove(expected_stderr);
    if (!run.err.empty()) write_file(expected_stderr, run.err);
    if (fs::exists(expected_created)) {
      std::string names;
      for (const std::string& name : created) names += name + "\n";
      write_file(expected_created, names);
    } else {
      fs::remove(dir / "expected.BRF");
      fs::remove(dir / "expected.file");
      if (created.size() == 1) {
        const bool brf =
            created[0].size() >= 3 && created[0].compare(created[0].size() - 3, 3, "BRF") == 0;
        fs::copy_file(work / created[0], dir / (brf ? "expected.BRF" : "expected.file"));
      }
    }
  } else {
    EXPECT_EQ(run.out, file_bytes(dir / "expected.stdout"));
    EXPECT_EQ(run.err, fs::exists(expected_stderr) ? file_bytes(expected_stderr) : "");
    EXPECT_EQ(run.status, std::stoi(file_bytes(dir / "expected.status")));
    if (fs::exists(expected_created)) {
      EXPECT_EQ(created, lines_of(file_bytes(expected_created)));
    } else if (fs::exists(expected_file)) {
      ASSERT_EQ(created.size(), 1u) << "the run must create exactly one file";
      EXPECT_EQ(file_bytes(work / created[0]), file_bytes(expected_file))
          << "file " << created[0] << " differs";
    } else {
      EXPECT_TRUE(created.empty()) << "the run left " << created[0] << " behind";
    }
  }
  fs::remove_all(scratch);
}

std::string case_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, testing::ValuesIn(find_cases()), case_name);

}  // namespace
