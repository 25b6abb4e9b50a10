// Fix-its: each mend the checker offers, applied, leaves a source that
// assembles without the diagnostic that offered it; --fix never makes a
// source worse and reaches a source that offers nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/fix.h"
#include "check/position.h"
#include "check/report.h"
#include "check/source_map.h"
#include "check/suggest.h"
#include "model/briefing.h"
#include "model/event_opcode.h"
#include "support/file_bytes.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

// A correct source with a word of every kind a mend touches.
const std::string kClean =
    ":setup\n"
    "number_of_coordinate_sets=1\n"
    "minutes=5\n"
    ":esetup\n"
    ":briefing_setup\n"
    "map_style=space\n"
    "clock_period=20\n"
    ":ebriefing_setup\n"
    ":object_data\n"
    ":object\n"
    "type=xwing\n"
    "name=Red 1\n"
    "reaction=friend\n"
    "coords0=10 20 30\n"
    "appearing=2\n"
    ":eobject\n"
    ":eobject_data\n"
    ":page_data\n"
    ":page\n"
    "view_coord_set=0\n"
    ":commands\n"
    "header=0 1\n"
    "main=0 2\n"
    "a_id=0 0\n"
    "a_tag=0 0 10 10\n"
    "zoom=5 10 10\n"
    "end_cmds=20\n"
    ":ecommands\n"
    ":epage\n"
    ":epage_data\n"
    ":tag_data\n"
    "tag=Base\n"
    ":etag_data\n"
    ":text_data\n"
    "text\n"
    "Fly ^now^.\n"
    "\n"
    "text\n"
    "Leave it \n"
    "alone.\n"
    "\n"
    ":etext_data\n"
    ":efile\n";

std::string replaced(std::string source, const std::string& from, const std::string& to) {
  const std::size_t at = source.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) source.replace(at, from.size(), to);
  return source;
}

bool has_rule(const CheckResult& result, const std::string& rule) {
  for (const Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.rule == rule && diagnostic.severity != Severity::kNote) return true;
  }
  return false;
}

// --- A fix-it changes only what its diagnostic is about ---------------------------

// What a diagnostic names: the part of the source its offset stands in.
struct Named {
  enum Kind { kNone, kSetup, kObject, kPage, kTag, kText } kind = kNone;
  std::size_t index = 0;
};

Named named_at(std::string_view source, const SourceMap& map, uint64_t offset) {
  const SectionPlace* section = nullptr;
  for (const SectionPlace& place : map.sections) {
    if (token_start(source, place.offset) <= offset) section = &place;
  }
  if (section == nullptr) return {};
  const auto last_before = [&](const std::vector<uint64_t>& opens, Named::Kind kind) {
    Named named;
    for (std::size_t i = 0; i < opens.size(); ++i) {
      if (token_start(source, opens[i]) <= offset) named = {kind, i};
    }
    return named;
  };
  const std::string& word = section->keyword;
  if (word == ":setup" || word == ":briefing_setup") return {Named::kSetup, 0};
  std::vector<uint64_t> opens;
  if (word == ":object_data") {
    for (const ObjectPlace& object : map.objects) opens.push_back(object.open);
    return last_before(opens, Named::kObject);
  }
  if (word == ":page_data") {
    for (const PagePlace& page : map.pages) opens.push_back(page.open);
    return last_before(opens, Named::kPage);
  }
  if (word == ":tag_data") return last_before(map.tags, Named::kTag);
  if (word == ":text_data") {
    for (const TextPlace& text : map.texts) opens.push_back(text.keyword);
    return last_before(opens, Named::kText);
  }
  return {};
}

bool same_object(const BriefingObject& a, const BriefingObject& b) {
  const auto same = [](const Coord3& p, const Coord3& q) {
    return p.x == q.x && p.y == q.y && p.z == q.z;
  };
  return a.type == b.type && same(a.coords0, b.coords0) && same(a.coords1, b.coords1) &&
         a.reaction == b.reaction && a.appearing == b.appearing && a.formation == b.formation &&
         a.name == b.name && a.cargo == b.cargo;
}

// Head diagnostics (errors and warnings) counted by rule.
std::map<std::string, int> counted_by_rule(const CheckResult& result) {
  std::map<std::string, int> counts;
  for (const Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.severity != Severity::kNote) ++counts[diagnostic.rule];
  }
  return counts;
}

