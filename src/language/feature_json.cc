#include "language/feature_json.h"

#include <algorithm>
#include <cctype>

#include "json/json_writer.h"

namespace tarnvel {
namespace {

bool for_server(const FeatureJsonStyle& style) {
  return style.host == FeatureHost::kLanguageServer;
}

// The kinds in each host's words: the protocol's numbers, the studio's
// names.
FeatureJson severity_of(Severity severity, const FeatureJsonStyle& style) {
  if (!for_server(style)) return severity_name(severity);
  switch (severity) {
    case Severity::kError:
      return 1;
    case Severity::kWarning:
      return 2;
    case Severity::kNote:
      break;
  }
  return 3;
}

FeatureJson kind_of(SymbolKind kind, const FeatureJsonStyle& style) {
  struct Names {
    int code;
    const char* name;
  };
  static const Names kNames[] = {
      {3, "section"},  // Namespace
      {19, "object"},  // Object
      {24, "page"},    // Event
      {20, "tag"},     // Key
      {15, "text"},    // String
  };
  const Names& names = kNames[static_cast<int>(kind)];
  return for_server(style) ? FeatureJson(names.code) : FeatureJson(names.name);
}

FeatureJson kind_of(CompletionKind kind, const FeatureJsonStyle& style) {
  struct Names {
    int code;
    const char* name;
  };
  static const Names kNames[] = {
      {14, "keyword"},  // Keyword
      {10, "key"},      // Property
      {3, "command"},   // Function
      {20, "value"},    // EnumMember
  };
  const Names& names = kNames[static_cast<int>(kind)];
  return for_server(style) ? FeatureJson(names.code) : FeatureJson(names.name);
}

// Bytes of the source the editor inserts: the protocol's client holds the
// text as it came; the studio's page holds it as Latin-1, a character a
// byte.
FeatureJson source_bytes(const std::string& bytes, const FeatureJsonStyle& style) {
  return for_server(style) ? FeatureJson(bytes) : FeatureJson(bytes_as_utf8(bytes));
}

FeatureJson protocol_range(ByteRange range, const FeatureJsonStyle& style) {
  return {{"start", style.positions.place(range.start)}, {"end", style.positions.place(range.end)}};
}

// A range of a result, written into `object`: the protocol's one member
// (`name` + "Range", or "range") of {start, end}; the studio's two
// (`name` + "_from" and "_to", or "from" and "to").
void put_range(FeatureJson& object, ByteRange range, const FeatureJsonStyle& style,
               const std::string& name = std::string()) {
  if (for_server(style)) {
    object[name.empty() ? "range" : name + "Range"] = protocol_range(range, style);
  } else {
    const std::string prefix = name.empty() ? name : name + "_";
    object[prefix + "from"] = style.positions.place(range.start);
    object[prefix + "to"] = style.positions.place(range.end);
  }
}

// A string the protocol leaves out when it is empty, and the studio writes
// as it is.
void put_optional(FeatureJson& object, const char* name, const std::string& value,
                  const FeatureJsonStyle& style) {
  if (!for_server(style) || !value.empty()) object[name] = value;
}

// The studio's line and column of an offset, beside it.
void put_line_column(FeatureJson& object, uint64_t offset, const FeatureJsonStyle& style) {
  if (style.lines == nullptr) return;
  const LineColumn at = style.lines->line_column(offset);
  object["line"] = at.line;
  object["column"] = at.column;
}

FeatureJson symbol_json(const DocumentSymbol& symbol, const FeatureJsonStyle& style) {
  FeatureJson children = FeatureJson::array();
  for (const DocumentSymbol& child : symbol.children) children.push_back(symbol_json(child, style));
  FeatureJson entry = {{"name", symbol.name},
                       {"kind", kind_of(symbol.kind, style)},
                       {"children", std::move(children)}};
  put_optional(entry, "detail", symbol.detail, style);
  put_range(entry, symbol.range, style);
  put_range(entry, symbol.selection, style, "selection");
  return entry;
}

}  // namespace

FeatureJson LinePositions::place(uint64_t offset) const {
  const TextPosition position = text_.position_of(offset, encoding_);
  return {{"line", position.line}, {"character", position.character}};
}

uint64_t LinePositions::length(ByteRange range) const {
  const std::string& text = text_.text();
  const uint64_t start = std::min<uint64_t>(range.start, text.size());
  const uint64_t end = std::clamp<uint64_t>(range.end, start, text.size());
  return units_of(std::string_view(text).substr(start, end - start), encoding_);
}

LineColumn ByteOffsets::line_column(uint64_t offset) const {
  if (!lines_) lines_.emplace(source_);
  return lines_->locate(std::min<uint64_t>(offset, source_.size()));
}

FeatureJson hover_json(const HoverInfo& hover, const FeatureJsonStyle& style) {
  FeatureJson out = FeatureJson::object();
  put_range(out, hover.range, style);
  if (for_server(style)) {
    out["contents"] = {{"kind", style.markdown ? "markdown" : "plaintext"},
                       {"value", style.markdown ? hover.markdown : plain_text(hover.markdown)}};
  } else {
    out["markdown"] = hover.markdown;
  }
  return out;
}

FeatureJson completion_json(const Completions& completions, const FeatureJsonStyle& style) {
  FeatureJson entries = FeatureJson::array();
  for (const CompletionEntry& entry : completions.entries) {
    FeatureJson item = {{"label", source_bytes(entry.label, style)},
                        {"kind", kind_of(entry.kind, style)}};
    if (for_server(style)) {
      // The protocol's item carries its own edit: the snippet, where the
      // client takes them, or the plain text.
      const bool snippet = style.snippets && !entry.snippet.empty();
      item["textEdit"] = {{"range", protocol_range(completions.replace, style)},
                          {"newText", snippet ? entry.snippet : entry.insert}};
      item["insertTextFormat"] = snippet ? 2 : 1;
      if (!entry.documentation.empty()) {
        item["documentation"] = {{"kind", "markdown"}, {"value", entry.documentation}};
      }
    } else {
      item["insert"] = source_bytes(entry.insert, style);
      item["snippet"] = source_bytes(entry.snippet, style);
      item["documentation"] = entry.documentation;
    }
    entries.push_back(std::move(item));
  }
  if (for_server(style)) return {{"isIncomplete", false}, {"items", std::move(entries)}};
  FeatureJson out = {{"entries", std::move(entries)}};
  put_range(out, completions.replace, style);
  return out;
}

FeatureJson symbols_json(const std::vector<DocumentSymbol>& symbols,
                         const FeatureJsonStyle& style) {
  FeatureJson list = FeatureJson::array();
  for (const DocumentSymbol& symbol : symbols) list.push_back(symbol_json(symbol, style));
  return list;
}

FeatureJson highlights_json(const std::vector<ByteRange>& runs, const FeatureJsonStyle& style) {
  FeatureJson data = FeatureJson::array();
  if (!for_server(style)) {
    for (const ByteRange& run : runs) {
      data.push_back(
          FeatureJson::array({style.positions.place(run.start), style.positions.place(run.end)}));
    }
    return data;
  }
  // Semantic tokens: five numbers a run, its line and start relative to
  // the run before it, its length, its type and modifiers (none).
  uint64_t line = 0;
  uint64_t character = 0;
  for (const ByteRange& run : runs) {
    const FeatureJson start = style.positions.place(run.start);
    const uint64_t run_line = start.at("line").get<uint64_t>();
    const uint64_t run_character = start.at("character").get<uint64_t>();
    const uint64_t line_delta = run_line - line;
    data.push_back(line_delta);
    data.push_back(line_delta == 0 ? run_character - character : run_character);
    data.push_back(style.positions.length(run));
    data.push_back(0);
    data.push_back(0);
    line = run_line;
    character = run_character;
  }
  return {{"data", std::move(data)}};
}

FeatureJson diagnostic_json(const LanguageDiagnostic& found, const FeatureJsonStyle& style) {
  FeatureJson entry = {{"severity", severity_of(found.severity, style)}};
  put_range(entry, found.range, style);
  put_line_column(entry, found.range.start, style);
  if (!for_server(style)) {
    entry["rule"] = found.rule;
    entry["message"] = found.message;
    entry["unnecessary"] = found.unnecessary;
    FeatureJson notes = FeatureJson::array();
    for (const RelatedNote& note : found.notes) {
      FeatureJson item = {{"offset", style.positions.place(note.offset)},
                          {"message", note.message}};
      put_line_column(item, note.offset, style);
      notes.push_back(std::move(item));
    }
    entry["notes"] = std::move(notes);
    FeatureJson fixes = FeatureJson::array();
    for (const FixIt& fix : found.fixes) {
      FeatureJson item = {{"insert", source_bytes(fix.replacement, style)}, {"label", fix.label}};
      put_range(item, {fix.start, fix.end}, style);
      fixes.push_back(std::move(item));
    }
    entry["fixes"] = std::move(fixes);
    return entry;
  }
  // A client that shows no related information reads the notes (what a
  // missing block end is, what a misspelt word may have meant) in the
  // message, one a line, after the message itself. Its fix-its are the
  // server's code actions.
  std::string message = found.message;
  if (!style.related_information) {
    for (const RelatedNote& note : found.notes) message += "\n" + note.message;
  }
  entry["source"] = "tarnvel";
  entry["message"] = std::move(message);
  put_optional(entry, "code", found.rule, style);
  if (found.unnecessary) entry["tags"] = {1};
  if (found.after_recovery) entry["data"] = {{"afterRecovery", true}};
  if (style.related_information && !found.notes.empty()) {
    FeatureJson related = FeatureJson::array();
    for (const RelatedNote& note : found.notes) {
      related.push_back({{"location", location_json({note.offset, note.offset}, style)},
                         {"message", note.message}});
    }
    entry["relatedInformation"] = std::move(related);
  }
  return entry;
}

FeatureJson diagnostics_json(const std::vector<LanguageDiagnostic>& diagnostics,
                             const FeatureJsonStyle& style) {
  FeatureJson list = FeatureJson::array();
  for (const LanguageDiagnostic& found : diagnostics) list.push_back(diagnostic_json(found, style));
  return list;
}

FeatureJson location_json(ByteRange range, const FeatureJsonStyle& style) {
  FeatureJson out = FeatureJson::object();
  if (for_server(style)) out["uri"] = style.uri;
  put_range(out, range, style);
  return out;
}

std::string plain_text(const std::string& markdown) {
  std::string text;
  // A star is emphasis beside a letter on one side only.
  const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < markdown.size(); ++i) {
    const char c = markdown[i];
    if (c == '`') continue;
    if (c == '*') {
      const bool before = i > 0 && letter(markdown[i - 1]);
      const bool after = i + 1 < markdown.size() && letter(markdown[i + 1]);
      const bool doubled = i + 1 < markdown.size() && markdown[i + 1] == '*';
      if (doubled) {
        const bool after_pair = i + 2 < markdown.size() && letter(markdown[i + 2]);
        if (before != after_pair) {
          ++i;
          continue;
        }
      } else if (before != after) {
        continue;
      }
    }
    text += c;
  }
  return text;
}

}  // namespace tarnvel
