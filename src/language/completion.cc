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

Completions complete_at(std::string_view source, uint64_t offset) {
  offset = std::min<uint64_t>(offset, source.size());
  Completions completions;
  const Line line = line_around(source, offset);
  const std::string_view before = source.substr(line.start, offset - line.start);
  const Context context = context_at(source, offset);
  if (context == Context::kText || context == Context::kEnd) return completions;
  auto add_values = [&](const std::string_view* first, std::size_t count, WordKind kind) {
    for (std::size_t i = 0; i < count; ++i) {
      CompletionEntry entry;
      entry.label = std::string(first[i]);
      entry.kind = CompletionKind::kValue;
      entry.insert = entry.label;
      if (const WordDoc* doc = find_word_doc(first[i], kind)) entry.documentation = doc->summary;
      completions.entries.push_back(std::move(entry));
    }
  };
  const std::size_t equals = before.find('=');
  if (equals != std::string_view::npos) {
    const std::string_view key = trimmed(before.substr(0, equals));
    uint64_t value_start = line.start + equals + 1;
    while (value_start < offset && is_blank(source[value_start])) ++value_start;
    completions.replace = {value_start, offset};
    if (key == kType && context == Context::kObject) {
      // A type name is the rest of the line, spaces and all.
      add_values(kObjectTypeNames, kObjectTypeCount, WordKind::kObjectType);
    } else if (key == kReaction && context == Context::kObject) {
      completions.replace = word_around(source, offset);
      completions.replace.end = offset;
      add_values(kReactions, std::size(kReactions), WordKind::kReaction);
    } else if (key == kMapStyle && context == Context::kBriefingSetup) {
      completions.replace = word_around(source, offset);
      completions.replace.end = offset;
      add_values(kMapStyles, std::size(kMapStyles), WordKind::kMapStyle);
    }
    return completions;
  }
  ByteRange word = word_around(source, offset);
  word.end = offset;
  if (!trimmed(source.substr(line.start, word.start - line.start)).empty()) return completions;
  completions.replace = word;
  auto add_words = [&](const std::string_view* first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      CompletionEntry entry;
      entry.label = std::string(first[i]);
      const WordDoc* doc = find_keyword_doc(first[i]);
      const bool key = doc != nullptr && doc->kind == WordKind::kKey;
      entry.kind = key ? CompletionKind::kKey : CompletionKind::kKeyword;
      entry.insert = entry.label + (key || first[i] == kTag ? "=" : "");
      if (doc != nullptr) entry.documentation = doc->summary;
      completions.entries.push_back(std::move(entry));
    }
  };
  switch (context) {
    case Context::kTop:
      add_words(kTopLevel, std::size(kTopLevel));
      break;
    case Context::kSetup:
      add_words(kSetupKeys, std::size(kSetupKeys));
      break;
    case Context::kBriefingSetup:
      add_words(kBriefingSetupKeys, std::size(kBriefingSetupKeys));
      break;
    case Context::kObjectData:
      add_words(kObjectDataKeywords, std::size(kObjectDataKeywords));
      break;
    case Context::kObject:
      add_words(kObjectKeys, std::size(kObjectKeys));
      break;
    case Context::kPageData:
      add_words(kPageDataKeywords, std::size(kPageDataKeywords));
      break;
    case Context::kPage:
      add_words(kPageKeys, std::size(kPageKeys));
      break;
    case Context::kCommands:
      for (const PageCommand& command : kPageCommands) {
        CompletionEntry entry;
        entry.label = std::string(command.keyword);
        entry.kind = CompletionKind::kCommand;
        entry.insert = entry.label + "=";
        const WordDoc* doc = find_word_doc(command.keyword, WordKind::kPageCommand);
        entry.snippet = entry.insert;
        // One placeholder per number, named as the manual names it.
        std::string_view names = doc != nullptr ? doc->parameters : "time";
        int placeholder = 1;
        while (!names.empty()) {
          const std::size_t space = names.find(' ');
          const std::string_view name = names.substr(0, space);
          if (placeholder > 1) entry.snippet += ", ";
          entry.snippet += "${" + std::to_string(placeholder++) + ":" + std::string(name) + "}";
          names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
        }
        if (doc != nullptr) entry.documentation = doc->summary;
        completions.entries.push_back(std::move(entry));
      }
      add_words(&kEcommands, 1);
      break;
    case Context::kTagData:
      add_words(kTagDataKeywords, std::size(kTagDataKeywords));
      break;
    case Context::kTextData:
      add_words(kTextDataKeywords, std::size(kTextDataKeywords));
      break;
    case Context::kText:
    case Context::kEnd:
      break;
  }
  return completions;
}

}  // namespace tarnvel