// Every fix-it that `source`'s check offers, applied alone: the diagnostic
// that offers it goes, no diagnostic comes that was not there, and every
// object, page, tag and text but the one the diagnostic stands in assembles
// as before (for a source that did not assemble, all that was read before
// the error). Gives the number of fix-its tried. When the source does not
// assemble, the rules never saw what follows its error: a fix-it that
// mends the error may bring back what `hidden` counts (the diagnostics of
// the source the error was made in), and nothing else.
int expect_fix_its_change_only_their_diagnostic(const std::string& source,
                                                const std::map<std::string, int>& hidden = {}) {
  CheckOptions all;
  all.max_per_rule = 0;
  const CheckResult before = check_source(source, all);
  std::map<std::string, int> counts_before = counted_by_rule(before);
  if (before.failed) {
    for (const auto& [rule, count] : hidden) counts_before[rule] += count;
  }
  int tried = 0;
  for (const Diagnostic& diagnostic : before.diagnostics) {
    for (const FixIt& fix : diagnostic.fixes) {
      ++tried;
      Diagnostic alone = diagnostic;
      alone.fixes = {fix};
      const std::string fixed = apply_fixes(source, {alone});
      SCOPED_TRACE("[" + diagnostic.rule + "] " + diagnostic.message + " fixed by '" + fix.label +
                   "':\n" + fixed);
      const CheckResult after = check_source(fixed, all);
      // Its diagnostic goes, and none comes.
      std::map<std::string, int> allowed = counts_before;
      --allowed[diagnostic.rule];
      for (const auto& [rule, count] : counted_by_rule(after)) {
        EXPECT_LE(count, allowed[rule]) << "[" << rule << "] comes or stays";
      }
      if (!before.failed) {
        EXPECT_FALSE(after.failed);
      }
      // The rest assembles as before: everything when the source assembled,
      // what was read before the error when it did not.
      const Named named = named_at(source, before.map, diagnostic.offset);
      const bool whole = !before.failed && !after.failed;
      const Briefing& was = before.briefing;
      const Briefing& now = after.briefing;
      if (whole) {
        EXPECT_EQ(now.objects.size(), was.objects.size());
        EXPECT_EQ(now.pages.size(), was.pages.size());
        EXPECT_EQ(now.tags.size(), was.tags.size());
        if (named.kind != Named::kSetup) {
          EXPECT_EQ(now.coords_sets, was.coords_sets);
          EXPECT_EQ(now.minutes, was.minutes);
          EXPECT_EQ(now.map_style, was.map_style);
          EXPECT_EQ(now.clock_period, was.clock_period);
        }
      }
      const auto is_named = [&](Named::Kind kind, std::size_t i) {
        return named.kind == kind && named.index == i;
      };
      for (std::size_t i = 0; i < was.objects.size() && i < now.objects.size(); ++i) {
        if (!is_named(Named::kObject, i)) {
          EXPECT_TRUE(same_object(now.objects[i], was.objects[i])) << "object " << i;
        }
      }
      if (!whole) {
        EXPECT_GE(now.objects.size() + 1, was.objects.size());
      }
      for (std::size_t i = 0; i < was.pages.size() && i < now.pages.size(); ++i) {
        if (is_named(Named::kPage, i)) continue;
        EXPECT_EQ(now.pages[i].view_coord_set, was.pages[i].view_coord_set) << "page " << i;
        EXPECT_EQ(now.pages[i].event_words, was.pages[i].event_words) << "page " << i;
      }
      for (std::size_t i = 0; i < was.tags.size() && i < now.tags.size(); ++i) {
        if (!is_named(Named::kTag, i)) {
          EXPECT_EQ(now.tags[i].chars, was.tags[i].chars) << i;
        }
      }
      // A `text` line split off a text makes a text of its own: the texts
      // after it keep their characters one number on. (An ':etext_data'
      // split off ends the section and makes none.)
      const std::size_t shift =
          diagnostic.rule == "text-keyword-line" && diagnostic.message.rfind("'text'", 0) == 0 ? 1
                                                                                               : 0;
      if (whole) {
        EXPECT_EQ(now.texts.size(), was.texts.size() + shift);
      }
      for (std::size_t i = 0; i < was.texts.size(); ++i) {
        if (is_named(Named::kText, i)) continue;
        const std::size_t j = named.kind == Named::kText && i > named.index ? i + shift : i;
        if (j >= now.texts.size()) break;
        EXPECT_EQ(now.texts[j].chars, was.texts[i].chars) << "text " << i + 1;
        EXPECT_EQ(now.texts[j].highlight, was.texts[i].highlight) << "text " << i + 1;
      }
    }
  }
  return tried;
}

TEST(CheckFixTest, TheBaseSourceIsClean) {
  const CheckResult result = check_source(kClean, CheckOptions());
  EXPECT_FALSE(result.failed);
  for (const Diagnostic& diagnostic : result.diagnostics) ADD_FAILURE() << diagnostic.message;
}

