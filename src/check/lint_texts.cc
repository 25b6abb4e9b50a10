// The rules on texts and tags: text lines, '^' marks and their mends, words
// glued across lines, and bytes the game shows as other characters.
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assemble.h"
#include "check/lint_internal.h"
#include "model/diagnostic_sink.h"
#include "source/keywords.h"
#include "source/sections.h"
#include "source/source_writer.h"

namespace tarnvel {
namespace lint_detail {
namespace {

// Longest piece of a text line read at once; a line of a multiple of this
// length has its line end read as a piece of its own.
constexpr std::size_t kTextPiece = 253;
// A text holds fewer characters than this, line ends included, while read.
constexpr std::size_t kTextLimit = 1024;

// The bytes 128 to 255 as the game shows them (code page 437), in UTF-8.
constexpr const char* kCodePage437[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// What the game shows for the bytes at `at` (one byte, or a UTF-8 sequence
// the designer typed as one character), and how many bytes that covers.
std::string describe_high_bytes(std::string_view bytes, std::size_t at, std::size_t* covered) {
  std::size_t length = utf8_length(bytes, at);
  std::string shown;
  std::string hex;
  for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
    const auto c = static_cast<unsigned char>(bytes[at + i]);
    shown += c >= 128 ? kCodePage437[c - 128] : std::string(1, static_cast<char>(c));
    hex += (i == 0 ? "" : " ") + hex_byte(c);
  }
  *covered = std::max<std::size_t>(length, 1);
  if (length != 0) {
    return "'" + std::string(bytes.substr(at, length)) + "' written in UTF-8 (" + hex +
           ") shows in the game's code page 437 as '" + shown + "'";
  }
  return "byte " + hex + " shows in the game's code page 437 as '" + shown + "'";
}

// The source offset of the `index`th byte that a reader takes from `start`
// on (carriage returns are not taken).
uint64_t offset_of_taken(std::string_view source, uint64_t start, std::size_t index) {
  uint64_t at = start;
  for (;; ++at) {
    if (at >= source.size()) return source.size();
    if (source[at] == '\r') continue;
    if (index == 0) return at;
    --index;
  }
}

}  // namespace

// Bytes of 128 and more in `bytes`, whose first byte stands at `start`.
void Linter::high_bytes(std::string_view bytes, uint64_t start, std::string_view where) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 128) continue;
    std::size_t covered = 0;
    const std::string what = describe_high_bytes(bytes, i, &covered);
    warn(offset_of_taken(in_.source, start, i), std::string(where) + ": " + what, "high-bytes");
    return;
  }
}

void Linter::tags() {
  for (std::size_t t = 0; t < in_.map.tags.size() && t < in_.briefing.tags.size(); ++t) {
    SourceReader reader = make_memory_reader_at(in_.source, in_.map.tags[t]);
    std::string token;
    read_token(reader, token);
    high_bytes(in_.briefing.tags[t].chars, source_offset(reader), "in a tag");
  }
}

void Linter::texts() {
  for (const TextPlace& text : in_.map.texts) text_lines(text);
}

