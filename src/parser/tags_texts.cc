// The tag and text sections: free text taken line by line as written.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "model/diagnostic.h"
#include "parser/keywords.h"
#include "parser/sections.h"

namespace tarnvel {

namespace {

// Longest value a tag read takes, and longest piece of a text line.
constexpr int kTagReadCount = 255;
constexpr int kTextPieceReadCount = 254;
// A text holds fewer characters than this before its marks are removed.
constexpr std::size_t kTextLimit = 1024;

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

// The first `c` in [at, end), or `end`.
const char* find_or_end(const char* at, const char* end, char c) {
  const void* found = std::memchr(at, c, static_cast<std::size_t>(end - at));
  return found != nullptr ? static_cast<const char*>(found) : end;
}

// Joins the gathered lines and turns `^` marks into highlight bytes: every
// newline and `^` is removed, except one that directly follows a removed
// `^`; each removed `^` flips the highlight state, which each remaining
// character takes. The state carries on to the next text.
void process_text(const std::string& gathered, BriefingText& text, bool& highlighted) {
  const std::size_t size = gathered.size();
  text.chars.clear();
  text.chars.reserve(size);
  text.highlight.clear();
  text.highlight.reserve(size);
  const char* const begin = gathered.data();
  const char* const end = begin + size;
  // The next newline and the next `^` at or after `at`, or `end`; each is
  // looked for again once `at` has passed it.
  const char* newline = begin;
  const char* caret = begin;
  const char* at = begin;
  while (at != end) {
    if (*at == '\n') {
      if (++at == end) break;
    }
    if (*at == '^') {
      highlighted = !highlighted;
      if (++at == end) break;
    }
    // The character now here stays, even a newline or `^`; so do the
    // ordinary characters after it, up to the next newline or `^`.
    const char* const from = at++;
    if (newline < at) newline = find_or_end(at, end, '\n');
    if (caret < at) caret = find_or_end(at, end, '^');
    at = std::min(newline, caret);
    text.chars.append(from, static_cast<std::size_t>(at - from));
    text.highlight.insert(text.highlight.end(), static_cast<std::size_t>(at - from),
                          highlighted ? 1 : 0);
  }
  text.length = static_cast<int16_t>(text.chars.size());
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
    if (token != keyword::kTag)
      fail_at_token(reader, ":tag_data command " + token + " not recognized.\n");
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

void parse_text_data(SourceReader& reader, Briefing& briefing, DiagnosticSink& warnings) {
  bool highlighted = false;
  briefing.texts.clear();
  std::string token;
  std::string gathered;
  while (next_keyword(reader, token)) {
    if (token == keyword::kEtextData) {
      mark(reader, MarkKind::kSectionEnd);
      return;
    }
    if (token != keyword::kText)
      fail_at_token(reader, ":text_data command " + token + " not recognized.\n");
    mark(reader, MarkKind::kText);
    ++briefing.text_count;
    BriefingText& text = briefing.texts.emplace_back();
    read_text_lines(reader, gathered, warnings);
    mark_here(reader, MarkKind::kTextEnd);
    process_text(gathered, text, highlighted);
  }
}

}  // namespace tarnvel
