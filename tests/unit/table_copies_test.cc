// The words of a table that other files repeat by hand: the page commands
// in the editors' syntax files, the fuzzers' dictionary and the keyword
// docs (the format's manual page is held to them in manual_test.cc); the
// checker's rules in its manual page and its --help. Each copy must name
// every word of its table and nothing else, so that a command or a rule
// added to one and not to the others fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "model/event_opcode.h"
#include "source/keyword_docs.h"
#include "tools/tarnvel-check/check_tool.h"

namespace tarnvel {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(separator, at)) != std::string::npos;) {
    parts.push_back(text.substr(at, next - at));
    at = next + separator.size();
  }
  parts.push_back(text.substr(at));
  return parts;
}

// What `copy` lacks of `table` and what it has besides, as a message; empty
// when they name the same words.
std::string disagreement(const std::vector<std::string>& table,
                         const std::vector<std::string>& copy) {
  const std::set<std::string> want(table.begin(), table.end());
  const std::set<std::string> got(copy.begin(), copy.end());
  std::string message;
  for (const std::string& word : want) {
    if (got.count(word) == 0) message += " missing " + word + ";";
  }
  for (const std::string& word : got) {
    if (want.count(word) == 0) message += " extra " + word + ";";
  }
  if (copy.size() != got.size()) message += " a word given twice;";
  return message;
}

std::vector<std::string> command_words() {
  std::vector<std::string> words;
  for (const PageCommand& command : kPageCommands) words.emplace_back(command.keyword);
  return words;
}

// The alternatives of the group of `pattern` that names end_cmds: the
// command words of a syntax file's command pattern. `open`, `close` and
// `bar` are the pattern language's group and alternation.
std::vector<std::string> alternatives(const std::string& file, const std::string& open,
                                      const std::string& close, const std::string& bar) {
  for (const std::string& line : lines_of(read_file(file))) {
    const std::size_t word = line.find("end_cmds" + bar);
    const std::size_t last = line.find(bar + "end_cmds" + close);
    if (word == std::string::npos && last == std::string::npos) continue;
    const std::size_t inside = std::min(word, last);
    const std::size_t start = line.rfind(open, inside);
    const std::size_t end = line.find(close, inside);
    if (start == std::string::npos || end == std::string::npos) break;
    return split(line.substr(start + open.size(), end - start - open.size()), bar);
  }
  ADD_FAILURE() << file << " has no pattern naming end_cmds";
  return {};
}

TEST(TableCopiesTest, EveryCopyOfThePageCommandsNamesThem) {
  const std::string root = TARNVEL_SOURCE_DIR;
  const std::vector<std::string> table = command_words();

  // The fuzzers' dictionary holds each command as `cmd_N="word="`.
  std::vector<std::string> dictionary;
  const std::regex entry(R"(^cmd_\d+="([^"]*)="$)");
  for (const std::string& line : lines_of(read_file(root + "/fuzz/tarnvel.dict"))) {
    std::smatch match;
    if (std::regex_match(line, match, entry)) dictionary.push_back(match[1]);
  }

  std::vector<std::string> docs;
  for (const WordDoc& doc : word_docs()) {
    if (doc.kind == WordKind::kPageCommand) docs.emplace_back(doc.word);
  }

  const struct {
    const char* copy;
    std::vector<std::string> words;
  } copies[] = {
      {"editors/vim/syntax/tarnvel.vim",
       alternatives(root + "/editors/vim/syntax/tarnvel.vim", "\\(", "\\)", "\\|")},
      {"editors/textmate/tarnvel.tmLanguage.json",
       alternatives(root + "/editors/textmate/tarnvel.tmLanguage.json", "(", ")", "|")},
      {"fuzz/tarnvel.dict", dictionary},
      {"the keyword docs", docs},
  };
  for (const auto& copy : copies) {
    EXPECT_EQ(disagreement(table, copy.words), "") << copy.copy;
  }
}

std::vector<std::string> rule_names() {
  std::vector<std::string> names;
  for (const CheckRule& rule : check_rules()) names.emplace_back(rule.name);
  return names;
}

// The rules the checker's manual page lists: every `.B name` or
// `.BR name ,` of its RULES section after the first paragraph, which names
// the assembler's errors (they cannot be switched off and are no rules of
// the table).
std::vector<std::string> manual_rules() {
  const std::regex bold(R"(^\.BR? ([a-z][a-z0-9-]*)( [,.])?$)");
  std::vector<std::string> names;
  bool in_rules = false;
  bool past_errors = false;
  for (const std::string& line :
       lines_of(read_file(std::string(TARNVEL_MANUAL_DIR) + "/tarnvel-check.1"))) {
    if (line.rfind(".SH ", 0) == 0) {
      in_rules = line == ".SH RULES";
      continue;
    }
    if (!in_rules) continue;
    if (line == ".PP") past_errors = true;
    std::smatch match;
    if (past_errors && std::regex_match(line, match, bold)) names.push_back(match[1]);
  }
  return names;
}

// The rules `tarnvel-check --help` lists under "Rules:", one a line.
std::vector<std::string> help_rules() {
  const char* argv[] = {"tarnvel-check", "--help"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_check(2, argv, out, err, false), 0);
  std::vector<std::string> names;
  bool in_rules = false;
  for (const std::string& line : lines_of(out.str())) {
    if (line == "Rules:") {
      in_rules = true;
    } else if (in_rules && line.empty()) {
      break;
    } else if (in_rules) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      names.push_back(name);
    }
  }
  return names;
}

TEST(TableCopiesTest, TheManualAndTheHelpListEveryRule) {
  const std::vector<std::string> table = rule_names();
  EXPECT_EQ(disagreement(table, manual_rules()), "") << "man/tarnvel-check.1";
  EXPECT_EQ(disagreement(table, help_rules()), "") << "tarnvel-check --help";
}

}  // namespace
}  // namespace tarnvel
