// The source format's manual page names exactly the object types and page
// commands the assembler knows, in their order, so that it cannot drift
// from the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "model/event_opcode.h"
#include "model/object_types.h"

namespace tarnvel {
namespace {

std::vector<std::string> manual_lines() {
  std::ifstream in(TARNVEL_MANUAL_DIR "/tarnvel.5");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The list of the subsection `.SS title`: its lines from the first `.TP`
// up to the next heading, the prose before it left out.
std::vector<std::string> listed(const std::string& title) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : manual_lines()) {
    if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) {
      inside = line == ".SS " + title;
      continue;
    }
    if (inside && (!lines.empty() || line.rfind(".TP", 0) == 0)) lines.push_back(line);
  }
  return lines;
}

// What `.B` and `.BI` lines name: the rest of a `.B` line; the first word of
// a `.BI` line, without its `=`.
std::vector<std::string> bold_names(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    if (line.rfind(".B ", 0) == 0) {
      std::string name = line.substr(3);
      if (!name.empty() && name.back() == '=') name.pop_back();
      names.push_back(name);
    } else if (line.rfind(".BI ", 0) == 0) {
      std::string name;
      std::istringstream(line.substr(4)) >> name;
      if (!name.empty() && name.back() == '=') name.pop_back();
      names.push_back(name);
    }
  }
  return names;
}

TEST(ManualTest, ListsEveryObjectTypeWithItsNumber) {
  const std::vector<std::string> lines = listed("Object types");
  std::vector<std::string> expected;
  for (const std::string_view name : kObjectTypeNames) expected.emplace_back(name);
  EXPECT_EQ(bold_names(lines), expected);
  // Each name follows its type number.
  int number = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].rfind(".B ", 0) != 0) continue;
    EXPECT_EQ(lines[i - 1], std::to_string(number)) << "before " << lines[i];
    ++number;
  }
}

TEST(ManualTest, ListsEveryPageCommand) {
  std::vector<std::string> expected;
  for (const PageCommand& command : kPageCommands) expected.emplace_back(command.keyword);
  EXPECT_EQ(bold_names(listed("Page commands")), expected);
}

}  // namespace
}  // namespace tarnvel

namespace tarnvel {
namespace {

// tarnvel-check(1) describes every rule the checker has, each under its
// own name, so that a rule cannot come without its documentation.
TEST(ManualTest, CheckerManualDescribesEveryRule) {
  std::ifstream in(TARNVEL_MANUAL_DIR "/tarnvel-check.1");
  std::vector<std::string> named;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string macro;
    std::string name;
    words >> macro >> name;
    if (macro == ".B" || macro == ".BR") named.push_back(name);
  }
  for (const CheckRule& rule : check_rules()) {
    EXPECT_TRUE(std::find(named.begin(), named.end(), std::string(rule.name)) != named.end())
        << rule.name << " is not described";
  }
}

}  // namespace
}  // namespace tarnvel
