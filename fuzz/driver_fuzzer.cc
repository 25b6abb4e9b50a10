// Runs the tarnvel command on arbitrary bytes written to a source file and
// checks that it does exactly what the in-memory assembly does: the same
// messages after the banner, the same failure or closing line, the same exit
// status, and a briefing file with the same bytes, or none when it failed.
// The command reads its source through the file reader and writes through
// the file sink, so this holds the two roads through the library together.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "assembler/assemble.h"
#include "property.h"
#include "tools/tarnvel/driver.h"

namespace {

std::string the_work_dir;

void remove_work_dir() {
  ::unlink((the_work_dir + "/MISSION.B").c_str());
  ::unlink((the_work_dir + "/MISSION.BRF").c_str());
  ::rmdir(the_work_dir.c_str());
}

// A directory of this process's own, made on first use and removed when the
// fuzzer exits.
const std::string& work_dir() {
  if (the_work_dir.empty()) {
    char pattern[] = "/tmp/tarnvel-driver-fuzzer.XXXXXX";
    if (mkdtemp(pattern) == nullptr) ::tarnvel_fuzz::property_failed(__FILE__, __LINE__, "mkdtemp");
    the_work_dir = pattern;
    std::atexit(remove_work_dir);
  }
  return the_work_dir;
}

// Everything after the five banner lines, or the whole text when it has
// fewer lines.
std::string_view after_banner(std::string_view out) {
  std::size_t at = 0;
  for (int line = 0; line < 5; ++line) {
    const std::size_t end = out.find('\n', at);
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
  return out.substr(at);
}

// Number of entries in `dir` besides "." and "..".
int entries_in(const std::string& dir) {
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) ::tarnvel_fuzz::property_failed(__FILE__, __LINE__, "opendir");
  int count = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  ::closedir(stream);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const std::string source_path = work_dir() + "/MISSION.B";
  const std::string output_path = source_path + "RF";
  std::ofstream(source_path, std::ios::binary).write(source.data(), source.size());
  ::unlink(output_path.c_str());

  std::ostringstream command_out;
  const char* const argv[] = {"tarnvel", source_path.c_str()};
  const int status = tarnvel::run_tarnvel(2, argv, command_out);

  std::ostringstream messages;
  const tarnvel::Assembly assembly = tarnvel::assemble(source, messages);

  const std::string out = command_out.str();
  REQUIRE(out.rfind("**\n", 0) == 0);
  std::string expected = messages.str();
  if (assembly.failure) {
    expected += assembly.failure->message;
    REQUIRE(status == assembly.failure->status);
    REQUIRE(::access(output_path.c_str(), F_OK) != 0);
  } else {
    expected += "\n\nAssembly finished!";
    REQUIRE(status == 0);
    std::ifstream written(output_path, std::ios::binary);
    REQUIRE(written.good());
    REQUIRE(std::string(std::istreambuf_iterator<char>(written), {}) == assembly.file);
  }
  REQUIRE(after_banner(out) == expected);
  // The source and the briefing file, if any: no temporary file is left.
  REQUIRE(entries_in(work_dir()) == (assembly.failure ? 1 : 2));
  ::unlink(output_path.c_str());
  return 0;
}
