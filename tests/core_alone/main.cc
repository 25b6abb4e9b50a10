// A program over the core library alone, linked without the platform
// library: that it links at all shows the core needs nothing of the
// operating system's files, signals or threads. It assembles the source it
// is given (read here with the standard library) from memory, reads the
// briefing file back and writes it again, checks the bytes agree, and that
// the checker finds no error in it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "briefing_file/briefing_writer.h"
#include "check/check.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "core_alone: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: core_alone SOURCE.B");
  std::ifstream file(argv[1], std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file || source.empty()) return fail("cannot read the source");
  std::ostringstream messages;
  const tarnvel::Assembly assembly = tarnvel::assemble(source, messages);
  if (assembly.failure) return fail(assembly.failure->message.c_str());
  if (assembly.file.empty()) return fail("no briefing file bytes");
  const tarnvel::BriefingRead read = tarnvel::read_briefing(assembly.file);
  if (!read.briefing) return fail("the briefing file does not read back");
  if (tarnvel::briefing_bytes(*read.briefing) != assembly.file) {
    return fail("the briefing read back writes other bytes");
  }
  const tarnvel::CheckResult checked = tarnvel::check_source(source, tarnvel::CheckOptions{});
  for (const tarnvel::Diagnostic& diagnostic : checked.diagnostics) {
    if (diagnostic.severity == tarnvel::Severity::kError) return fail(diagnostic.message.c_str());
  }
  std::puts("core_alone: assembled, read back and checked in memory");
  return 0;
}
