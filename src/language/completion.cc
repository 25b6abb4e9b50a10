// Completion: the keywords, keys, commands and values that may stand at an
// offset.
#include <algorithm>
#include <iterator>

#include "language/features.h"
#include "language/features_internal.h"
#include "model/event_opcode.h"
#include "model/object_types.h"
#include "source/keyword_docs.h"
#include "source/keywords.h"

namespace tarnvel {

using namespace keyword;
using namespace language_detail;

namespace {

// The entries of `count` words from `first`, each with the documentation
// of its `kind`.
void add_values(const std::string_view* first, std::size_t count, WordKind kind,
                Completions& completions) {
  for (std::size_t i = 0; i < count; ++i) {
    CompletionEntry entry;
    entry.label = std::string(first[i]);
    entry.kind = CompletionKind::kValue;
    entry.insert = entry.label;
    // A word with no documentation is still offered, just with its `documentation` left empty.
    if (const WordDoc* doc = find_word_doc(first[i], kind)) entry.documentation = doc->summary;
    completions.entries.push_back(std::move(entry));
  }
}

// The entries of `count` keywords or keys from `first`; a key (and `tag`)
// is inserted with its `=`.
void add_words(const std::string_view* first, std::size_t count, Completions& completions) {
  for (std::size_t i = 0; i < count; ++i) {
    CompletionEntry entry;
    entry.label = std::string(first[i]);
    const WordDoc* doc = find_keyword_doc(first[i]);
    // Only the documentation tells a key from a keyword, so a word `find_keyword_doc` does not
    // know is offered as a plain keyword, without `=` unless it is `kTag`.
    const bool key = doc != nullptr && doc->kind == WordKind::kKey;
    entry.kind = key ? CompletionKind::kKey : CompletionKind::kKeyword;
    entry.insert = entry.label + (key || first[i] == kTag ? "=" : "");
    if (doc != nullptr) entry.documentation = doc->summary;
    completions.entries.push_back(std::move(entry));
  }
}

// Every page command as a snippet with one placeholder per number, named as
// the manual names it.
void add_commands(Completions& completions) {
  for (const PageCommand& command : kPageCommands) {
    CompletionEntry entry;
    entry.label = std::string(command.keyword);
    entry.kind = CompletionKind::kCommand;
    entry.insert = entry.label + "=";
    const WordDoc* doc = find_word_doc(command.keyword, WordKind::kPageCommand);
    entry.snippet = entry.insert;
    // Parameter names are split at single spaces: a command `cmd` with parameters `time x y` gets
    // the snippet `cmd=${1:time}, ${2:x}, ${3:y}`. Without documentation the one placeholder is
    // `time`.
    std::string_view names = doc != nullptr ? doc->parameters : "time";
    int placeholder = 1;
    while (!names.empty()) {
      const std::size_t space = names.find(' ');
      const std::string_view name = names.substr(0, space);
      if (placeholder > 1) entry.snippet += ", ";
      entry.snippet += "${" + std::to_string(placeholder++) + ":" + std::string(name) + "}";
      // The last name has no space after it, so the rest must be emptied here: `npos + 1` wraps to
      // 0, and `substr(0)` would give the same name again without end.
      names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
    }
    if (doc != nullptr) entry.documentation = doc->summary;
    completions.entries.push_back(std::move(entry));
  }
}

// The values of the key before the `=` at `equals` of the line before the
// cursor, in `context`.
Completions complete_value(std::string_view source, uint64_t offset, const Line& line,
                           std::size_t equals, Context context) {
  Completions completions;
  const std::string_view before = source.substr(line.start, offset - line.start);
  const std::string_view key = trimmed(before.substr(0, equals));
  // Blanks after the `=` stay as typed. The skip stops at the cursor, so the range below is never
  // reversed; with only blanks before the cursor it is empty.
  uint64_t value_start = line.start + equals + 1;
  while (value_start < offset && is_blank(source[value_start])) ++value_start;
  completions.replace = {value_start, offset};
  if (key == kType && context == Context::kObject) {
    // A type name is the rest of the line, spaces and all.
    add_values(kObjectTypeNames, kObjectTypeCount, WordKind::kObjectType, completions);
  } else if (key == kReaction && context == Context::kObject) {
    // Here just the word at the cursor is replaced, not everything since the `=`, so words typed
    // earlier in the value survive. Moving the end back to the cursor keeps what stands to its
    // right.
    completions.replace = word_around(source, offset);
    completions.replace.end = offset;
    add_values(kReactions, std::size(kReactions), WordKind::kReaction, completions);
  } else if (key == kMapStyle && context == Context::kBriefingSetup) {
    completions.replace = word_around(source, offset);
    completions.replace.end = offset;
    add_values(kMapStyles, std::size(kMapStyles), WordKind::kMapStyle, completions);
  }
  // Any other key, or one of these in the wrong context, ends here with a replace range but no
  // entries.
  return completions;
}

// The keywords, keys or commands of `context`, replacing `word`.
Completions complete_word(const ByteRange& word, Context context) {
  Completions completions;
  completions.replace = word;
  switch (context) {
    case Context::kTop:
      add_words(kTopLevel, std::size(kTopLevel), completions);
      break;
    case Context::kSetup:
      add_words(kSetupKeys, std::size(kSetupKeys), completions);
      break;
    case Context::kBriefingSetup:
      add_words(kBriefingSetupKeys, std::size(kBriefingSetupKeys), completions);
      break;
    case Context::kObjectData:
      add_words(kObjectDataKeywords, std::size(kObjectDataKeywords), completions);
      break;
    case Context::kObject:
      add_words(kObjectKeys, std::size(kObjectKeys), completions);
      break;
    case Context::kPageData:
      add_words(kPageDataKeywords, std::size(kPageDataKeywords), completions);
      break;
    case Context::kPage:
      add_words(kPageKeys, std::size(kPageKeys), completions);
      break;
    case Context::kCommands:
      add_commands(completions);
      // `kEcommands` is a single word, so its address is passed as an array of one.
      add_words(&kEcommands, 1, completions);
      break;
    case Context::kTagData:
      add_words(kTagDataKeywords, std::size(kTagDataKeywords), completions);
      break;
    case Context::kTextData:
      add_words(kTextDataKeywords, std::size(kTextDataKeywords), completions);
      break;
    case Context::kText:
    // `complete_at` returns before calling this for both contexts; listing them keeps every path
    // through the switch explicit.
    case Context::kEnd:
      break;
  }
  return completions;
}

}  // namespace

// Chooses between values and words by whether an `=` stands before the cursor on its line. Free
// text and the part after the end get an empty result.
Completions complete_at(const Analysis& analysis, uint64_t offset) {
  const std::string_view source = analysis.source;
  // The clamp comes first because the slices and the byte reads below all index `source` by this
  // offset.
  offset = std::min<uint64_t>(offset, source.size());
  const Line line = line_around(source, offset);
  const std::string_view before = source.substr(line.start, offset - line.start);
  const Context context = context_at(source, offset);
  if (context == Context::kText || context == Context::kEnd) return {};
  // The first `=` splits key from value, so a later one belongs to the value. On a command's line
  // this means nothing is offered among its numbers, as `complete_value` knows no values for them.
  const std::size_t equals = before.find('=');
  if (equals != std::string_view::npos) {
    return complete_value(source, offset, line, equals, context);
  }
  // Only the typed part of the word is replaced: with a word at 10 to 16 and the cursor at 13, the
  // range is 10 to 13.
  ByteRange word = word_around(source, offset);
  word.end = offset;
  // A keyword or key must be the first thing on its line; after another word nothing is offered.
  if (!trimmed(source.substr(line.start, word.start - line.start)).empty()) return {};
  return complete_word(word, context);
}

}  // namespace tarnvel
