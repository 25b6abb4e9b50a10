#include "check/recovery.h"

#include <algorithm>
#include <iterator>

#include "check/suggest.h"
#include "model/event_opcode.h"
#include "source/keywords.h"

namespace tarnvel {
namespace {

template <std::size_t N>
std::vector<std::string_view> names_of(const std::string_view (&table)[N]) {
  return std::vector<std::string_view>(std::begin(table), std::end(table));
}

bool accepts(ReadLevel level, std::string_view token) {
  if (level == ReadLevel::kCommands) {
    return token == keyword::kEcommands || find_page_command(token) != nullptr;
  }
  const std::vector<std::string_view> names = keywords_of(level);
  return std::find(names.begin(), names.end(), token) != names.end();
}

// The innermost level from `level` outwards (from the one around it when
// `outside`) that accepts `token`.
std::optional<ReadLevel> accepting_level(ReadLevel level, std::string_view token, bool outside) {
  std::optional<ReadLevel> at = outside ? enclosing(level) : std::optional<ReadLevel>(level);
  for (; at; at = enclosing(*at)) {
    if (accepts(*at, token)) return at;
  }
  return std::nullopt;
}

// True when some level of the source language has `token` as a keyword.
bool is_keyword_of_some_level(std::string_view token) {
  constexpr ReadLevel kLevels[] = {
      ReadLevel::kTop,     ReadLevel::kSetup,    ReadLevel::kBriefingSetup, ReadLevel::kObjectData,
      ReadLevel::kObject,  ReadLevel::kPageData, ReadLevel::kPage,          ReadLevel::kCommands,
      ReadLevel::kTagData, ReadLevel::kTextData,
  };
  for (const ReadLevel level : kLevels) {
    if (accepts(level, token)) return true;
  }
  return false;
}

// The first keyword of the line that starts at `line`, read as a section
// loop reads it there; empty when the line's first read gives none.
std::string first_token(std::string_view source, uint64_t line) {
  SourceReader reader = make_memory_reader_at(source, line);
  std::string token;
  read_token(reader, token);
  return token;
}

}  // namespace

std::vector<std::string_view> keywords_of(ReadLevel level) {
  using namespace keyword;
  switch (level) {
    case ReadLevel::kTop:
      return names_of(kTopLevel);
    case ReadLevel::kSetup:
      return names_of(kSetupKeys);
    case ReadLevel::kBriefingSetup:
      return names_of(kBriefingSetupKeys);
    case ReadLevel::kObjectData:
      return names_of(kObjectDataKeywords);
    case ReadLevel::kObject:
      return names_of(kObjectKeys);
    case ReadLevel::kPageData:
      return names_of(kPageDataKeywords);
    case ReadLevel::kPage:
      return names_of(kPageKeys);
    case ReadLevel::kCommands: {
      std::vector<std::string_view> commands;
      for (const PageCommand& command : kPageCommands) commands.push_back(command.keyword);
      commands.push_back(kEcommands);
      return commands;
    }
    case ReadLevel::kTagData:
      return names_of(kTagDataKeywords);
    case ReadLevel::kTextData:
      return names_of(kTextDataKeywords);
  }
  return {};
}

std::optional<ReadLevel> enclosing(ReadLevel level) {
  switch (level) {
    case ReadLevel::kTop:
      return std::nullopt;
    case ReadLevel::kObject:
      return ReadLevel::kObjectData;
    case ReadLevel::kPage:
      return ReadLevel::kPageData;
    case ReadLevel::kCommands:
      return ReadLevel::kPage;
    default:
      return ReadLevel::kTop;
  }
}

std::string_view opener_of(ReadLevel level) {
  using namespace keyword;
  switch (level) {
    case ReadLevel::kTop:
      return {};
    case ReadLevel::kSetup:
      return kSetup;
    case ReadLevel::kBriefingSetup:
      return kBriefingSetup;
    case ReadLevel::kObjectData:
      return kObjectData;
    case ReadLevel::kObject:
      return kObject;
    case ReadLevel::kPageData:
      return kPageData;
    case ReadLevel::kPage:
      return kPage;
    case ReadLevel::kCommands:
      return kCommands;
    case ReadLevel::kTagData:
      return kTagData;
    case ReadLevel::kTextData:
      return kTextData;
  }
  return {};
}

std::string_view closer_of(ReadLevel level) {
  using namespace keyword;
  switch (level) {
    case ReadLevel::kTop:
      return {};
    case ReadLevel::kSetup:
      return kEsetup;
    case ReadLevel::kBriefingSetup:
      return kEbriefingSetup;
    case ReadLevel::kObjectData:
      return kEobjectData;
    case ReadLevel::kObject:
      return kEobject;
    case ReadLevel::kPageData:
      return kEpageData;
    case ReadLevel::kPage:
      return kEpage;
    case ReadLevel::kCommands:
      return kEcommands;
    case ReadLevel::kTagData:
      return kEtagData;
    case ReadLevel::kTextData:
      return kEtextData;
  }
  return {};
}

void CheckRecovery::move_to(SourceReader& reader, uint64_t offset) {
  reader.next = reader.begin + (std::min<uint64_t>(offset, source_.size()) - reader.begin_offset);
  reader.at_end = false;
}

bool CheckRecovery::stop(SourceReader& reader) {
  stopped_ = true;
  unwinding_ = false;
  reader.next = reader.limit;
  reader.at_end = true;
  return false;
}

bool CheckRecovery::leave(ReadLevel level, ReadLevel target, uint64_t offset) {
  unwinding_ = enclosing(level) != target;
  unwind_to_ = target;
  unwind_offset_ = offset;
  return false;
}

uint64_t CheckRecovery::input_end(uint64_t at) {
  if (!ctrl_z_known_ || at < ctrl_z_from_ || at > ctrl_z_) {
    ctrl_z_ = std::min<uint64_t>(source_.find('\x1a', at), source_.size());
    ctrl_z_from_ = at;
    ctrl_z_known_ = true;
  }
  return ctrl_z_;
}

bool CheckRecovery::refused(SourceReader& reader, ReadLevel level, std::string_view token,
                            std::string message) {
  const uint64_t at = reader.token_offset;
  if (unwinding_ && at == unwind_offset_ && level != unwind_to_) {
    // A level between the one that refused and the one that reads on.
    move_to(reader, at);
    return leave(level, unwind_to_, at);
  }
  unwinding_ = false;
  // Only a reader of the whole source in memory can be moved.
  if (reader.source != nullptr || reader.begin_offset != 0) return stop(reader);

  Refusal& refusal = refusals_.emplace_back();
  refusal.error = error_diagnostic(std::move(message));
  refusal.error.offset = at;
  refusal.level = level;
  refusal.token = std::string(token);
  refusal.warnings_before = warnings_.size();
  refusal.after_full_tag = level == ReadLevel::kTagData && !briefing_.tags.empty() &&
                           briefing_.tags.back().chars.size() == 254;

  // A keyword of a level around this one: the blocks inside that level
  // were left without their ends. That level reads it.
  if (const std::optional<ReadLevel> target = accepting_level(level, token, true)) {
    for (std::optional<ReadLevel> open = level; open && *open != *target; open = enclosing(*open)) {
      refusal.unclosed.push_back(*open);
    }
    // The refusing level may have marked the keyword as one of its own.
    while (!marks_.empty() && marks_.back().offset >= at) marks_.pop_back();
    refusal.marks_before = marks_.size();
    move_to(reader, at);
    return leave(level, *target, at);
  }
  refusal.marks_before = marks_.size();

  // Reading goes on at the start of a line: the one after the refused
  // keyword's, or the next whose first keyword this level or one around it
  // accepts. A Ctrl-Z ends the input wherever it stands.
  const uint64_t here = std::min<uint64_t>(source_offset(reader), source_.size());
  const uint64_t end = input_end(at);
  uint64_t line = here;
  if (line == 0 || source_[line - 1] != '\n') {
    const std::size_t newline = source_.find('\n', line);
    line = newline == std::string_view::npos ? source_.size() : newline + 1;
  }
  while (line < end) {
    const std::string first = first_token(source_, line);
    if (!first.empty()) {
      std::optional<ReadLevel> target = accepting_level(level, first, false);
      // A word near one of the level's keys (not its block keywords: the
      // ends of a skipped block are near its openers), misspelt too, is
      // read again and reported on its own.
      if (!target && first.front() != ':') {
        std::vector<std::string_view> keys = keywords_of(level);
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [](std::string_view key) { return key.front() == ':'; }),
                   keys.end());
        bool tied = false;
        if (!nearest_name(first, keys, &tied).empty()) target = level;
      }
      // A misspelt opener of one of the level's blocks (`:objct` for
      // `:object`) is reported on its own too, with its mend: otherwise
      // each would show only once the one before it is mended. The ends of
      // the blocks skipped meanwhile are keywords of their own and stay
      // skipped.
      if (!target && first.front() == ':' && !is_keyword_of_some_level(first)) {
        bool tied = false;
        const std::string_view nearest = nearest_name(first, keywords_of(level), &tied);
        if (!nearest.empty() && !tied && nearest.compare(0, 2, ":e") != 0) target = level;
      }
      if (target) {
        move_to(reader, line);
        if (*target == level) return true;
        return leave(level, *target, line);
      }
    }
    const std::size_t newline = source_.find('\n', line);
    if (newline == std::string_view::npos) break;
    line = newline + 1;
  }
  // Nothing further is read; the end of the input ends every level.
  unwinding_ = false;
  reader.next = reader.limit;
  reader.at_end = true;
  return false;
}

}  // namespace tarnvel
