// Runs the tarnvel command end to end on every case under the golden
// directory and compares what it prints, its exit status and the briefing
// file it leaves behind.
//
// A case is a directory holding:
//   MISSION.B (any files)  copied into an empty working directory first;
//                          a case needs expected.stdout or a MISSION.B;
//   args                   optional: the arguments, one per line
//                          (default: MISSION.B; an empty file: none);
//   fsize_limit            optional: a file-size limit in bytes for the run;
//   expected.stdout        what the command prints;
//   expected.status        its exit status;
//   expected.BRF           optional: the one file the run must create. When
//                          it is missing, the run must create nothing.
//
// TARNVEL_REBASE=1 rewrites the expectations from what the command does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kCasesDir = TARNVEL_GOLDEN_DIR;
const fs::path kTarnvel = TARNVEL_BINARY;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool is_case_file(const std::string& name) {
  return name == "args" || name == "fsize_limit" || name.rfind("expected.", 0) == 0;
}

std::vector<std::string> case_args(const fs::path& dir) {
  if (!fs::exists(dir / "args")) return {"MISSION.B"};
  std::vector<std::string> args;
  std::istringstream lines(read_file(dir / "args"));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  return args;
}

std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

struct Outcome {
  std::string out;
  int status = -1;
};

// Runs tarnvel in `work` with `args` and captures its standard output
// through a pipe, so that a file-size limit applies to the briefing file
// alone.
Outcome run_tarnvel(const fs::path& work, const std::vector<std::string>& args, long fsize_limit) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    if (dup2(pipe_ends[1], STDOUT_FILENO) < 0 || chdir(work.c_str()) != 0) _exit(127);
    if (fsize_limit >= 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(fsize_limit), static_cast<rlim_t>(fsize_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(kTarnvel.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  Outcome run;
  char chunk[4096];
  for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
    if (got > 0)
      run.out.append(chunk, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      break;
  }
  close(pipe_ends[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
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
  const long fsize_limit =
      fs::exists(dir / "fsize_limit") ? std::stol(read_file(dir / "fsize_limit")) : -1;

  const Outcome run = run_tarnvel(work, case_args(dir), fsize_limit);

  std::vector<std::string> created;
  for (const std::string& name : entries_of(work)) {
    if (before.count(name) == 0) created.push_back(name);
  }
  const fs::path expected_brf = dir / "expected.BRF";

  if (std::getenv("TARNVEL_REBASE") != nullptr) {
    write_file(dir / "expected.stdout", run.out);
    write_file(dir / "expected.status", std::to_string(run.status) + "\n");
    fs::remove(expected_brf);
    if (created.size() == 1) fs::copy_file(work / created[0], expected_brf);
  } else {
    EXPECT_EQ(run.out, read_file(dir / "expected.stdout"));
    EXPECT_EQ(run.status, std::stoi(read_file(dir / "expected.status")));
    if (fs::exists(expected_brf)) {
      ASSERT_EQ(created.size(), 1u) << "the run must create exactly the briefing file";
      EXPECT_EQ(read_file(work / created[0]), read_file(expected_brf))
          << "briefing file " << created[0] << " differs";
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
