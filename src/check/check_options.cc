/*
 * Reads the arguments from left to right into a CheckCommandLine and stops at the first one that
 * settles the outcome: help, version or an error. The options both tools share are handled here;
 * the rest go to the tool's read_own, which may move the loop's index past a value it took. Rule
 * switches go to set_check_rule as they are met, in command-line order.
 */
#include "check/check_options.h"

#include "model/version.h"

namespace tarnvel {

int check_usage_error(const CheckTool& tool, std::string_view why, std::ostream& err) {
  err << tool.name << ": " << why << '\n' << tool.usage << "Try '" << tool.name << " --help'.\n";
  return 2;
}

int read_check_command_line(int argc, const char* const* argv, const CheckTool& tool,
                            CheckCommandLine& command, std::ostream& out, std::ostream& err) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string why;
    // The test for an empty argument comes before arg[0] is read; an empty argument is kept as a
    // source.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      command.sources.emplace_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      tool.print_help(out);
      return 0;
    } else if (arg == "--version") {
      out << tool.name << ' ' << TARNVEL_VERSION << '\n';
      return 0;
    } else if (arg.rfind("--color=", 0) == 0) {
      const std::string_view mode = arg.substr(8);
      if (mode == "auto") {
        command.color = ColorMode::kAuto;
      } else if (mode == "always") {
        command.color = ColorMode::kAlways;
      } else if (mode == "never") {
        command.color = ColorMode::kNever;
      } else {
        return check_usage_error(
            tool, "--color takes auto, always or never, not '" + std::string(mode) + "'", err);
      }
    } else if (arg.rfind("-Wno-", 0) == 0) {
      // -Wno- has to be matched before -W, which is a prefix of it: the other way round, '-Wno-x'
      // would look for a rule named 'no-x'.
      if (!set_check_rule(arg.substr(5), false, command.check)) {
        return check_usage_error(tool, "no rule named '" + std::string(arg.substr(5)) + "'", err);
      }
    } else if (arg.rfind("-W", 0) == 0) {
      if (!set_check_rule(arg.substr(2), true, command.check)) {
        return check_usage_error(tool, "no rule named '" + std::string(arg.substr(2)) + "'", err);
      }
    } else {
      switch (tool.read_own(i, why)) {
        case OwnOption::kTaken:
          break;
        case OwnOption::kRefused:
          return check_usage_error(tool, why, err);
        case OwnOption::kUnknown:
          return check_usage_error(tool, "unknown option '" + std::string(arg) + "'", err);
      }
    }
  }
  if (command.sources.empty()) return check_usage_error(tool, "no source named", err);
  return -1;
}

}  // namespace tarnvel