void Linter::text_lines(const TextPlace& text) {
  SourceReader reader = make_memory_reader_at(in_.source, text.keyword);
  std::string piece;
  read_token(reader, piece);
  struct Piece {
    uint64_t start;
    std::string bytes;
  };
  std::vector<Piece> pieces;
  while (source_offset(reader) < text.end && !reader.at_end) {
    Piece read{source_offset(reader), {}};
    if (!read_raw_line(reader, read.bytes, static_cast<int>(kTextPiece) + 1)) break;
    pieces.push_back(std::move(read));
  }
  // The pieces the text kept: up to a blank one, or one that would have
  // brought it to kTextLimit characters.
  std::size_t kept = 0;
  std::size_t gathered = 0;
  while (kept < pieces.size() && is_nonblank(pieces[kept].bytes) &&
         gathered + pieces[kept].bytes.size() < kTextLimit) {
    gathered += pieces[kept].bytes.size();
    ++kept;
  }
  if (kept < pieces.size() && pieces[kept].bytes == "\n" && kept > 0 &&
      pieces[kept - 1].bytes.size() == kTextPiece && pieces[kept - 1].bytes.back() != '\n') {
    warn(pieces[kept].start,
         "this text line is a multiple of 253 characters long: its line end is read on its own "
         "as an empty line, which ends the text; the lines after it are read as keywords",
         "text-line-253");
  }
  // Whole lines of the text, from the pieces it kept.
  std::vector<Piece> lines;
  for (std::size_t i = 0; i < kept; ++i) {
    if (lines.empty() || lines.back().bytes.back() == '\n') lines.push_back({pieces[i].start, {}});
    lines.back().bytes += pieces[i].bytes;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string* next = i + 1 < lines.size() ? &lines[i + 1].bytes : nullptr;
    text_line(lines[i].bytes, lines[i].start, next != nullptr, text);
    if (next != nullptr) {
      glued(lines[i].bytes, lines[i].start, *next,
            static_cast<std::size_t>(&text - in_.map.texts.data()));
    }
  }
}

// A text line ending in a letter or digit and the next line of the text
// beginning with one: the text joins its lines with nothing between them,
// so the two words run together. Highlight marks in pairs at the ends do
// not part them.
void Linter::glued(const std::string& line, uint64_t start, const std::string& next,
                   std::size_t named) {
  if (line.empty() || line.back() != '\n') return;
  std::size_t end = line.size() - 1;
  std::size_t carets = 0;
  while (end > 0 && line[end - 1] == '^') {
    --end;
    ++carets;
  }
  if (carets % 2 == 1 || end == 0) return;
  std::size_t begin = 0;
  while (begin < next.size() && next[begin] == '^') ++begin;
  const auto is_word_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  if (!is_word_char(line[end - 1]) || begin == next.size() || !is_word_char(next[begin])) return;
  std::size_t word_start = end - 1;
  while (word_start > 0 && is_word_char(line[word_start - 1])) --word_start;
  std::size_t word_end = begin;
  while (word_end < next.size() && is_word_char(next[word_end])) ++word_end;
  // A line reading `text` or `:etext_data` is told about on its own.
  std::string_view next_trimmed(next);
  while (!next_trimmed.empty() && (next_trimmed.back() == '\n' || next_trimmed.back() == ' ' ||
                                   next_trimmed.back() == '\t')) {
    next_trimmed.remove_suffix(1);
  }
  if (next_trimmed == keyword::kText || next_trimmed == keyword::kEtextData) return;
  // The words shown are cut to a length a person reads at a glance.
  constexpr std::size_t kShownWord = 16;
  word_start = std::max(word_start, end - 1 >= kShownWord ? end - kShownWord : 0);
  word_end = std::min(word_end, begin + kShownWord);
  const std::string joined =
      line.substr(word_start, end - word_start) + next.substr(begin, word_end - begin);
  // The space goes right after the last character of the line, before any
  // marks and the line end; counted back from the line end in the source,
  // since the read of a text line drops some bytes.
  uint64_t at = line_end_of(in_.source, start);
  for (std::size_t k = 0; k < carets && at > start && in_.source[at - 1] == '^'; ++k) --at;
  Diagnostic& warning =
      warn(at,
           "this line ends in a letter and the next begins with one: the lines are joined with "
           "nothing between them, so the text shows '" +
               joined + "'",
           "glued-words");
  const auto last = static_cast<unsigned char>(at > start ? in_.source[at - 1] : ' ');
  // The space read again with its text: a line a space makes a multiple
  // of the pieces a text is read in, or a text it takes to its limit, would
  // end the text elsewhere.
  FixIt space = make_fix(at, at, " ", "insert a space at the end of the line");
  if (is_word_char(static_cast<char>(last)) && only_a_space_comes(space, named)) {
    warning.fixes.push_back(std::move(space));
  }
}

