/*
 * Runs one check over each source named on the command line and turns the findings into output and
 * an exit status. Options are parsed first; then, file by file, the text is read, optionally
 * mended in memory and written back, and checked again as it then stands. That last check alone
 * supplies the diagnostics that are printed and counted, so after a successful fix they describe
 * the mended text. Diagnostics, diffs and lines about applied fixes go to one stream, while
 * failures and remarks go to the other.
 */
#include "tools/tarnvel-check/check_tool.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/check_options.h"
#include "check/fix.h"
#include "check/report.h"
#include "platform/files.h"
#include "platform/publish.h"
#include "tools/tarnvel-check/diff.h"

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
         "  --max-diagnostics=N\n"
         "                  show at most N diagnostics of one rule in a file, then\n"
         "                  how many more (default 100; 0 shows all)\n"
         "  --fix           apply every safe fix-it, check again, and replace the\n"
         "                  source when it is no worse; print each change\n"
         "  --diff          with --fix: print a unified diff, change nothing\n"
         "  -Wno-RULE       switch a rule off\n"
         "  -WRULE          switch a rule on\n"
         "  -Wunused        switch on unused-tag, unused-text and unused-object\n"
         "  --help          show this help\n"
         "  --version       show the version\n"
         "  --              end the options: every argument after it is a source\n\n"
         "Rules:\n";
  for (const CheckRule& rule : check_rules()) {
    // Pads names to a column of 20: a name of 10 characters gets 10 spaces. A name of 20 or more
    // still gets one, which also keeps the unsigned subtraction from wrapping.
    out << "  " << rule.name << std::string(rule.name.size() < 20 ? 20 - rule.name.size() : 1, ' ')
        << rule.summary << (rule.on_by_default ? "" : " [off]") << '\n';
  }
  out << "\nExit status:\n"
         "  0  no error\n"
         "  1  at least one error, or a warning with --werror; or a source that --fix\n"
         "     could not replace\n"
         "  2  a usage error, or a file that cannot be read\n";
}

// --fix on one source: applies its fix-its and, when the result is no
// worse, replaces the file (or, with `diff`, prints the change). `source`
// becomes what the file now holds. Returns 1 when the file could not be
// replaced, else 0.
int fix_file(const std::string& path, std::string& source, const CheckOptions& options, bool diff,
             std::ostream& out, std::ostream& err) {
  FixOutcome outcome = fix_source(source, options);
  if (outcome.changes.empty()) return 0;
  // Changes were recorded but the text came back the same, so there is nothing to write. The 0
  // returned leaves the exit status to the check that follows in run_check.
  if (outcome.fixed == source) {
    err << "tarnvel-check: " << path
        << ": left as it was: its fix-its would make it fail to assemble or warn more\n";
    return 0;
  }
  // Mends still offered when --fix stopped are said, never left silently.
  const auto say_unmended = [&] {
    if (outcome.unmended == 0) return;
    err << "tarnvel-check: " << path << ": " << outcome.unmended
        << (outcome.unmended == 1 ? " fix-it was" : " fix-its were")
        << " left unapplied (see the diagnostics); --fix again goes on\n";
  };
  if (diff) {
    print_unified_diff(path, source, outcome.fixed, out);
    // The remark goes to the error stream, so the output holds nothing but the diff. The source is
    // not updated here, so the check that follows still judges the unmended text.
    say_unmended();
    return 0;
  }
  // Published whole beside the source and moved over it, keeping its
  // permissions: a failure or a signal leaves the source as it was.
  errno = 0;
  const PublishResult replaced = replace_bytes(path, outcome.fixed);
  if (replaced != PublishResult::kPublished) {
    // Saved before any output, since stream writes may change errno. As it was cleared before the
    // call, 0 here means no system reason was given, and the general wording is used.
    const int error = errno;
    err << "tarnvel-check: " << path << ": left as it was: "
        << (replaced == PublishResult::kNotRegularFile ? std::string("not a regular file")
            : error != 0                               ? std::string(std::strerror(error))
                         : std::string("the mended source could not be written"))
        << '\n';
    return 1;
  }
  // Printed only once the file has been replaced, so a failed write never claims a fix.
  for (const FixChange& change : outcome.changes) {
    out << path << ':' << change.place.line << ':' << change.place.column
        << ": fixed: " << change.label << '\n';
  }
  say_unmended();
  // Hands the mended text back to the caller, whose next check and printed source lines must match
  // the file on disk.
  source = std::move(outcome.fixed);
  return 0;
}

}  // namespace