// Each kind of mistake a fix-it mends: the diagnostic carries a fix-it, and
// its fix-its applied give a source that assembles without that diagnostic.
TEST(CheckFixTest, EachFixItMendsItsDiagnostic) {
  struct Case {
    std::string from;
    std::string to;
    std::string rule;
  };
  const Case cases[] = {
      {":page_data\n", ":pgae_data\n", "unknown-keyword"},  // section
      // A word whose read skipped a byte that belongs to no word.
      {":page_data\n", ":pgae\xfe_data\n", "unknown-keyword"},
      {"minutes=5", "minuets=5", "unknown-keyword"},        // key
      {"zoom=5", "Zoom=5", "unknown-keyword"},              // page command
      {"type=xwing", "type=xwnig", "object-type"},          // type name
      {"reaction=friend", "reaction=freind", "reaction"},   // reaction
      {"map_style=space", "map_style=spcae", "map-style"},  // map style
      {"end_cmds=20\n", "", "missing-end-cmds"},            // before :ecommands
      {"Fly ^now^.\n\ntext\n", "Fly ^now^.\ntext\n", "text-keyword-line"},
      // ':etext_data' read as text, and ':efile' after it: the empty line
      // ends the section, and ':efile' is read as the end again.
      {"alone.\n\n:etext_data\n", "alone.\n:etext_data\n", "text-keyword-line"},
      {"Fly ^now^.\n", "Fly ^now^\n.\n", "caret-line-end"},
      // The '^' ends the text: the highlight it leaves on carries into the
      // next text, which keeps it once the '^' goes.
      {"Fly ^now^.\n", "Fly ^now^.^\n", "caret-line-end"},
      {"Fly ^now^.\n", "Fly ^now.^\n", "caret-line-end"},
      // The next line begins with a '^': moved there, the two would make a '^'.
      {"Fly ^now^.\n", "Fly ^now^\n^.\n", "caret-line-end"},
      {"coords0=10 20 30\n", "coords0=10 20\n", "numbers-past-line"},
      // A key without '=': the numbers it still needs come after an '='.
      {"a_tag=0 0 10 10\n", "a_tag\n", "numbers-past-line"},
      {"coords0=10 20 30\n", "coords0=10\n", "unknown-keyword"},        // the key's cascade
      {"coords0=10 20 30", "coords0=10 2500.5 30", "unknown-keyword"},  // its cascade
      {"appearing=2\n", "appearing=2.5\n", "unknown-keyword"},          // the fraction cascade
      {"appearing=2\n", "appearing 2\n", "unknown-keyword"},            // a key without '='
      // A block's end where no block is open: its line goes, blanks and
      // line end with it.
      {":eobject\n", ":eobject\n:eobject\n", "unknown-keyword"},
      {":epage\n", ":epage\n  :epage \r\n", "unknown-keyword"},
      {":ecommands\n", ":ecommands\n:ecommands\n", "unknown-keyword"},

      // The first page's duration set to its end, or given where none was.
      {"clock_period=20", "clock_period=5", "past-page-duration"},
      {"clock_period=20\n", "", "past-page-duration"},
      {"map_style=space\nclock_period=20\n", "", "past-page-duration"},
      // The page's latest time, not its last command's.
      {"zoom=5 10 10\nend_cmds=20\n", "zoom=30 10 10\nend_cmds=25\n", "past-page-duration"},
      {"name=Red 1", "name= Red 1", "edge-spaces"},
      {"name=Red 1", "name=Red 1  ", "edge-spaces"},
      {"Leave it \n", "Leave it\n", "glued-words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::string source = replaced(kClean, c.from, c.to);
    const CheckResult result = check_source(source, CheckOptions());
    ASSERT_TRUE(has_rule(result, c.rule));
    std::vector<Diagnostic> of_rule;
    for (const Diagnostic& diagnostic : result.diagnostics) {
      if (diagnostic.rule == c.rule) of_rule.push_back(diagnostic);
    }
    const std::string fixed = apply_fixes(source, of_rule);
    ASSERT_NE(fixed, source) << "no fix-it";
    const CheckResult after = check_source(fixed, CheckOptions());
    EXPECT_FALSE(after.failed) << fixed;
    EXPECT_FALSE(has_rule(after, c.rule)) << fixed;
    EXPECT_GT(expect_fix_its_change_only_their_diagnostic(source), 0);
  }
}

// The end_cmds that the missing-end-cmds fix-it inserts comes no earlier
// than any command of its page, as the assembler reads the mended page:
// commands in time order, and out of it, the latest not the last.
TEST(CheckFixTest, MissingEndCmdsEndsThePageAfterItsLatestCommand) {
  const std::string cases[] = {
      "a_tag=0 0 10 10\nzoom=5 10 10\n",
      "zoom=5 10 10\na_tag=0 0 10 10\n",
      "zoom=7 10 10\na_tag=3 0 10 10\n",
  };
  for (const std::string& commands : cases) {
    SCOPED_TRACE(commands);
    const std::string source =
        replaced(kClean, "a_tag=0 0 10 10\nzoom=5 10 10\nend_cmds=20\n", commands);
    std::vector<Diagnostic> of_rule;
    for (const Diagnostic& diagnostic : check_source(source, CheckOptions()).diagnostics) {
      if (diagnostic.rule == "missing-end-cmds") of_rule.push_back(diagnostic);
    }
    ASSERT_FALSE(of_rule.empty());
    const CheckResult after = check_source(apply_fixes(source, of_rule), CheckOptions());
    ASSERT_FALSE(after.failed);
    ASSERT_EQ(after.briefing.pages.size(), 1u);
    int latest = 0;
    int end = -1;
    for (const PageEvent event : events_of(after.briefing.pages[0])) {
      if (event.opcode == kEndCmds) {
        end = event.time;
      } else {
        latest = std::max<int>(latest, event.time);
      }
    }
    EXPECT_GE(end, latest);
  }
}

// Mends that would need a choice are offered as notes only: a cut name, a
// word as near to two names as to one.
TEST(CheckFixTest, NoFixItWhereTheDesignerMustChoose) {
  const std::string cut = replaced(kClean, "name=Red 1", "name=Red Squadron Leader");
  const CheckResult result = check_source(cut, CheckOptions());
  ASSERT_TRUE(has_rule(result, "truncated"));
  bool noted = false;
  for (const Diagnostic& diagnostic : result.diagnostics) {
    EXPECT_TRUE(diagnostic.fixes.empty()) << diagnostic.message;
    noted = noted || diagnostic.message.find("'Red Squadron Lea'") != std::string::npos;
  }
  EXPECT_TRUE(noted);
  // 'zwing' is one edit from xwing and from ywing alike.
  bool tied = false;
  EXPECT_EQ(nearest_name("zwing", {"xwing", "ywing"}, &tied), "xwing");
  EXPECT_TRUE(tied);
  const CheckResult ambiguous =
      check_source(replaced(kClean, "type=xwing", "type=zwing"), CheckOptions());
  for (const Diagnostic& diagnostic : ambiguous.diagnostics) {
    EXPECT_TRUE(diagnostic.fixes.empty()) << diagnostic.message;
  }
  // A fraction whose digits the key took as its next number: dropping them
  // would leave the key a number short, taking one from the next line.
  const CheckResult fraction =
      check_source(replaced(kClean, "coords0=10 20 30", "coords0=10 2500.5"), CheckOptions());
  ASSERT_TRUE(has_rule(fraction, "number-junk"));
  for (const Diagnostic& diagnostic : fraction.diagnostics) {
    EXPECT_TRUE(diagnostic.fixes.empty()) << diagnostic.message;
  }
  // A key whose numbers ran into lines that, given back, would not read as
  // keys of its block: putting numbers on the key's line would leave a
  // line of bare numbers to be read as a keyword, a key of another block
  // read inside this one (both errors where the source assembles), or an
  // end and an opener that split the block in two. Whether those lines
  // were meant for the key is the designer's to say.
  const std::string swallowed[] = {
      replaced(kClean, "coords0=10 20 30", "coords0=10 20\n30"),
      replaced(kClean, "coords0=10 20 30", "coords0=10 20\nminutes=30"),
      replaced(kClean, "coords0=10 20 30\nappearing=2\n",
               "coords0=10 20\n:eobject\n:object\nappearing=2\n"),
      replaced(kClean, "a_tag=0 0 10 10\nzoom=5 10 10\nend_cmds=20\n", "a_tag=0 0\nend_cmds=10\n"),
  };
  for (const std::string& source : swallowed) {
    SCOPED_TRACE(source);
    const CheckResult past = check_source(source, CheckOptions());
    ASSERT_FALSE(past.failed);
    ASSERT_TRUE(has_rule(past, "numbers-past-line"));
    for (const Diagnostic& diagnostic : past.diagnostics) {
      EXPECT_TRUE(diagnostic.fixes.empty()) << diagnostic.message;
    }
  }
  // A line of 252 characters glued to the next: a space would make it one
  // of the 253 a text is read in, whose line end then ends the text.
  const CheckResult long_line =
      check_source(replaced(kClean, "Leave it \nalone.\n", std::string(252, 'a') + "\nalone.\n"),
                   CheckOptions());
  ASSERT_FALSE(long_line.failed);
  ASSERT_TRUE(has_rule(long_line, "glued-words"));
  for (const Diagnostic& diagnostic : long_line.diagnostics) {
    if (diagnostic.rule == "glued-words") {
      EXPECT_TRUE(diagnostic.fixes.empty());
    }
  }
  // ':etext_data' read as text with lines after it that, once the section
  // ends there, would be read as sections: one that is none would fail.
  const CheckResult runs_on = check_source(
      replaced(kClean, "alone.\n\n:etext_data\n:efile\n", "alone.\n:etext_data\nthe end\n"),
      CheckOptions());
  ASSERT_FALSE(runs_on.failed);
  ASSERT_TRUE(has_rule(runs_on, "text-keyword-line"));
  bool told = false;
  for (const Diagnostic& diagnostic : runs_on.diagnostics) {
    if (diagnostic.rule != "text-keyword-line") continue;
    EXPECT_TRUE(diagnostic.fixes.empty()) << diagnostic.message;
    told = told || diagnostic.severity == Severity::kNote;
  }
  EXPECT_TRUE(told);
  // A block's end missing: the opener after it is no misspelt end, and
  // turning it into one would destroy what it opens. The checker names the
  // missing end instead, and its one fix-it inserts it: the source mended
  // is the one the end was taken from.
  const std::string two_objects =
      replaced(kClean, ":eobject\n:eobject_data",
               ":eobject\n:object\ntype=ywing\nname=Gold\n:eobject\n:eobject_data");
  const std::pair<std::string, std::string> openers[] = {
      {replaced(two_objects, "appearing=2\n:eobject\n", "appearing=2\n"), two_objects},
      {replaced(kClean, ":epage\n:epage_data\n", ":epage\n"), std::string(kClean)},
  };
  for (const auto& [source, whole] : openers) {
    SCOPED_TRACE(source);
    const CheckResult unclosed = check_source(source, CheckOptions());
    ASSERT_TRUE(unclosed.failed);
    for (const Diagnostic& diagnostic : unclosed.diagnostics) {
      for (const FixIt& fix : diagnostic.fixes) {
        EXPECT_EQ(fix.start, fix.end) << "a fix-it replaces text: " << fix.label;
        EXPECT_EQ(fix.replacement.rfind(":e", 0), 0u) << fix.replacement;
      }
    }
    EXPECT_EQ(fix_source(source, CheckOptions()).fixed, whole);
  }
  // The opener after a block missing its end misspelt as well: the word is
  // as likely the opener as the end, and made the end it would destroy
  // what it opens. A note, and no fix-it for --fix to apply.
  const std::string misspelt[] = {
      replaced(two_objects, "appearing=2\n:eobject\n:object\n", "appearing=2\n:objct\n"),
      replaced(two_objects, "appearing=2\n:eobject\n:object\n", "appearing=2\n:Object\n"),
  };
  for (const std::string& source : misspelt) {
    SCOPED_TRACE(source);
    const CheckResult unclosed = check_source(source, CheckOptions());
    ASSERT_TRUE(unclosed.failed);
    for (const Diagnostic& diagnostic : unclosed.diagnostics) {
      EXPECT_TRUE(diagnostic.fixes.empty())
          << diagnostic.message << ": " << diagnostic.fixes[0].label;
    }
    EXPECT_EQ(fix_source(source, CheckOptions()).fixed, source);
  }
}

// A valid source of random shape: objects, pages, tags and texts whose
// highlight carries from one text into the next. It assembles, and is
// written as a designer would to be clean (every index in range, the first
// page's events within its clock_period, the later pages' at tick 0, texts
// of words on lines that end in a full stop); the test below needs only
// that it assembles and does not count on it drawing no warning.
std::string valid_source(std::mt19937& random) {
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  const char* const types[] = {"xwing", "ywing", "awing", "tie fighter", "corvette"};
  const char* const names[] = {"Red 1", "Gold", "Alpha", "Tantive", "NB 1"};
  const int objects = 1 + pick(3);
  const int tags = 1 + pick(2);
  const int texts = 2 + pick(4);
  std::string out = ":setup\nnumber_of_coordinate_sets=1\nminutes=5\n:esetup\n:object_data\n";
  for (int i = 0; i < objects; ++i) {
    out += ":object\ntype=" + std::string(types[pick(5)]) + "\nname=" + names[pick(5)] +
           "\nreaction=" + (pick(2) == 0 ? "friend" : "foe") +
           "\ncoords0=" + std::to_string(pick(400) - 200) + " " + std::to_string(pick(400) - 200) +
           " 0\nappearing=" + std::to_string(1 + pick(3)) + "\n:eobject\n";
  }
  // The first page lasts to its end_cmds; every later page's commands stand
  // at time 0, the only tick such a page has.
  out +=
      ":eobject_data\n:briefing_setup\nmap_style=space\nclock_period=90\n:ebriefing_setup\n"
      ":page_data\n";
  int shown_text = 1;
  const int pages = 1 + pick(2);
  for (int p = 0; p < pages; ++p) {
    out += ":page\nview_coord_set=0\n:commands\n";
    out += "header=0 " + std::to_string(shown_text++ % texts + 1) + "\n";
    out += "main=0 " + std::to_string(shown_text++ % texts + 1) + "\n";
    // The map's commands on the map page only: the pages after the first
    // are text pages.
    if (p == 0) {
      out += "a_id=10 " + std::to_string(pick(objects)) + "\n";
      out += "a_tag=10 " + std::to_string(pick(tags)) + " 0 0\n";
      out += "zoom=20 10 10\n";
    }
    out += std::string(p == 0 ? "end_cmds=90" : "end_cmds=0") + "\n:ecommands\n:epage\n";
  }
  out += ":epage_data\n:tag_data\n";
  for (int i = 0; i < tags; ++i) out += "tag=" + std::string(names[pick(5)]) + "\n";
  out += ":etag_data\n:text_data\n";
  const char* const words[] = {"Fly", "^now^", "to", "the", "^base", "buoy^", "and", "wait"};
  for (int t = 0; t < texts; ++t) {
    out += "text\n";
    const int lines = 1 + pick(3);
    for (int line = 0; line < lines; ++line) {
      const int count = 1 + pick(5);
      for (int w = 0; w < count; ++w) out += std::string(words[pick(8)]) + " ";
      out += "go.\n";
    }
    out += "\n";
  }
  out += ":etext_data\n:efile\n";
  return out;
}

// Valid sources with one mistake of each kind the checker mends injected:
// every fix-it offered changes only what its diagnostic is about.
TEST(CheckFixTest, FixItsOnInjectedMistakesChangeOnlyWhatTheyMend) {
  struct Mistake {
    std::string from;
    std::string to;
  };
  const Mistake mistakes[] = {
      {":page_data\n", ":pgae_data\n"},
      {"minutes=5", "minuets=5"},
      {"zoom=", "Zoom="},
      {"type=xwing", "type=xwign"},
      {"reaction=friend", "reaction=freind"},
      {"map_style=space", "map_style=spcae"},
      {"end_cmds=90\n", ""},
      {"clock_period=90", "clock_period=9"},
      {"clock_period=90\n", ""},
      {"\n\ntext\n", "\ntext\n"},
      {"go.\n\n", "go.^\n\n"},  // a '^' ending a text
      {"go.\n", "go.^\n"},      // a '^' ending a text's line
      {"go.\n^", "go.^\n^"},    // ... before a line beginning with one
      {" 0\nappearing", "\nappearing"},
      {"appearing=", "appearing "},
      {"appearing=2\n", "appearing=2.5\n"},
      {":eobject\n", ":eobject\n:eobject\n"},
      {":epage\n", ":epage\n:epage\n"},
      {"name=", "name= "},
      {"go.\n", "go\n"},  // glued words, where a line follows
      // A block's end missing: no fix-it may turn the next opener into it.
      {":eobject\n:object\n", ":object\n"},
      {":epage_data\n", ""},
      {":epage\n:page\n", ":page\n"},
      // ... and the opener after it misspelt.
      {":eobject\n:object\n", ":objcet\n"},
  };
  std::mt19937 random(20261218);
  int tried = 0;
  for (int trial = 0; trial < 140; ++trial) {
    std::string source = valid_source(random);
    // Whatever the rules find in the source as generated may come back
    // once a fix-it mends the error the mistake made; its fix-its are held
    // to the same property, and only the mistake's are counted.
    CheckOptions all;
    all.max_per_rule = 0;
    const CheckResult base = check_source(source, all);
    ASSERT_FALSE(base.failed) << source;
    const std::map<std::string, int> hidden = counted_by_rule(base);
    int base_fixes = 0;
    for (const Diagnostic& diagnostic : base.diagnostics) {
      base_fixes += static_cast<int>(diagnostic.fixes.size());
    }
    const Mistake& mistake = mistakes[trial % std::size(mistakes)];
    // At one of the places the mistake can stand, chosen at random.
    std::vector<std::size_t> places;
    for (std::size_t at = source.find(mistake.from); at != std::string::npos;
         at = source.find(mistake.from, at + 1)) {
      places.push_back(at);
    }
    if (places.empty()) continue;
    source.replace(places[random() % places.size()], mistake.from.size(), mistake.to);
    if (trial % 5 == 0) {
      std::string crlf;
      for (const char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      source = crlf;
    }
    SCOPED_TRACE(source);
    tried += expect_fix_its_change_only_their_diagnostic(source, hidden) - base_fixes;
    // --fix, judged by its outcome: a source that assembled still does,
    // with no more warnings; and every mend it made is one of these.
    const CheckCounts before = count_check(check_source(source, CheckOptions()));
    const FixOutcome outcome = fix_source(source, CheckOptions());
    const CheckResult after = check_source(outcome.fixed, CheckOptions());
    if (!before.failed) {
      EXPECT_FALSE(after.failed);
      EXPECT_LE(count_check(after).warnings, before.warnings);
    }
  }
  EXPECT_GT(tried, 100);
}

// Sources with mistakes injected at random: --fix never makes one worse
// (never an error where there was none, never more warnings on a source
// that assembled), and fixing what it gives changes nothing more.
TEST(CheckFixTest, FixNeverMakesASourceWorseAndReachesAFixedPoint) {
  struct Mistake {
    std::string from;
    std::string to;
  };
  const Mistake mistakes[] = {
      {"type=xwing", "type=xwign"},
      {"reaction=friend", "reaction=frend"},
      {":object_data", ":objcet_data"},
      {"minutes=5", "minutes=5.5"},
      {"Fly ^now^.\n\ntext", "Fly ^now^.\ntext"},
      {"Leave it \n", "Leave it\n"},
      {"Fly ^now^.\n", "Fly ^now^.^\n"},
      {"end_cmds=20\n", ""},
      {"coords0=10 20 30", "coords0=10 20"},
      {"name=Red 1", "name=Red 1 "},
      {"header=0 1", "haeder=0 1"},
      {"zoom=5 10 10", "zoom=5 10.5 10"},
      {"main=0 2", "main=0 2\nmain=0 1"},
  };
  std::mt19937 random(20261217);
  for (int trial = 0; trial < 120; ++trial) {
    std::string source = kClean;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      const Mistake& mistake = mistakes[random() % std::size(mistakes)];
      const std::size_t at = source.find(mistake.from);
      if (at != std::string::npos) source.replace(at, mistake.from.size(), mistake.to);
    }
    // Now and then the whole source with CR-LF line ends.
    if (trial % 3 == 0) {
      std::string crlf;
      for (const char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      source = crlf;
    }
    SCOPED_TRACE(source);
    const FixOutcome first = fix_source(source, CheckOptions());
    const CheckCounts before = count_check(check_source(source, CheckOptions()));
    const CheckCounts after = count_check(check_source(first.fixed, CheckOptions()));
    if (!before.failed) {
      EXPECT_FALSE(after.failed);
      EXPECT_LE(after.warnings, before.warnings);
    }
    const FixOutcome second = fix_source(first.fixed, CheckOptions());
    EXPECT_EQ(second.fixed, first.fixed);
  }
}

// Twenty misspelt openers one after the other, each skipping its block:
// all are mended in one --fix, and a second finds nothing.
TEST(CheckFixTest, ACascadeOfErrorsIsMendedToTheEnd) {
  std::string source = ":setup\nminutes=5\n:esetup\n:object_data\n";
  for (int i = 0; i < 20; ++i) source += ":objct\n:eobject\n";
  source += ":eobject_data\n:efile\n";
  const FixOutcome first = fix_source(source, CheckOptions());
  EXPECT_TRUE(first.settled);
  EXPECT_EQ(first.fixed.find(":objct"), std::string::npos);
  EXPECT_EQ(fix_source(first.fixed, CheckOptions()).fixed, first.fixed);
}

// More mistakes than a check used to report in all of --fix's rounds
// (6,400): every one is mended, and nothing is said to be left.
TEST(CheckFixTest, ThousandsOfMistakesAreAllMended) {
  std::string source = ":setup\nminutes=5\n:esetup\n:object_data\n:object\n";
  for (int i = 0; i < 6500; ++i) source += "nmae=A\n";
  source += ":eobject\n:eobject_data\n:efile\n";
  const FixOutcome outcome = fix_source(source, CheckOptions());
  EXPECT_TRUE(outcome.settled);
  EXPECT_EQ(outcome.unmended, 0u);
  EXPECT_EQ(outcome.changes.size(), 6500u);
  EXPECT_EQ(outcome.fixed.find("nmae"), std::string::npos);
}

// When the rounds end before the source settles, what its check still
// offers is counted, for the tools to say: a misspelt key inside an object
// is read, and offered a mend, only once the object's misspelt opener is
// mended.
TEST(CheckFixTest, MendsLeftWhenTheRoundsEndAreCounted) {
  const std::string source =
      ":setup\nminutes=5\n:esetup\n:object_data\n:objct\ntpye=xwing\n:eobject\n"
      ":eobject_data\n:efile\n";
  const FixOutcome one = fix_source(source, CheckOptions(), 1);
  EXPECT_FALSE(one.settled);
  EXPECT_EQ(one.unmended, 1u);
  EXPECT_NE(one.fixed.find(":object\ntpye"), std::string::npos);
  const FixOutcome all = fix_source(source, CheckOptions());
  EXPECT_TRUE(all.settled);
  EXPECT_EQ(all.unmended, 0u);
  EXPECT_NE(all.fixed.find(":object\ntype=xwing"), std::string::npos);
}

// A key that swallowed the end_cmds line after it: once its numbers are
// put back, end_cmds is read again, so --fix must not also insert a second
// one before :ecommands. The mended source is clean.
TEST(CheckFixTest, NumbersPutBackComeBeforeTheMendsTheyMakeNeedless) {
  const std::string source = replaced(kClean, "zoom=5 10 10", "zoom=5 10");
  const CheckResult before = check_source(source, CheckOptions());
  ASSERT_TRUE(has_rule(before, "numbers-past-line"));
  ASSERT_TRUE(has_rule(before, "missing-end-cmds"));
  const FixOutcome outcome = fix_source(source, CheckOptions());
  EXPECT_EQ(outcome.fixed, replaced(kClean, "zoom=5 10 10", "zoom=5 10 0"));
  EXPECT_TRUE(check_source(outcome.fixed, CheckOptions()).diagnostics.empty());
}

// What --fix keeps a round by: a round that fails where the source did not,
// or that adds warnings to a source that assembled, is worse.
TEST(CheckFixTest, NoWorseRefusesARoundThatFailsOrAddsWarnings) {
  struct Case {
    CheckCounts before;
    CheckCounts after;
    bool kept;
  };
  const Case cases[] = {
      {{false, 2}, {false, 1}, true},  {{false, 2}, {false, 2}, true},
      {{false, 2}, {false, 3}, false}, {{false, 0}, {true, 0}, false},
      {{true, 0}, {true, 5}, true},    {{true, 3}, {false, 9}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(no_worse(c.before, c.after), c.kept)
        << c.before.failed << c.before.warnings << " -> " << c.after.failed << c.after.warnings;
  }
}

TEST(CheckFixTest, OverlappingFixItsApplyOnce) {
  Diagnostic a;
  a.fixes.push_back({2, 4, "XY", "a"});
  a.fixes.push_back({6, 6, "+", "insert"});
  Diagnostic b;
  b.fixes.push_back({3, 5, "Z", "overlaps a"});
  b.fixes.push_back({6, 6, "-", "a second insertion at one place"});
  b.fixes.push_back({7, 99, "", "past the end"});
  EXPECT_EQ(apply_fixes("0123456789", {a, b}), "01XY45+6789");
}

}  // namespace
}  // namespace tarnvel

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "tools/tarnvel-check/check_tool.h"

namespace tarnvel {
namespace {

namespace fs = std::filesystem;

class FixFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tarnvel-fix-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ / "MISSION.B";
    // One misspelt type among many texts: checking and writing it take a
    // while, so that a signal finds the run at any of its steps.
    original_ = replaced(kClean, "type=xwing", "type=xwnig");
    std::string texts;
    for (int i = 0; i < 4000; ++i) texts += "text\nA line of the briefing, one of many.\n\n";
    original_ = replaced(original_, ":etext_data", texts + ":etext_data");
    std::ofstream(path_, std::ios::binary) << original_;
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs --fix on the source in a child process, and gives its wait status.
  int fix_in_child(const std::function<void()>& before, const std::function<void(pid_t)>& during) {
    const pid_t child = fork();
    if (child == 0) {
      before();
      const std::string path = path_.string();
      const char* argv[] = {"tarnvel-check", "--fix", path.c_str()};
      std::ostringstream out;
      std::ostringstream err;
      _exit(run_check(3, argv, out, err, false));
    }
    during(child);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  void expect_only_the_source() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"MISSION.B"});
  }

  fs::path dir_;
  fs::path path_;
  std::string original_;
};