// The texts whose source is `slice` (from a `text` keyword to where the
// reading of a later text stopped) read on their own, begun with the
// highlight `on`, and after them one text "x" whose highlight is the one
// they leave on; nothing when they no longer read so.
std::optional<std::vector<BriefingText>> Linter::texts_read_alone(std::string_view slice, bool on) {
  std::string texts = on ? "text\n^x\n\n" : "";
  texts += slice;
  texts += "text\nx\n\n:etext_data\n";
  try {
    SourceReader reader = make_memory_reader(texts);
    std::vector<Diagnostic> warnings;
    DiagnosticSink sink(warnings);
    Briefing briefing;
    parse_text_data(reader, briefing, sink);
    if (on && !briefing.texts.empty()) briefing.texts.erase(briefing.texts.begin());
    return std::move(briefing.texts);
  } catch (const AssemblyError&) {
    return std::nullopt;
  }
}

bool Linter::same_text(const BriefingText& a, const BriefingText& b) {
  return a.chars == b.chars && a.highlight == b.highlight;
}

// Texts `named` to `through` and the one after them read again alone, as
// they stand and with `fix` applied; none when they do not read as the
// same number of texts, or text `named` does not read as it did.
std::optional<Linter::TextsReadAgain> Linter::read_again(const FixIt& fix, std::size_t named,
                                                         std::size_t through) const {
  const std::string_view source = in_.source;
  const uint64_t from = token_start(source, in_.map.texts[named].keyword);
  const uint64_t to = std::min<uint64_t>(in_.map.texts[through].end, source.size());
  if (fix.start < from || fix.end > to || from >= to) return std::nullopt;
  std::string slice(source.substr(from, to - from));
  // A text the source's end ended is ended by an empty line instead, so
  // that the text read after it stands apart.
  if (to == source.size()) slice += !slice.empty() && slice.back() == '\n' ? "\n" : "\n\n";
  const std::size_t count = through - named + 2;  // the texts and the one after
  // The highlight text `named` begins with: the one under which it reads
  // as it did (its characters' highlights differ under the other).
  std::optional<std::vector<BriefingText>> before;
  bool on = false;
  for (const bool begin : {false, true}) {
    before = texts_read_alone(slice, begin);
    on = begin;
    if (before && before->size() == count && same_text(before->front(), in_.briefing.texts[named]))
      break;
    before.reset();
  }
  if (!before) return std::nullopt;
  std::string edited(slice);
  edited.replace(fix.start - from, fix.end - fix.start, fix.replacement);
  std::optional<std::vector<BriefingText>> after = texts_read_alone(edited, on);
  if (!after || after->size() != count) return std::nullopt;
  return TextsReadAgain{std::move(*before), std::move(*after)};
}

// True when `fix`, applied alone, adds one space to text `named` and
// changes nothing else of it or of the highlight it leaves on.
bool Linter::only_a_space_comes(const FixIt& fix, std::size_t named) const {
  const std::optional<TextsReadAgain> read = read_again(fix, named, named);
  if (!read) return false;
  const std::vector<BriefingText>& before = read->before;
  const std::vector<BriefingText>& after = read->after;
  if (through_carries(named) && !same_text(after[1], before[1])) return false;
  const BriefingText& now = after.front();
  const BriefingText& was = before.front();
  if (now.chars.size() != was.chars.size() + 1) return false;
  std::size_t same = 0;
  while (same < was.chars.size() && now.chars[same] == was.chars[same] &&
         now.highlight[same] == was.highlight[same]) {
    ++same;
  }
  return now.chars[same] == ' ' &&
         now.chars.compare(same + 1, std::string::npos, was.chars, same, std::string::npos) == 0 &&
         std::equal(now.highlight.begin() + static_cast<std::ptrdiff_t>(same) + 1,
                    now.highlight.end(), was.highlight.begin() + static_cast<std::ptrdiff_t>(same));
}

