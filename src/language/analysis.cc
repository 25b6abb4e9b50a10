// One analysis of a document and its diagnostics, and the lookups the
// language features share.
#include <algorithm>

#include "language/features.h"
#include "language/features_internal.h"
#include "model/object_types.h"
#include "source/keywords.h"

namespace tarnvel {
namespace language_detail {
namespace {

using namespace keyword;

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Moves a small state machine on by one line. A keyword counts when it fills its line, apart from
// blanks at the ends, and when the present context expects it. Other lines leave the context as it
// was, so the start of a page section inside an unclosed object changes nothing.
Context next_context(Context context, std::string_view line) {
  const std::string_view word = trimmed(line);
  switch (context) {
    case Context::kTop:
      if (word == kSetup) return Context::kSetup;
      if (word == kBriefingSetup) return Context::kBriefingSetup;
      if (word == kObjectData) return Context::kObjectData;
      if (word == kPageData) return Context::kPageData;
      if (word == kTagData) return Context::kTagData;
      if (word == kTextData) return Context::kTextData;
      if (word == kEfile) return Context::kEnd;
      break;
    case Context::kSetup:
      if (word == kEsetup) return Context::kTop;
      break;
    case Context::kBriefingSetup:
      if (word == kEbriefingSetup) return Context::kTop;
      break;
    case Context::kObjectData:
      if (word == kObject) return Context::kObject;
      if (word == kEobjectData) return Context::kTop;
      break;
    case Context::kObject:
      if (word == kEobject) return Context::kObjectData;
      break;
    case Context::kPageData:
      if (word == kPage) return Context::kPage;
      if (word == kEpageData) return Context::kTop;
      break;
    case Context::kPage:
      if (word == kCommands) return Context::kCommands;
      if (word == kEpage) return Context::kPageData;
      break;
    case Context::kCommands:
      if (word == kEcommands) return Context::kPage;
      break;
    case Context::kTagData:
      if (word == kEtagData) return Context::kTop;
      break;
    case Context::kTextData:
      if (word == kText) return Context::kText;
      if (word == kEtextData) return Context::kTop;
      break;
    case Context::kText:
      // A text ends at a line that is empty or holds nothing but carriage returns. The untrimmed
      // line is tested, so a line of spaces stays in the text.
      if (line.find_first_not_of('\r') == std::string_view::npos) return Context::kTextData;
      break;
    case Context::kEnd:
      break;
  }
  return context;
}

}  // namespace

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// An offset on a line feed belongs to the line it ends: in ab, LF, cd offset 2 gives 0 to 2 and
// offset 3 gives 3 to 5. Trailing carriage returns are left out, so end can lie before offset.
Line line_around(std::string_view source, uint64_t offset) {
  offset = std::min<uint64_t>(offset, source.size());
  Line line;
  const std::size_t before = offset == 0 ? std::string_view::npos : source.rfind('\n', offset - 1);
  line.start = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t after = source.find('\n', offset);
  line.end = after == std::string_view::npos ? source.size() : after;
  while (line.end > line.start && source[line.end - 1] == '\r') --line.end;
  return line;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

ByteRange word_around(std::string_view source, uint64_t offset) {
  offset = std::min<uint64_t>(offset, source.size());
  uint64_t start = offset;
  while (start > 0 && is_word_byte(source[start - 1])) --start;
  // A colon is no word byte, so the one that begins a section keyword is taken in here: in :page
  // offset 3 gives 0 to 5.
  if (start > 0 && source[start - 1] == ':') --start;
  uint64_t end = offset;
  while (end < source.size() && is_word_byte(source[end])) ++end;
  return {start, end};
}

// Replays the lines above the one holding offset, from the start of the source, so a line's own
// keyword does not count yet: on the line that opens a section the context is still the one before
// it. The cost grows with the offset.
Context context_at(std::string_view source, uint64_t offset) {
  const Line target = line_around(source, offset);
  Context context = Context::kTop;
  uint64_t at = 0;
  while (at < target.start) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    context = next_context(context, source.substr(at, end - at));
    at = end + 1;
  }
  return context;
}

Target target_of(std::string_view command) {
  const PageCommand* found = find_page_command(command);
  return found != nullptr ? found->target : Target::kNone;
}

std::optional<KeyRead> command_at(const Analysis& analysis, uint64_t offset) {
  // This needs the ascending order that analyse sorts the commands into. It finds the first
  // command past offset, and the one before that is the candidate: with commands at 10 and 30,
  // offset 25 picks the one at 10.
  const auto after = std::upper_bound(analysis.commands.begin(), analysis.commands.end(), offset);
  if (after == analysis.commands.begin()) return std::nullopt;
  KeyRead read = reread_key(analysis.source, *(after - 1));
  const uint64_t end =
      read.numbers.empty() ? read.key_start + read.key.size() : read.numbers.back().end;
  // A mark can stand before the key's first character, so the start is checked too. The end is
  // inclusive, so a cursor just behind the last digit still hits the command.
  if (offset < read.key_start || offset > end) return std::nullopt;
  return read;
}

// The pointer goes into read.numbers and is good only as long as read is. Where two numbers touch
// at offset, the earlier one wins.
const NumberRead* number_at(const KeyRead& read, uint64_t offset) {
  for (const NumberRead& number : read.numbers) {
    if (!number.missing && offset >= number.start && offset <= number.end) return &number;
  }
  return nullptr;
}

std::string type_name(int16_t type) {
  // The range is tested before the table is indexed, since a type may be a number without a name:
  // -1 gives "type -1".
  if (type >= 0 && type < kObjectTypeCount) return std::string(kObjectTypeNames[type]);
  return "type " + std::to_string(type);
}

}  // namespace language_detail

using namespace language_detail;

std::shared_ptr<const Analysis> analyse(std::string source, const CheckOptions& options) {
  auto analysis = std::make_shared<Analysis>();
  analysis->source = std::move(source);
  // The check reads the member, as the parameter has been moved from.
  analysis->check = check_source(analysis->source, options);
  for (const PagePlace& page : analysis->check.map.pages) {
    analysis->commands.insert(analysis->commands.end(), page.commands.begin(), page.commands.end());
  }
  std::sort(analysis->commands.begin(), analysis->commands.end());
  return analysis;
}

std::vector<LanguageDiagnostic> diagnostics_of(const Analysis& analysis) {
  std::vector<LanguageDiagnostic> out;
  const std::string_view source = analysis.source;
  for (const Diagnostic& diagnostic : analysis.check.diagnostics) {
    std::string message = diagnostic.message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    const uint64_t offset = std::min<uint64_t>(diagnostic.offset, source.size());
    // A diagnostic that does not stand alone becomes a note of the latest entry, so the order of
    // the list matters. With no entry yet it becomes one itself and is not lost.
    if (!stands_alone(diagnostic) && !out.empty()) {
      out.back().notes.push_back({offset, std::move(message)});
      continue;
    }
    LanguageDiagnostic entry;
    entry.range.start = offset;
    entry.range.end = offset;
    // The range runs from offset to the next blank or line end, and stays empty when offset is
    // already on one or at the end of the source.
    while (entry.range.end < source.size() && !is_blank(source[entry.range.end]) &&
           source[entry.range.end] != '\n') {
      ++entry.range.end;
    }
    entry.severity = diagnostic.severity;
    entry.rule = diagnostic.rule;
    entry.message = std::move(message);
    entry.unnecessary = diagnostic.rule.rfind("unused-", 0) == 0;
    entry.after_recovery = diagnostic.after_recovery;
    entry.fixes = diagnostic.fixes;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tarnvel
