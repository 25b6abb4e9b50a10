// The notes and fix-its that explain the assembler's diagnostics: a
// keyword the reader refused, a block left open, what the briefing file
// cannot hold and a warning about a value that matched no name; and the
// place of each in the source.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "briefing_file/briefing_writer.h"
#include "check/check_internal.h"
#include "check/lint.h"
#include "check/position.h"
#include "check/recovery.h"
#include "check/source_map.h"
#include "check/suggest.h"
#include "model/event_opcode.h"
#include "model/object_types.h"
#include "source/keywords.h"

namespace tarnvel {
namespace {

template <std::size_t N>
std::vector<std::string_view> names_of(const std::string_view (&table)[N]) {
  return std::vector<std::string_view>(std::begin(table), std::end(table));
}

// The byte after the last character of `token` in the source, whose read
// began at `start`: a token's read skips the bytes that belong to no token
// (a space, a byte of 128 or more) without ending, so its characters may
// stand apart. A fix-it replaces them and whatever the read skipped between.
uint64_t token_end(std::string_view source, uint64_t start, std::string_view token) {
  uint64_t at = start;
  for (std::size_t matched = 0; at < source.size() && matched < token.size(); ++at) {
    if (source[at] == token[matched]) ++matched;
  }
  return at;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// True when the bytes [from, to) of `source` are all spaces, tabs and line
// ends.
bool only_blanks(std::string_view source, uint64_t from, uint64_t to) {
  for (uint64_t at = from; at < to && at < source.size(); ++at) {
    const char c = source[at];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Every keyword of every level of the source language.
std::vector<std::string_view> keywords_anywhere() {
  using namespace keyword;
  std::vector<std::string_view> all;
  for (const PageCommand& command : kPageCommands) all.push_back(command.keyword);
  const std::vector<std::string_view> levels[] = {
      names_of(kTopLevel),          names_of(kSetupKeys),
      names_of(kBriefingSetupKeys), names_of(kObjectDataKeywords),
      names_of(kObjectKeys),        names_of(kPageDataKeywords),
      names_of(kPageKeys),          names_of(kTagDataKeywords),
      names_of(kTextDataKeywords),  {kEcommands},
  };
  for (const auto& names : levels) all.insert(all.end(), names.begin(), names.end());
  return all;
}

// True when `token` is a keyword of some level of the source language.
bool is_keyword_anywhere(std::string_view token) {
  const std::vector<std::string_view> all = keywords_anywhere();
  return std::find(all.begin(), all.end(), token) != all.end();
}

// The opener of another level that `token` is a misspelling of, or empty.
std::string_view opener_elsewhere(std::string_view token,
                                  const std::vector<std::string_view>& names) {
  std::vector<std::string_view> openers;
  for (const std::string_view name : keywords_anywhere()) {
    if (name.size() > 1 && name.front() == ':' && name.compare(0, 2, ":e") != 0 &&
        std::find(names.begin(), names.end(), name) == names.end()) {
      openers.push_back(name);
    }
  }
  return nearest_name(token, openers, nullptr);
}

MarkKind opener_mark(ReadLevel level) {
  switch (level) {
    case ReadLevel::kObject:
      return MarkKind::kObject;
    case ReadLevel::kPage:
      return MarkKind::kPage;
    case ReadLevel::kCommands:
      return MarkKind::kCommands;
    default:
      return MarkKind::kSection;
  }
}

// The first section of `kind` that opened elements and was followed by a
// section that empties its list again (`kind` once more) or restarts the
// counters (`:setup`): the pair that makes a counter disagree with its list.
bool find_restart(const SourceMap& map, std::string_view kind, const SectionPlace** first,
                  const SectionPlace** again) {
  for (std::size_t i = 0; i < map.sections.size(); ++i) {
    const SectionPlace& earlier = map.sections[i];
    if (earlier.keyword != kind || earlier.elements == 0) continue;
    for (std::size_t j = i + 1; j < map.sections.size(); ++j) {
      const SectionPlace& later = map.sections[j];
      if (later.keyword == kind || later.keyword == keyword::kSetup) {
        *first = &earlier;
        *again = &later;
        return true;
      }
    }
  }
  return false;
}

// The index of the object whose `:object` comes last before `offset` in
// the last object section, or -1.
int object_at(const SourceMap& map, uint64_t offset) {
  int found = -1;
  for (std::size_t i = 0; i < map.objects.size() && map.objects[i].open <= offset; ++i) {
    found = static_cast<int>(i);
  }
  return found;
}

std::string joined_names(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += std::string(names[i]);
  }
  return out;
}

// Notes and fix-its for a refused keyword that is what is left of the line
// of `key`, whose numbers ran on past it. True when one explains it.
bool explain_numbers_of(std::string_view source, const LineIndex& lines, Diagnostic& error,
                        const KeyRead& key, std::vector<Diagnostic>& out) {
  const uint64_t key_line = lines.line_of(key.key_start);
  // A number with a fraction: the '.' ended it, the digits after it were
  // read as the next number, and so on until one was left over.
  for (const NumberRead& number : key.numbers) {
    if (number.missing || number.end + 1 >= source.size() || source[number.end] != '.') continue;
    uint64_t fraction_end = number.end + 1;
    while (fraction_end < source.size() && source[fraction_end] >= '0' &&
           source[fraction_end] <= '9') {
      ++fraction_end;
    }
    if (fraction_end == number.end + 1) continue;
    const std::string fraction(source.substr(number.end, fraction_end - number.end));
    error.fixes.push_back(
        make_fix(number.end, fraction_end, "", "drop the fraction '" + fraction + "'"));
    out.push_back(finding(Severity::kNote, number.end,
                          "the number " + number.text + " of '" + key.key + "' ends at the '.': '" +
                              fraction.substr(1) +
                              "' is read on its own as the next number, and what is left "
                              "over is read as a keyword; a number has only digits",
                          "unknown-keyword"));
    return true;
  }
  for (std::size_t i = 0; i < key.numbers.size(); ++i) {
    const NumberRead& number = key.numbers[i];
    if (number.missing || lines.line_of(number.start) == key_line) continue;
    // The numbers it still needs, on its own line, give the lines after
    // it back their meaning.
    std::string needed;
    for (std::size_t k = i; k < key.numbers.size(); ++k) needed += " 0";
    const uint64_t line_end = line_end_of(source, key.key_start);
    error.fixes.push_back(
        make_fix(line_end, line_end, needed, "insert the numbers '" + key.key + "' still needs"));
    out.push_back(finding(Severity::kNote, number.start,
                          "'" + key.key + "' on line " + std::to_string(key_line) + " wants " +
                              std::to_string(key.numbers.size()) + " numbers and took '" +
                              number.text + "' here as number " + std::to_string(i + 1),
                          "unknown-keyword"));
    return true;
  }
  if (!key.numbers.empty() && !key.numbers.back().missing) {
    const NumberRead& last = key.numbers.back();
    const char stop = last.end < source.size() ? source[last.end] : ' ';
    if (stop != ' ' && stop != '\t' && stop != '\n' && stop != '\r' && stop != ',') {
      out.push_back(finding(Severity::kNote, last.end,
                            "'" + std::string(1, stop) + "' ends the number " + last.text +
                                " of '" + key.key +
                                "': a number has only digits, and what follows is read "
                                "as a keyword",
                            "unknown-keyword"));
      return true;
    }
  }
  return false;
}

// The key before the refused keyword, when its numbers ran on past its
// line: what is left of the line they were taken from is what was refused.
// `marks_begin` to `marks_end` are the marks before it, the latest first.
// True when a note explains it so.
bool explain_key_before(std::string_view source, const LineIndex& lines, Diagnostic& error,
                        std::vector<Mark>::const_reverse_iterator marks_begin,
                        std::vector<Mark>::const_reverse_iterator marks_end,
                        std::vector<Diagnostic>& out) {
  for (auto mark = marks_begin; mark != marks_end; ++mark) {
    // The refused keyword's own mark is where its read began, before any
    // blanks that indent it.
    if (mark->offset >= error.offset || only_blanks(source, mark->offset, error.offset)) continue;
    if (mark->kind != MarkKind::kKey && mark->kind != MarkKind::kCommand) return false;
    return explain_numbers_of(source, lines, error, reread_key(source, mark->offset), out);
  }
  return false;
}

// The end of a block where none is open, `:eobject` for `:object`: a
// doubled end, or one left behind when a block was cut. Its line goes;
// the file would keep nothing of it.
// True when it is one.
bool explain_stray_end(std::string_view source, Diagnostic& error, const std::string& token,
                       const std::vector<std::string_view>& names, std::vector<Diagnostic>& out) {
  for (const std::string_view name : names) {
    if (name.size() > 1 && name.front() == ':' && token.size() == name.size() + 1 &&
        token.compare(0, 2, ":e") == 0 && token.compare(2, std::string::npos, name, 1) == 0) {
      const uint64_t end = token_end(source, error.offset, token);
      const uint64_t line = line_start_of(source, error.offset);
      const std::size_t newline = source.find('\n', error.offset);
      const uint64_t next = newline == std::string_view::npos ? source.size() : newline + 1;
      const bool alone = only_blanks(source, line, error.offset) && only_blanks(source, end, next);
      error.fixes.push_back(alone ? make_fix(line, next, "", "remove the line")
                                  : make_fix(error.offset, end, "", "remove '" + token + "'"));
      out.push_back(
          finding(Severity::kNote, error.offset,
                  "'" + token + "' closes no '" + std::string(name) + "': none is open here",
                  "unknown-keyword"));
      return true;
    }
  }
  return false;
}

// A key and its numbers with no '=' between them, read as one keyword.
// True when it is one.
bool explain_missing_equals(std::string_view source, Diagnostic& error, const std::string& token,
                            const std::vector<std::string_view>& names,
                            std::vector<Diagnostic>& out) {
  for (const std::string_view name : names) {
    if (name.front() != ':' && token.size() > name.size() &&
        token.compare(0, name.size(), name) == 0 &&
        is_digits(std::string_view(token).substr(name.size()))) {
      // The '=' goes right after the key's last letter, however the bytes
      // the read skipped stand between its letters.
      const uint64_t at = token_end(source, error.offset, name);
      error.fixes.push_back(make_fix(at, at, "=", "insert '=' after '" + std::string(name) + "'"));
      out.push_back(finding(Severity::kNote, error.offset,
                            "did you mean '" + std::string(name) +
                                "=...'? a key and its numbers need '=' between them",
                            "unknown-keyword"));
      return true;
    }
  }
  return false;
}

// A misspelt keyword: the nearest name of its level, unless the word is a
// keyword of another level or as near an opener elsewhere as an end here.
void explain_misspelling(std::string_view source, Diagnostic& error, const std::string& token,
                         const std::vector<std::string_view>& names, std::vector<Diagnostic>& out) {
  // A word of the language that belongs to another part of the source is
  // no misspelling: most often the block before it lacks its end (a
  // `:object` after an object without `:eobject`, `:tag_data` after a page
  // section without `:epage_data`). Turning it into the word expected here
  // would destroy what it opens, so the note names the likely cause and no
  // fix-it is given.
  if (is_keyword_anywhere(token)) {
    out.push_back(finding(Severity::kNote, error.offset,
                          "'" + token +
                              "' is a keyword of another part of the source: is a line that "
                              "opens or closes a block missing before it?",
                          "unknown-keyword"));
    return;
  }
  bool tied = false;
  const std::string_view nearest = nearest_name(token, names, &tied);
  // A word near an end of this level and as near an opener of another,
  // such as ':objct' in an object whose ':eobject' is missing: made the
  // end, it would destroy what it opens. Which was meant is the
  // designer's to say.
  if (nearest.compare(0, 2, ":e") == 0) {
    const std::string_view opener = opener_elsewhere(token, names);
    bool as_near = false;
    if (!opener.empty() &&
        (nearest_name(token, {nearest, opener}, &as_near) != nearest || as_near)) {
      out.push_back(finding(Severity::kNote, error.offset,
                            "'" + token + "' may be '" + std::string(opener) + "' as well as '" +
                                std::string(nearest) +
                                "': if the end of the block before it is "
                                "missing, making it '" +
                                std::string(nearest) +
                                "' would close the block it opens, so no fix-it is given",
                            "unknown-keyword"));
      return;
    }
  }
  if (!nearest.empty()) {
    if (!tied) {
      error.fixes.push_back(make_fix(error.offset, token_end(source, error.offset, token),
                                     std::string(nearest),
                                     "replace with '" + std::string(nearest) + "'"));
    }
    out.push_back(finding(Severity::kNote, error.offset,
                          "did you mean '" + std::string(nearest) + "'?", "unknown-keyword"));
  }
}

}  // namespace

namespace check_detail {

// Notes for a keyword that no keyword of its level matched.
// `marks` are those recorded before the keyword was refused.
void explain_unknown_keyword(std::string_view source, const LineIndex& lines, Diagnostic& error,
                             const Refusal& refusal, const std::vector<Mark>& marks,
                             std::vector<Diagnostic>& out) {
  const std::vector<std::string_view> names = keywords_of(refusal.level);
  const std::string token = token_at(source, error.offset);
  const auto marks_end = marks.rend();
  const auto marks_begin =
      marks.rbegin() + static_cast<std::ptrdiff_t>(marks.size() - refusal.marks_before);
  if (explain_key_before(source, lines, error, marks_begin, marks_end, out)) return;
  const bool tag_level = refusal.level == ReadLevel::kTagData;
  // Looked for only where it matters: the marks before may be most of the
  // source's.
  const auto last_tag =
      tag_level && refusal.after_full_tag
          ? std::find_if(marks_begin, marks_end,
                         [](const Mark& mark) { return mark.kind == MarkKind::kTag; })
          : marks_end;
  if (last_tag != marks_end) {
    out.push_back(finding(Severity::kNote, token_start(source, last_tag->offset),
                          "the tag before fills the 254 characters a tag holds: the rest of its "
                          "line, its line end included, is read as the next keyword",
                          "unknown-keyword"));
    return;
  }
  if (token.empty()) {
    if (tag_level) {
      out.push_back(finding(Severity::kNote, error.offset,
                            "a line without a letter, digit, colon or underscore is not skipped "
                            "in :tag_data; it reads as an empty keyword",
                            "unknown-keyword"));
    }
    return;
  }
  if (explain_stray_end(source, error, token, names, out)) return;
  if (explain_missing_equals(source, error, token, names, out)) return;
  explain_misspelling(source, error, token, names, out);
}

// The note and fix-it for a keyword that a level around the refusing one
// accepts: the blocks still open before it lack their ends.
void explain_unclosed(std::string_view source, const LineIndex& lines, Diagnostic& error,
                      const Refusal& refusal, const std::vector<Mark>& marks,
                      std::vector<Diagnostic>& out) {
  const ReadLevel innermost = refusal.unclosed.front();
  const std::string_view opener = opener_of(innermost);
  uint64_t opened = kNoOffset;
  for (std::size_t i = refusal.marks_before; i-- > 0;) {
    const Mark& mark = marks[i];
    if (mark.kind == opener_mark(innermost) &&
        (mark.kind != MarkKind::kSection || token_at(source, mark.offset) == opener)) {
      opened = token_start(source, mark.offset);
      break;
    }
  }
  std::string closers;
  std::string inserted;
  const std::string line_break = line_break_of(source, error.offset);
  for (std::size_t i = 0; i < refusal.unclosed.size(); ++i) {
    const std::string_view closer = closer_of(refusal.unclosed[i]);
    if (i > 0) closers += i + 1 == refusal.unclosed.size() ? "' and '" : "', '";
    closers += std::string(closer);
    inserted += std::string(closer) + line_break;
  }
  std::string message = "'" + std::string(opener) + "'";
  if (opened != kNoOffset) message += " at line " + std::to_string(lines.line_of(opened));
  message += " is not closed: '" + closers + "' " + (refusal.unclosed.size() == 1 ? "is" : "are") +
             " missing before the '" + refusal.token + "' of line " +
             std::to_string(lines.line_of(error.offset));
  // On a line of its own before the keyword's, unless something stands
  // before the keyword on its line.
  const uint64_t line = line_start_of(source, error.offset);
  const uint64_t at = only_blanks(source, line, error.offset) ? line : error.offset;
  error.fixes.push_back(make_fix(at, at, inserted, "insert '" + closers + "'"));
  out.push_back(finding(Severity::kNote, at, std::move(message), error.rule));
}

// Positions a refusal of the writer, which names no place itself, and adds
// the notes that explain it.
void place_refusal(std::string_view source, Diagnostic& error, const BriefingRefusal& refusal,
                   const SourceMap& map, std::vector<Diagnostic>& notes) {
  using Kind = BriefingRefusal::Kind;
  error.offset = source.size();
  struct Counted {
    Kind kind;
    std::string_view section;
    std::string_view element;
    const std::vector<uint64_t>* all;
  };
  const Counted counted[] = {
      {Kind::kObjectCount, keyword::kObjectData, "object", &map.all_objects},
      {Kind::kPageCount, keyword::kPageData, "page", &map.all_pages},
      {Kind::kTagCount, keyword::kTagData, "tag", &map.all_tags},
  };
  for (const Counted& count : counted) {
    if (refusal.kind != count.kind) continue;
    const SectionPlace* first = nullptr;
    const SectionPlace* again = nullptr;
    if (find_restart(map, count.section, &first, &again)) {
      error.offset = token_start(source, again->offset);
      const bool setup = again->keyword == keyword::kSetup;
      notes.push_back(finding(Severity::kNote, token_start(source, first->offset),
                              setup ? "the " + std::string(count.element) +
                                          "s counted in this section before are "
                                          "counted again from 0 by the :setup after it"
                                    : "the first " + std::string(count.section) +
                                          " is here; the second one empties "
                                          "its list but keeps counting",
                              "section-order"));
    } else if (count.all->size() > 32767) {
      // The counter wrapped at the 32768th element.
      error.offset = token_start(source, (*count.all)[32767]);
    }
    return;
  }
  if (refusal.kind == Kind::kTooManyObjects && map.objects.size() > kMaxObjects) {
    error.offset = token_start(source, map.objects[kMaxObjects].open);
  } else if (refusal.kind == Kind::kTooManyTags && map.tags.size() > kMaxTags) {
    error.offset = token_start(source, map.tags[kMaxTags]);
  } else if (refusal.kind == Kind::kNoPages) {
    for (auto section = map.sections.rbegin(); section != map.sections.rend(); ++section) {
      if (section->keyword == keyword::kPageData) {
        error.offset = token_start(source, section->offset);
        break;
      }
    }
  } else if (refusal.kind == Kind::kPageTooLong && refusal.page < map.pages.size()) {
    // At the command whose words take the page past what a page's length
    // word can count; at the page when no command does.
    const PagePlace& page = map.pages[refusal.page];
    error.offset = token_start(source, page.open);
    long words = 0;
    for (const uint64_t command : page.commands) {
      words += 1 + numbers_of_key(token_at(source, command));
      if (words > 32767) {
        error.offset = token_start(source, command);
        break;
      }
    }
  }
}

// Did-you-mean notes and a fix-it for the assembler's warnings about a value
// that matched no name, a note of what the briefing file keeps instead, and
// the exact place of a cut name or cargo.
void place_warning(std::string_view source, Diagnostic& warning, const Briefing& briefing,
                   const SourceMap& map, std::vector<Diagnostic>& notes) {
  std::string value;
  std::vector<std::string_view> names;
  // The bytes the fix-it replaces.
  uint64_t value_end = warning.offset;
  std::string consequence;
  if (warning.rule == "object-type") {
    SourceReader reader = make_memory_reader_at(source, warning.offset);
    read_line_value(reader, value);
    // The value runs to its line's end, or to the Ctrl-Z or byte 255 that
    // ends the input.
    value_end = warning.offset;
    while (value_end < source.size() && source[value_end] != '\n' && source[value_end] != 26 &&
           static_cast<unsigned char>(source[value_end]) != 255) {
      ++value_end;
    }
    if (value_end > warning.offset && source[value_end - 1] == '\r') --value_end;
    names.assign(std::begin(kObjectTypeNames), std::end(kObjectTypeNames));
    const int object = object_at(map, warning.offset);
    if (object >= 0 && static_cast<std::size_t>(object) < briefing.objects.size()) {
      const int type = briefing.objects[static_cast<std::size_t>(object)].type;
      if (type >= 0 && type < kObjectTypeCount) {
        consequence = "the object keeps type " +
                      std::string(kObjectTypeNames[static_cast<std::size_t>(type)]);
      }
    }
  } else if (warning.rule == "reaction" || warning.rule == "map-style") {
    warning.offset = token_start(source, warning.offset);
    value = token_at(source, warning.offset);
    value_end = token_end(source, warning.offset, value);
    if (warning.rule == "reaction") {
      names = names_of(keyword::kReactions);
      const int object = object_at(map, warning.offset);
      if (object >= 0 && static_cast<std::size_t>(object) < briefing.objects.size()) {
        const int reaction = briefing.objects[static_cast<std::size_t>(object)].reaction;
        if (reaction >= 0 && reaction < 3) {
          consequence = "the reaction stays " +
                        std::string(keyword::kReactions[static_cast<std::size_t>(reaction)]);
        }
      }
    } else {
      names = names_of(keyword::kMapStyles);
    }
  } else if (warning.rule == "truncated") {
    SourceReader reader = make_memory_reader_at(source, warning.offset);
    read_line_value(reader, value);
    warning.offset = field_cut_offset(source, warning.offset);
    // The designer chooses the shorter name; the note only shows what the
    // briefing file keeps.
    notes.push_back(finding(Severity::kNote, warning.offset,
                            "the briefing file keeps the first 16 characters, '" +
                                value.substr(0, kObjectFieldWidth) + "'",
                            warning.rule));
    return;
  } else if (warning.rule == "text-overflow") {
    // The piece that would have passed the limit: up to 253 characters, or
    // to its line's end.
    uint64_t dropped = 0;
    uint64_t at = warning.offset;
    for (; at < source.size() && source[at] != '\n' && dropped < 253; ++at) {
      if (source[at] != '\r') ++dropped;
    }
    while (at < source.size() && source[at] == '\r') ++at;
    const bool line_ends = at >= source.size() || source[at] == '\n';
    notes.push_back(finding(Severity::kNote, warning.offset,
                            "the text ends here: the next " + std::to_string(dropped) +
                                " characters are dropped, and " +
                                (line_ends ? "the line after" : "the rest of the line") +
                                " is read as a keyword of :text_data",
                            warning.rule));
    return;
  } else {
    return;
  }
  bool tied = false;
  const std::string_view nearest = nearest_name(value, names, &tied);
  if (!nearest.empty()) {
    if (!tied) {
      warning.fixes.push_back(make_fix(warning.offset, value_end, std::string(nearest),
                                       "replace with '" + std::string(nearest) + "'"));
    }
    notes.push_back(finding(Severity::kNote, warning.offset,
                            "did you mean '" + std::string(nearest) + "'?", warning.rule));
  } else if (warning.rule != "object-type") {
    notes.push_back(finding(Severity::kNote, warning.offset,
                            std::string(warning.rule == "reaction" ? "a reaction" : "a map style") +
                                " is " + joined_names(names),
                            warning.rule));
  }
  if (!consequence.empty()) {
    notes.push_back(finding(Severity::kNote, warning.offset, consequence, warning.rule));
  }
}

}  // namespace check_detail
}  // namespace tarnvel
