// Document symbols (the sections and their parts) and inlay hints (what a
// page command's number names, after it).
#include <algorithm>

#include "briefing_file/file_layout.h"
#include "language/features.h"
#include "language/features_internal.h"
#include "model/tick_seconds.h"
#include "source/keyword_docs.h"

namespace tarnvel {

using namespace language_detail;

// Sections are built first, and each part then goes into the first section whose range holds its
// start. Objects, pages, tags and texts are placed in turn, each list by index; place() trims the
// part before it, so it counts on the parts of one section arriving in source order.
std::vector<DocumentSymbol> document_symbols(const Analysis& analysis) {
  const std::string_view source = analysis.source;
  const SourceMap& map = analysis.check.map;
  const Briefing& briefing = analysis.check.briefing;
  std::vector<DocumentSymbol> sections;
  for (std::size_t i = 0; i < map.sections.size(); ++i) {
    DocumentSymbol section;
    section.name = map.sections[i].keyword;
    section.kind = SymbolKind::kSection;
    const uint64_t start = token_start(source, map.sections[i].offset);
    section.selection = {start, std::min<uint64_t>(start + section.name.size(), source.size())};
    section.range = {start, i + 1 < map.sections.size()
                                ? token_start(source, map.sections[i + 1].offset)
                                : source.size()};
    // An editor expects the selection to lie inside the range, so the range is widened if the
    // keyword would reach past the next section's start.
    section.range.end = std::max(section.range.end, section.selection.end);
    sections.push_back(std::move(section));
  }
  // Each part goes into the section that holds it, and reaches up to the
  // next part of that section or the section's end.
  auto place = [&](DocumentSymbol symbol) {
    for (DocumentSymbol& section : sections) {
      if (symbol.selection.start >= section.range.start &&
          symbol.selection.start < section.range.end) {
        if (!section.children.empty()) {
          DocumentSymbol& last = section.children.back();
          // The part before was given everything up to the section's end and is cut back now that
          // its successor is known. In a section [100, 300), a part at 120 first gets [120, 300);
          // a part at 180 then trims it to [120, 180), though never to less than its own
          // selection.
          last.range.end = std::max(last.selection.end, symbol.range.start);
        }
        symbol.range.end = std::max(section.range.end, symbol.selection.end);
        // A selection runs to the end of its line, which may pass the section's end, so the
        // section grows to keep its child inside.
        section.range.end = std::max(section.range.end, symbol.range.end);
        section.children.push_back(std::move(symbol));
        // The first match wins, so a part is listed once; one that starts in no section is left
        // out.
        return;
      }
    }
  };
  auto symbol_at = [&](uint64_t mark, SymbolKind kind, std::string name, std::string detail) {
    DocumentSymbol symbol;
    const uint64_t start = token_start(source, mark);
    const Line line = line_around(source, start);
    symbol.name = name.empty() ? std::string(" ") : std::move(name);
    symbol.detail = std::move(detail);
    symbol.kind = kind;
    symbol.selection = {start, std::max(line.end, start)};
    symbol.range = symbol.selection;
    return symbol;
  };
  for (std::size_t i = 0; i < map.objects.size(); ++i) {
    std::string name = "object " + std::to_string(i);
    std::string detail;
    // An object that the map marks but the briefing does not hold keeps its number as its name and
    // has no detail.
    if (i < briefing.objects.size()) {
      if (!briefing.objects[i].name.empty()) name = briefing.objects[i].name;
      detail = type_name(briefing.objects[i].type);
    }
    place(symbol_at(map.objects[i].open, SymbolKind::kObject, name, detail));
  }
  for (std::size_t i = 0; i < map.pages.size(); ++i) {
    std::string detail;
    if (i < briefing.pages.size()) {
      // The page's duration as the file's readers play it, which is what
      // the preview's Pages panel shows: the first page's clock_period, a
      // tick for every later page.
      detail = tick_seconds(layout::page_duration(briefing, i)) + " s";
    }
    // Pages are named from 1, as the preview's page list and the checker's
    // messages name them.
    place(symbol_at(map.pages[i].open, SymbolKind::kPage, "page " + std::to_string(i + 1), detail));
  }
  for (std::size_t i = 0; i < map.tags.size(); ++i) {
    const std::string chars = i < briefing.tags.size() ? briefing.tags[i].chars : std::string();
    place(symbol_at(map.tags[i], SymbolKind::kTag, "tag " + std::to_string(i), chars));
  }
  for (std::size_t i = 0; i < map.texts.size(); ++i) {
    std::string words;
    if (i < briefing.texts.size()) {
      words = briefing.texts[i].chars.substr(0, 40);
      // Exactly 40 characters are shown whole; the 41st brings the ellipsis.
      if (briefing.texts[i].chars.size() > 40) words += "…";
    }
    place(symbol_at(map.texts[i].keyword, SymbolKind::kText,
                    "text " + std::to_string(text_number(i)), words));
  }
  return sections;
}

// Gives hints for commands whose key starts in [start, end). Each key is read again from the
// source, while the names come from the parsed briefing.
std::vector<InlayHint> inlay_hints(const Analysis& analysis, uint64_t start, uint64_t end) {
  std::vector<InlayHint> hints;
  const Briefing& briefing = analysis.check.briefing;
  // The binary search needs the command marks in ascending order, as does the early break below.
  auto first = std::lower_bound(analysis.commands.begin(), analysis.commands.end(), start);
  for (auto mark = first; mark != analysis.commands.end(); ++mark) {
    const KeyRead read = reread_key(analysis.source, *mark);
    if (read.key_start >= end) break;
    // numbers[0] is the time and numbers[1] the argument that may name something, so a command
    // still being typed gets no hint.
    if (read.key_start < start || read.numbers.size() < 2 || read.numbers[1].missing) continue;
    const int index = read.numbers[1].value;
    std::string label;
    switch (target_of(read.key)) {
      case Target::kText: {
        // Texts count from 1: number 1 gives index 0, while 0 or a number past the list gives -1
        // and leaves the label empty.
        const std::ptrdiff_t text = text_index(index, briefing.texts.size());
        if (text >= 0) {
          const std::string& chars = briefing.texts[std::size_t(text)].chars;
          label = "\"" + chars.substr(0, 40) + (chars.size() > 40 ? "…" : "") + "\"";
        }
        break;
      }
      case Target::kObject:
        // Objects count from 0, so the number is the index itself. The sign is tested first
        // because a negative number cast to size_t would become huge.
        if (index >= 0 && std::size_t(index) < briefing.objects.size()) {
          label = briefing.objects[std::size_t(index)].name;
        }
        break;
      case Target::kTag:
      case Target::kNone:
        break;
    }
    // The hint stands after the command's last number, not after the one it explains. An object
    // without a name gets none.
    if (!label.empty()) hints.push_back({read.numbers.back().end, " " + label});
  }
  return hints;
}

}  // namespace tarnvel
