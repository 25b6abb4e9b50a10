// The tag and text sections: free text taken line by line as written.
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
  std::string piece;
  text.clear();
  for (;;) {
    const uint64_t at = source_offset(reader);
    if (!read_raw_line(reader, piece, kTextPieceReadCount) || !is_nonblank(piece)) return;
    if (text.size() + piece.size() >= kTextLimit) {
      warnings.report(warning_diagnostic(
          ":text_data string overflow.  Extraneous characters ignored.\n", at, "text-overflow"));
      return;
    }
    text += piece;
  }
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
  std::size_t i = 0;
  while (i < size) {
    if (gathered[i] == '\n') {
      ++i;
      if (i == size) break;
    }
    if (gathered[i] == '^') {
      highlighted = !highlighted;
      ++i;
      if (i == size) break;
    }
    // The character now here stays, even a newline or `^`; so do the
    // ordinary characters after it, up to the next newline or `^`.
    std::size_t run_end = i + 1;
    while (run_end < size && gathered[run_end] != '\n' && gathered[run_end] != '^') ++run_end;
    text.chars.append(gathered, i, run_end - i);
    text.highlight.insert(text.highlight.end(), run_end - i, highlighted ? 1 : 0);
    i = run_end;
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