int run_check(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              bool out_is_terminal) {
  CheckCommandLine command;
  bool json = false;
  bool werror = false;
  bool fix = false;
  bool diff = false;
  // Handles the options particular to this command and stores them in the locals above. Anything
  // it does not know is passed back as kUnknown, and a refused value leaves its reason in `why`.
  const auto read_own = [&](int& i, std::string& why) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--format=", 0) == 0) {
      const std::string_view form = arg.substr(9);
      if (form != "text" && form != "json") {
        why = "--format takes text or json, not '" + std::string(form) + "'";
        return OwnOption::kRefused;
      }
      json = form == "json";
    } else if (arg == "--werror") {
      werror = true;
    } else if (arg == "--fix") {
      fix = true;
    } else if (arg == "--diff") {
      diff = true;
    } else if (arg.rfind("--max-diagnostics=", 0) == 0) {
      const std::string_view count = arg.substr(18);
      std::size_t value = 0;
      // At most nine digits, so an accepted value is no more than 999999999 and fits in 32 bits.
      // An empty count is refused too.
      bool digits = !count.empty() && count.size() <= 9;
      for (const char c : count) {
        digits = digits && c >= '0' && c <= '9';
        // For "250" the value goes 2, 25, 250. A character that is not a digit also enters the
        // sum, but `digits` then stays false and the value is dropped.
        value = value * 10 + static_cast<std::size_t>(c - '0');
      }
      if (!digits) {
        why = "--max-diagnostics takes a number, not '" + std::string(count) + "'";
        return OwnOption::kRefused;
      }
      command.check.max_per_rule = value;
    } else {
      return OwnOption::kUnknown;
    }
    return OwnOption::kTaken;
  };
  const CheckTool tool{"tarnvel-check", kUsage, print_help, read_own};
  // A negative status means go on; zero or more ends the run with that status.
  if (const int status = read_check_command_line(argc, argv, tool, command, out, err);
      status >= 0) {
    return status;
  }
  // Tested after the whole command line is read, so the order of the options does not matter. As
  // --diff needs --fix, the next test also rules out --diff with json.
  if (diff && !fix) return check_usage_error(tool, "--diff goes with --fix", err);
  if (fix && json) return check_usage_error(tool, "--fix prints text, not json", err);
  // Other editors' limits are notes without a mend: --fix leaves them out
  // unless they are asked for.
  if (fix && command.check.enabled.count("other-readers") == 0) {
    command.check.disabled.insert("other-readers");
  }
  const CheckOptions& options = command.check;
  const bool color = command.colored(out_is_terminal);

  int status = 0;
  JsonReport report(out);
  if (json) report.begin();
  // One source at a time: each is read, checked, reported and released
  // before the next is read.
  for (const std::string& path : command.sources) {
    std::string source;
    if (!read_file_at(path, source)) {
      err << "tarnvel-check: cannot read " << path << '\n';
      // Status 2 outranks 1: it is set unconditionally here, while the places that set a 1 do so
      // only when the status is still 0. The remaining sources are still processed.
      status = 2;
      continue;
    }
    if (fix) {
      const int fixed = fix_file(path, source, options, diff, out, err);
      if (fixed != 0 && status == 0) status = fixed;
    }
    const CheckResult result = check_source(source, options);
    for (const Diagnostic& diagnostic : result.diagnostics) {
      // Errors count always, warnings only under --werror, and notes never change the status.
      const bool counts = diagnostic.severity == Severity::kError ||
                          (werror && diagnostic.severity == Severity::kWarning);
      if (counts && status == 0) status = 1;
    }
    if (json) {
      report.add(path, source, result.diagnostics);
    } else if (!diff) {
      print_text_diagnostics(path, source, result.diagnostics, color, out);
    }
  }
  if (json) report.end();
  out.flush();
  return status;
}

}  // namespace tarnvel
