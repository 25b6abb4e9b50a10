// The tag and text sections: free text taken line by line as written.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic.h"
#include "source/keywords.h"
#include "source/sections.h"
#include "source/text_marks.h"

namespace tarnvel {

namespace {

// Longest value a tag read takes, and longest piece of a text line.
constexpr int kTagReadCount = 255;
constexpr int kTextPieceReadCount = 254;

// Gathers the lines of one text, up to a blank line, an overflow or the end
// of the input.
void read_text_lines(SourceReader& reader, std::string& text, DiagnosticSink& warnings) {
  text.clear();
  for (;;) {
    const uint64_t at = source_offset(reader);
    // Each piece is read onto the end of the text and taken off again when
    // it ends the text.
    const std::size_t before = text.size();
    if (!append_raw_line(reader, text, kTextPieceReadCount)) return;
    if (!is_nonblank(std::string_view(text).substr(before))) {
      text.resize(before);
      return;
    }
    if (text.size() >= kTextLimit) {
      text.resize(before);
      warnings.report(warning_diagnostic(
          ":text_data string overflow.  Extraneous characters ignored.\n", at, "text-overflow"));
      return;
    }
  }
}

}  // namespace

void parse_tag_data(SourceReader& reader, Briefing& briefing, DiagnosticSink&) {
  briefing.tags.clear();
  std::string token;
  std::string line;
  // The one section loop that does not skip blank tokens.
  while (!reader.at_end) {
    read_keyword(reader, token);
    if (token == keyword::kEtagData) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    }
    if (token != keyword::kTag) {
      if (!refuse_keyword(reader, ReadLevel::kTagData, token,
                          ":tag_data command " + token + " not recognized.\n")) {
        return;
      }
      continue;
    }
    mark(reader, MarkKind::kTag);
    ++briefing.tag_count;
    BriefingTag& tag = briefing.tags.emplace_back();
    // A value cut off by the end of the input is an empty tag.
    if (read_raw_line(reader, line, kTagReadCount) && !line.empty() && line.back() == '\n') {
      line.pop_back();
    }
    tag.chars = line;
    tag.length = static_cast<int16_t>(tag.chars.size());
  }
}

// Asks for the cache line `offset` bytes from `at` to be fetched for a
// write. Only a hint: the address need not be valid.
void fetch_for_write(const void* at, std::ptrdiff_t offset) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + offset),
                     1);
}

// Lets the texts of an earlier section go. Freeing a block reads the headers
// at both of its ends, which for texts read long ago lie far out of the
// cache: those of the texts a few places ahead are fetched while the ones
// before them are freed (texts-256: a fifth of the time was spent waiting
// for them).
void release_texts(std::vector<BriefingText>& texts) {
  constexpr std::size_t kAhead = 4;
  constexpr std::ptrdiff_t kHeader = 16;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i + kAhead < texts.size()) {
      const BriefingText& ahead = texts[i + kAhead];
      fetch_for_write(ahead.chars.data(), -kHeader);
      fetch_for_write(ahead.chars.data(), static_cast<std::ptrdiff_t>(ahead.chars.capacity()));
      fetch_for_write(ahead.highlight.data(), -kHeader);
      fetch_for_write(ahead.highlight.data(),
                      static_cast<std::ptrdiff_t>(ahead.highlight.capacity()));
    }
    std::string().swap(texts[i].chars);
    std::vector<uint8_t>().swap(texts[i].highlight);
  }
  texts.clear();
}

void parse_text_data(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings) {
  bool highlighted = false;
  release_texts(briefing.texts);
  std::string token;
  std::string gathered;
  while (next_keyword(reader, token)) {
    if (token == keyword::kEtextData) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    }
    if (token != keyword::kText) {
      if (!refuse_keyword(reader, ReadLevel::kTextData, token,
                          ":text_data command " + token + " not recognized.\n")) {
        return;
      }
      continue;
    }
    mark(reader, MarkKind::kText);
    ++briefing.text_count;
    BriefingText& text = briefing.texts.emplace_back();
    read_text_lines(reader, gathered, warnings);
    mark_here(reader, MarkKind::kTextEnd);
    join_text(gathered, text, highlighted);
  }
}

}  // namespace tarnvel