bool Linter::through_carries(std::size_t through) const {
  return through + 1 < in_.map.texts.size();
}

// True when `fix`, applied alone, leaves texts `named` + 1 to `through`
// as they were and the highlight they leave on (which carries into the
// texts after them) as it was, and text `named` without one line end it
// kept and otherwise as it was. Only those texts are read again: the
// check stays linear in the source however many such mends it offers.
bool Linter::only_line_end_goes(const FixIt& fix, std::size_t named, std::size_t through) const {
  const std::optional<TextsReadAgain> read = read_again(fix, named, through);
  if (!read) return false;
  const std::vector<BriefingText>& before = read->before;
  const std::vector<BriefingText>& after = read->after;
  const std::size_t count = before.size();
  // What the last text leaves on matters only to texts after it.
  const bool carried = through_carries(through);
  for (std::size_t i = 1; i < count; ++i) {
    if (i + 1 == count && !carried) break;
    if (!same_text(after[i], before[i])) return false;
  }
  const BriefingText& now = after.front();
  const BriefingText& was = before.front();
  if (now.chars.size() + 1 != was.chars.size()) return false;
  std::size_t gone = 0;
  while (gone < now.chars.size() && now.chars[gone] == was.chars[gone] &&
         now.highlight[gone] == was.highlight[gone]) {
    ++gone;
  }
  return was.chars[gone] == '\n' &&
         now.chars.compare(gone, std::string::npos, was.chars, gone + 1, std::string::npos) == 0 &&
         std::equal(now.highlight.begin() + static_cast<std::ptrdiff_t>(gone), now.highlight.end(),
                    was.highlight.begin() + static_cast<std::ptrdiff_t>(gone) + 1);
}

// Where the lines of text `n` stand: from the line after its `text` to
// where their reading stopped, less the blank line that ended them.
std::pair<uint64_t, uint64_t> Linter::text_lines_at(std::size_t n) const {
  const std::string_view source = in_.source;
  const TextPlace& place = in_.map.texts[n];
  const uint64_t keyword_line_end = source.find('\n', token_start(source, place.keyword));
  const uint64_t first =
      keyword_line_end == std::string_view::npos ? source.size() : keyword_line_end + 1;
  uint64_t last = std::max<uint64_t>(first, std::min<uint64_t>(place.end, source.size()));
  if (last > first) {
    const uint64_t blank = line_start_of(source, last - 1);
    if (blank >= first && !is_nonblank(source.substr(blank, last - blank))) last = blank;
  }
  return {first, last};
}

// The mend of a '^' at the end of a line of text `text`: it goes, and the
// line end it kept with it, while every other character of every text
// keeps its highlight. Moved to the next line of the text (or, when that
// line begins with a '^', the two taken out together); on the text's last
// line removed, and where the highlight it leaves on would carry into the
// texts after it, those texts are written again in the same edit with the
// marks that keep them as they were. Each candidate is read again and
// only one that keeps the texts is given.
std::optional<FixIt> Linter::caret_mend(const TextPlace& text, uint64_t caret, uint64_t next,
                                        const std::string& line_break,
                                        bool next_line_in_text) const {
  const std::string_view source = in_.source;
  const auto named = static_cast<std::size_t>(&text - in_.map.texts.data());
  if (named >= in_.briefing.texts.size()) return std::nullopt;
  next = std::min<uint64_t>(next, source.size());
  // Each candidate, with the last text it touches, is read again; the
  // first that keeps the other texts is the mend.
  const auto keeps = [&](const FixIt& candidate, std::size_t through) {
    return only_line_end_goes(candidate, named, through);
  };
  if (next_line_in_text) {
    FixIt moved = make_fix(caret, next, line_break + "^", "move the '^' to the next line");
    if (keeps(moved, named)) return moved;
    if (next < source.size() && source[next] == '^') {
      FixIt both = make_fix(caret, next + 1, line_break,
                            "remove the '^' and the one starting the next line");
      if (keeps(both, named)) return both;
    }
    return std::nullopt;
  }
  FixIt removed = make_fix(caret, caret + 1, "", "remove the '^'");
  if (keeps(removed, named)) return removed;
  const BriefingText& own = in_.briefing.texts[named];
  const std::size_t last_text = std::min(in_.map.texts.size(), in_.briefing.texts.size());
  if (own.chars.empty() || own.chars.back() != '\n') return std::nullopt;
  // The highlight passes on through empty texts: a few texts on, the
  // writer's marks have met a text that takes it.
  constexpr std::size_t kTextsRewritten = 4;
  for (std::size_t through = named + 1; through < last_text && through <= named + kTextsRewritten;
       ++through) {
    std::optional<FixIt> rewrite = caret_and_texts_after(named, through, caret);
    if (rewrite && keeps(*rewrite, through)) return rewrite;
  }
  return std::nullopt;
}

