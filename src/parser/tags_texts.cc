// The tag and text sections: free text taken line by line as written.
#include <cstdint>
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

// Joins the gathered lines and turns `^` marks into highlight bytes: every
// newline and `^` is removed, except one that directly follows a removed
// `^`; each removed `^` flips the highlight state, which each remaining
// character takes. The state carries on to the next text.
void process_text(const std::string& gathered, BriefingText& text, bool& highlighted) {
  // The gathered text is shorter than kTextLimit and only loses characters
  // here: the result is built in place, with room for the eight bytes that
  // a step below stores at once, and handed to the text at the end.
  char chars[kTextLimit + 8];
  uint8_t marks[kTextLimit + 8];
  std::size_t kept = 0;
  uint8_t state = highlighted ? 1 : 0;
  const char* at = gathered.data();
  const char* const end = at + gathered.size();
  for (;;) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight characters at a time are stored as they are, with the state;
    // those up to the first newline or `^` among them are kept.
    constexpr uint64_t kEach = 0x0101010101010101;
    while (end - at >= 8) {
      uint64_t bytes;
      std::memcpy(&bytes, at, sizeof bytes);
      std::memcpy(chars + kept, &bytes, sizeof bytes);
      const uint64_t states = state * kEach;
      std::memcpy(marks + kept, &states, sizeof states);
      // A zero byte of bytes ^ (c × kEach) is a `c`; the lowest byte marked
      // in either test is the first newline or `^`.
      const uint64_t newlines = bytes ^ ('\n' * kEach);
      const uint64_t carets = bytes ^ ('^' * kEach);
      const uint64_t special =
          (((newlines - kEach) & ~newlines) | ((carets - kEach) & ~carets)) & (0x80 * kEach);
      if (special == 0) {
        at += 8;
        kept += 8;
        continue;
      }
      const unsigned ordinary = static_cast<unsigned>(__builtin_ctzll(special)) / 8;
      at += ordinary;
      kept += ordinary;
      break;
    }
#endif
    if (at == end) break;
    char c = *at++;
    if (c == '\n' || c == '^') {
      // A newline is removed, then a `^` in its place is too; after a
      // removed `^` the next character stays, whatever it is.
      if (c == '\n') {
        if (at == end) break;
        c = *at++;
      }
      if (c == '^') {
        state ^= 1;
        if (at == end) break;
        c = *at++;
      }
    }
    chars[kept] = c;
    marks[kept] = state;
    ++kept;
  }
  text.chars.assign(chars, kept);
  text.highlight.assign(marks, marks + kept);
  text.length = static_cast<int16_t>(kept);
  highlighted = state != 0;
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
