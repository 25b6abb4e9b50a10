// The checker's rules: each rule's name, whether it is on by default and
// its summary, in the order the manual lists them, and switching them by
// name.
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "check/check_internal.h"

namespace tarnvel {
namespace {

// An array, not a vector: nothing is allocated before main, where running
// out of memory could not be reported.
constexpr CheckRule kRules[] = {
    // The assembler's warnings.
    {"map-style", true, "a map style other than space or surface (the map is space)"},
    {"object-type", true, "an object type that is not one of the type names (the type stays)"},
    {"reaction", true, "a reaction other than default, friend or foe (the reaction stays)"},
    {"truncated", true, "a name or cargo cut to 16 characters, at the cut"},
    {"text-overflow", true, "a text that reached 1024 characters; the rest of it is dropped"},
    // Numbers.
    {"numbers-past-line", true, "a key whose numbers ran past its line into the following lines"},
    {"missing-number", true, "a key whose numbers the source ended before (read as -1)"},
    {"number-range", true, "a number outside -32768 to 32767, which wraps"},
    {"number-junk", true, "a number with a fraction or other non-digits inside"},
    // Values.
    {"dropped-characters", true,
     "tabs, control bytes or bytes of 128 and more dropped from a name, cargo or type"},
    {"edge-spaces", true, "a name or cargo beginning or ending with a space"},
    // Pages.
    {"text-index", true, "header or main naming a text that the briefing does not have"},
    {"tag-index", true, "a_tag to d_tag naming a tag that does not exist"},
    {"object-index", true, "a_id to d_id naming an object that does not exist"},
    {"time-order", true, "an event time earlier than the one before it in the page"},
    {"after-end-cmds", true, "commands after end_cmds in a page"},
    {"missing-end-cmds", true, "a page without end_cmds"},
    {"coord-set", true, "a page viewing a coordinate set the briefing does not have"},
    {"duplicate-command", true,
     "two commands of one kind at one time in a page; the second takes the first's place"},
    {"past-page-duration", true,
     "an event of the first page after clock_period, the page's duration: never reached"},
    {"later-page-timed", true,
     "an event of a later page after tick 1: such a page lasts 1 tick, never reached"},
    // Sections.
    {"section-order", true, "a data section given twice, or before :setup"},
    {"unclosed", true, "the source ends inside a section or block"},
    // Texts and tags.
    {"text-line-253", true, "a text line of exactly 253 characters, whose line end ends the text"},
    {"text-keyword-line", true, "a line reading text or :etext_data inside a text"},
    {"caret-line-end", true, "a ^ at the end of a text line, which keeps the line end in the text"},
    {"punctuation-line", true, "a line of only punctuation, kept inside a text"},
    {"glued-words", true,
     "a text line ending in a letter or digit before one beginning with one: the words join"},
    {"high-bytes", true, "bytes of 128 and more in a text or tag, shown in code page 437"},
    {"text-over-1021", true,
     "a text of more than 1,021 bytes: the game needs room for two terminators"},
    {"text-past-32", true, "texts 32 and later, which the text block's 32 entries leave unread"},
    // The screen.
    {"text-too-long", true, "a title or caption with more rows than its box holds on the screen"},
    {"label-clipped", true,
     "an object label or tag drawn partly or wholly outside the map box when it appears, or cut "
     "by a later center or zoom"},
    {"map-command-on-text-page", true,
     "a label, tag, center or zoom on a page after the first: a text page shows no map"},
    // Other readers of the file.
    {"other-readers", true,
     "what another editor of briefing files refuses or changes (notes; off for --fix)"},
    // What no page shows.
    {"unused-tag", false, "a tag that no page shows (a note; -Wunused)"},
    {"unused-text", false, "a text that no page shows (a note; -Wunused)"},
    {"unused-object", false, "an object that no page marks (a note; -Wunused)"},
};

}  // namespace

namespace check_detail {

// The lookups run from strongest to weakest: a name in disabled is off even if it also stands in
// enabled, a name in enabled is on whatever its default, and the table decides the rest. With both
// sets empty, unused-tag is off and time-order is on; once enabled holds unused-tag, that is on
// too.
bool rule_on(std::string_view rule, const CheckOptions& options) {
  // An empty name belongs to no rule, so the options cannot switch it off.
  if (rule.empty()) return true;
  if (options.disabled.count(rule) != 0) return false;
  if (options.enabled.count(rule) != 0) return true;
  for (const CheckRule& known : kRules) {
    if (known.name == rule) return known.on_by_default;
  }
  // A name missing from the table counts as on, so leaving a rule out of kRules does not silence
  // it; set_check_rule would refuse its name, though.
  return true;
}

}  // namespace check_detail

// The vector is copied from kRules on the first call, not before main, and lives until the program
// ends, so callers may keep the reference. Its order is the table's.
const std::vector<CheckRule>& check_rules() {
  static const std::vector<CheckRule> rules(std::begin(kRules), std::end(kRules));
  return rules;
}

// Switches one rule, or the three unused rules together, and returns false with options untouched
// when the name is neither. A later call overrides an earlier one for the same rule: unused on,
// then unused-text off, leaves unused-tag and unused-object on.
bool set_check_rule(std::string_view name, bool on, CheckOptions& options) {
  std::vector<std::string_view> names;
  // The group name has no row in kRules, so it must be matched here before is_check_rule turns it
  // down. A new rule of the group has to be added to this list as well as to the table.
  if (name == "unused") {
    names = {"unused-tag", "unused-text", "unused-object"};
  } else if (is_check_rule(name)) {
    names = {name};
  } else {
    return false;
  }
  // A rule moves from one set to the other, so it does not end up in both. The erase matters most
  // when switching on: a name left in disabled would win in rule_on and the rule would stay off.
  for (const std::string_view rule : names) {
    (on ? options.enabled : options.disabled).insert(std::string(rule));
    (on ? options.disabled : options.enabled).erase(std::string(rule));
  }
  return true;
}

// Compares whole names with regard to case, so Reaction is no rule, and neither is the group name
// unused, though set_check_rule takes it.
bool is_check_rule(std::string_view name) {
  for (const CheckRule& rule : kRules) {
    if (rule.name == name) return true;
  }
  return false;
}

}  // namespace tarnvel