// The '^' at `caret` (ending text `named`) removed, and texts named + 1
// to `through` written again as the source writer writes them from the
// highlight the text then leaves on.
std::optional<FixIt> Linter::caret_and_texts_after(std::size_t named, std::size_t through,
                                                   uint64_t caret) const {
  const std::string_view source = in_.source;
  Briefing wanted;
  wanted.texts.assign(in_.briefing.texts.begin() + static_cast<std::ptrdiff_t>(named),
                      in_.briefing.texts.begin() + static_cast<std::ptrdiff_t>(through) + 1);
  BriefingText& own = wanted.texts.front();
  own.chars.pop_back();
  own.highlight.pop_back();
  own.length = static_cast<int16_t>(own.chars.size());
  wanted.text_count = static_cast<int16_t>(wanted.texts.size());
  const SourceText written = write_source(wanted);
  if (!written.warnings.empty()) return std::nullopt;
  // Each text is written as `text`, its lines, then a blank line.
  const std::string& out = written.source;
  std::size_t at = out.find(":text_data\n");
  if (at == std::string::npos) return std::nullopt;
  at += 11;
  std::size_t from = 0;
  std::size_t to = 0;
  for (std::size_t n = 0; n < wanted.texts.size(); ++n) {
    if (out.compare(at, 5, "text\n") != 0) return std::nullopt;
    const std::size_t end = out.find("\n\n", at + 5);
    if (end == std::string::npos) return std::nullopt;
    if (n == 1) from = at + 5;
    to = end + 1;
    at = end + 2;
  }
  std::string lines = out.substr(from, to - from);
  if (line_break_of(source, caret) == "\r\n") {
    std::string crlf;
    for (const char c : lines) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    lines = std::move(crlf);
  }
  const uint64_t first = text_lines_at(named + 1).first;
  const uint64_t last = text_lines_at(through).second;
  if (first <= caret || last < first) return std::nullopt;
  return make_fix(caret, last, std::string(source.substr(caret + 1, first - caret - 1)) + lines,
                  "remove the '^', and write the texts after it again with their highlight");
}

// True when the source with an empty line put at `line_start` assembles to
// as many objects, pages and tags as it does now. Tried for the first few
// places a check meets, so that a check stays linear in its source; later
// places are refused.
bool Linter::section_can_end_at(uint64_t line_start, const std::string& line_break) {
  constexpr int kMostTrials = 8;
  if (++trials_ > kMostTrials) return false;
  std::string mended(in_.source);
  mended.insert(line_start, line_break);
  std::ostringstream ignored;
  const Assembly after = assemble(mended, ignored);
  const Briefing& now = in_.briefing;
  return !after.failure && after.briefing.objects.size() == now.objects.size() &&
         after.briefing.pages.size() == now.pages.size() &&
         after.briefing.tags.size() == now.tags.size();
}