TEST_F(FixFileTest, FixReplacesTheSourceKeepingItsPermissions) {
  EXPECT_EQ(fix_in_child([] {}, [](pid_t) {}), 0);
  const std::string fixed = file_bytes(path_);
  EXPECT_EQ(fixed, replaced(original_, "type=xwnig", "type=xwing"));
  EXPECT_EQ(fs::status(path_).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  expect_only_the_source();
}

// A full disk (a file-size limit below the source's size): the source stays
// as it was, the status says so, nothing is left beside it.
TEST_F(FixFileTest, FullDiskLeavesTheSourceAsItWas) {
  const int status = fix_in_child(
      [this] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = original_.size() / 2;
        setrlimit(RLIMIT_FSIZE, &limit);
      },
      [](pid_t) {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(file_bytes(path_), original_);
  expect_only_the_source();
}

// SIGINT or SIGTERM at any moment of the run: the source is the original or
// the whole mended source, never anything between, and nothing is left
// beside it.
TEST_F(FixFileTest, SignalAtAnyMomentLeavesTheSourceWholeAndNothingBeside) {
  const std::string fixed = replaced(original_, "type=xwnig", "type=xwing");
  int interrupted = 0;
  for (int trial = 0; trial < 24; ++trial) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << original_;
    const int signal_number = trial % 2 == 0 ? SIGINT : SIGTERM;
    const int status = fix_in_child([signal_number] { std::signal(signal_number, SIG_DFL); },
                                    [trial, signal_number](pid_t child) {
                                      usleep(static_cast<useconds_t>(trial * 10000));
                                      kill(child, signal_number);
                                    });
    if (WIFSIGNALED(status)) ++interrupted;
    const std::string now = file_bytes(path_);
    EXPECT_TRUE(now == original_ || now == fixed) << "trial " << trial;
    expect_only_the_source();
  }
  // Trials end by the signal, before the run could finish.
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace tarnvel
