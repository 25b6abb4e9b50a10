#include "tools/tarnvel-check/check_tool.h"

#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/report.h"
#include "model/version.h"
#include "platform/files.h"

namespace tarnvel {
namespace {

constexpr std::string_view kUsage = "usage: tarnvel-check [OPTION]... FILE.B...\n";

void print_help(std::ostream& out) {
  out << kUsage
      << "Assembles each briefing source in memory, writes nothing, and reports\n"
         "every error and warning of the assembler and of the lint rules with its\n"
         "line and column.\n\n"
         "Options:\n"
         "  --color=WHEN    colour the output: auto (on a terminal), always, never\n"
         "  --format=FORM   text (default) or json\n"
         "  --werror        a warning makes the exit status 1\n"
         "  -Wno-RULE       switch a rule off\n"
         "  -WRULE          switch a rule on\n"
         "  -Wunused        switch on unused-tag, unused-text and unused-object\n"
         "  --help          show this help\n"
         "  --version       show the version\n\n"
         "Rules:\n";
  for (const CheckRule& rule : check_rules()) {
    out << "  " << rule.name << std::string(rule.name.size() < 20 ? 20 - rule.name.size() : 1, ' ')
        << rule.summary << (rule.on_by_default ? "" : " [off]") << '\n';
  }
  out << "\nExit status: 0 no error, 1 an error (or a warning with --werror),\n"
         "2 a usage error or a file that cannot be read.\n";
}

// The whole source at `path`; false when it cannot be opened (a directory
// cannot) or read.
bool read_source_file(const std::string& path, std::string& bytes) {
  const int fd = open_for_reading(path.c_str());
  if (fd < 0) return false;
  const bool read = read_whole_file(fd, bytes);
  close_file(fd);
  return read;
}

}  // namespace

int run_check(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool out_is_terminal) {
  CheckOptions options;
  bool color = false;
  bool json = false;
  bool werror = false;
  std::vector<std::string> paths;
  bool options_end = false;
  auto usage_error = [&](const std::string& why) {
    err << "tarnvel-check: " << why << '\n' << kUsage << "Try 'tarnvel-check --help'.\n";
    return 2;
  };
  std::string_view color_mode = "auto";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      paths.emplace_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      print_help(out);
      return 0;
    } else if (arg == "--version") {
      out << "tarnvel-check " << TARNVEL_VERSION << '\n';
      return 0;
    } else if (arg.rfind("--color=", 0) == 0) {
      color_mode = arg.substr(8);
      if (color_mode != "auto" && color_mode != "always" && color_mode != "never") {
        return usage_error("--color takes auto, always or never, not '" + std::string(color_mode) +
                           "'");
      }
    } else if (arg.rfind("--format=", 0) == 0) {
      const std::string_view form = arg.substr(9);
      if (form != "text" && form != "json") {
        return usage_error("--format takes text or json, not '" + std::string(form) + "'");
      }
      json = form == "json";
    } else if (arg == "--werror") {
      werror = true;
    } else if (arg.rfind("-Wno-", 0) == 0) {
      if (!set_check_rule(arg.substr(5), false, options)) {
        return usage_error("no rule named '" + std::string(arg.substr(5)) + "'");
      }
    } else if (arg.rfind("-W", 0) == 0) {
      if (!set_check_rule(arg.substr(2), true, options)) {
        return usage_error("no rule named '" + std::string(arg.substr(2)) + "'");
      }
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (paths.empty()) return usage_error("no source named");
  color = color_mode == "always" || (color_mode == "auto" && out_is_terminal);

  int status = 0;
  std::vector<CheckedFile> files;
  for (const std::string& path : paths) {
    CheckedFile file;
    file.name = path;
    if (!read_source_file(path, file.source)) {
      err << "tarnvel-check: cannot read " << path << '\n';
      status = 2;
      continue;
    }
    CheckResult result = check_source(file.source, options);
    for (const Diagnostic& diagnostic : result.diagnostics) {
      const bool counts = diagnostic.severity == Severity::kError ||
                          (werror && diagnostic.severity == Severity::kWarning);
      if (counts && status == 0) status = 1;
    }
    file.diagnostics = std::move(result.diagnostics);
    if (!json) print_text_report(file, color, out);
    files.push_back(std::move(file));
  }
  if (json) print_json_report(files, out);
  out.flush();
  return status;
}

}  // namespace tarnvel