void Linter::text_line(const std::string& line, uint64_t start, bool next_line_in_text,
                       const TextPlace& text) {
  const bool ends = !line.empty() && line.back() == '\n';
  const std::string_view body(line.data(), line.size() - (ends ? 1 : 0));
  std::size_t first = 0;
  std::size_t last = body.size();
  while (first < last && (body[first] == ' ' || body[first] == '\t')) ++first;
  while (last > first && (body[last - 1] == ' ' || body[last - 1] == '\t')) --last;
  const std::string_view trimmed = body.substr(first, last - first);
  if (trimmed == keyword::kText || trimmed == keyword::kEtextData) {
    const uint64_t at = offset_of_taken(in_.source, start, first);
    const uint64_t line_start = line_start_of(in_.source, at);
    Diagnostic& found =
        warn(at,
             trimmed == keyword::kText
                 ? std::string("'text' inside a text: the empty line before it is missing, so it "
                               "joins the text above")
                 : std::string("':etext_data' inside a text: the empty line before it is missing, "
                               "so it is text and the section goes on"),
             "text-keyword-line");
    // A `text` line made a text of its own numbers every text after it
    // one higher, and the pages' numbers would name other texts: the
    // empty line is offered only where no text follows, or before
    // `:etext_data`, which ends the section and numbers nothing.
    const bool renumbers = trimmed == keyword::kText && &text != &in_.map.texts.back();
    // Before `:etext_data` the empty line ends the section there, and what
    // followed it as text is read as sections: offered only where that
    // source still assembles to the same objects, pages and tags.
    if (trimmed == keyword::kEtextData &&
        !section_can_end_at(line_start, line_break_of(in_.source, at))) {
      note(at,
           "an empty line before it would end the section here, and what follows it would no "
           "longer be read as text; whether it should be is the designer's to say",
           "text-keyword-line");
    } else if (!renumbers) {
      found.fixes.push_back(make_fix(line_start, line_start, line_break_of(in_.source, at),
                                     "insert an empty line before it"));
    } else {
      note(at,
           "an empty line before it makes it a text of its own and numbers every text after "
           "it one higher, so that the pages' numbers would name other texts",
           "text-keyword-line");
    }
  }
  bool has_token_char = false;
  for (const char c : body)
    has_token_char = has_token_char || is_token_char(static_cast<unsigned char>(c));
  if (!has_token_char && is_nonblank(body)) {
    warn(offset_of_taken(in_.source, start, first),
         "a line of only punctuation is kept inside a text (elsewhere it would be skipped)",
         "punctuation-line");
  }
  if (ends) {
    std::size_t carets = 0;
    while (carets < body.size() && body[body.size() - 1 - carets] == '^') ++carets;
    if (carets % 2 == 1) {
      const uint64_t at = offset_of_taken(in_.source, start, body.size() - 1);
      // The '^' the fix-it moves, found back from the line end in the
      // source, since the read of a text line drops some bytes.
      const uint64_t after = line_end_of(in_.source, at);
      const uint64_t caret = after > 0 ? after - 1 : 0;
      const std::string line_break = line_break_of(in_.source, at);
      const uint64_t next = after + line_break.size();
      std::optional<FixIt> fix;
      if (in_.source[caret] == '^')
        fix = caret_mend(text, caret, next, line_break, next_line_in_text);
      Diagnostic& warning =
          warn(at, "'^' at the end of a line keeps the line end in the text as a character",
               "caret-line-end");
      if (fix) {
        warning.fixes.push_back(std::move(*fix));
      } else if (in_.source[caret] == '^') {
        note(caret,
             "no fix-it: moving or removing this '^' would change how the texts after it "
             "are highlighted",
             "caret-line-end");
      }
    }
  }
  high_bytes(body, start, "in a text");
}

}  // namespace lint_detail
}  // namespace tarnvel
