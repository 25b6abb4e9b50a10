// The answers to the language features' requests: hover, completion,
// definition, references, symbols, inlay hints, semantic tokens, code
// actions and commands, each the language features of src/language put
// into the protocol's shapes at the client's positions.
#include <cctype>

#include "check/fix.h"
#include "tools/tarnvel-lsp/protocol_json.h"
#include "tools/tarnvel-lsp/server.h"

namespace tarnvel::lsp {
namespace {

int severity_code(Severity severity) {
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

int symbol_kind_code(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::kSection:
      return 3;  // Namespace
    case SymbolKind::kObject:
      return 19;  // Object
    case SymbolKind::kPage:
      return 24;  // Event
    case SymbolKind::kTag:
      return 20;  // Key
    case SymbolKind::kText:
      break;
  }
  return 15;  // String
}

int completion_kind_code(CompletionKind kind) {
  switch (kind) {
    case CompletionKind::kKeyword:
      return 14;
    case CompletionKind::kKey:
      return 10;  // Property
    case CompletionKind::kCommand:
      return 3;  // Function
    case CompletionKind::kValue:
      break;
  }
  return 20;  // EnumMember
}

// Hover markdown as plain text: without the backquotes of code and the
// stars of emphasis (a star beside a letter on one side only).
std::string plain_text(const std::string& markdown) {
  std::string text;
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

}  // namespace

Json Server::hover(const Json& params) {
  const auto found = documents_.find(uri_of(params));
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const uint64_t offset = offset_from(document.text, member(params, "position"));
  const std::optional<HoverInfo> info = hover_at(analysis_of(document), offset);
  if (!info) return nullptr;
  return {{"contents",
           {{"kind", hover_markdown_ ? "markdown" : "plaintext"},
            {"value", hover_markdown_ ? info->markdown : plain_text(info->markdown)}}},
          {"range", range_json(document.text, info->range)}};
}

Json Server::completion(const Json& params) {
  const auto found = documents_.find(uri_of(params));
  if (found == documents_.end()) return nullptr;
  // An item's edit would be made on the client's text, which differs.
  if (found->second.out_of_step) return {{"isIncomplete", false}, {"items", Json::array()}};
  const TextDocument& text = found->second.text;
  const uint64_t offset = offset_from(text, member(params, "position"));
  const Completions completions = complete_at(analysis_of(found->second), offset);
  Json items = Json::array();
  for (const CompletionEntry& entry : completions.entries) {
    const bool snippet = snippets_ && !entry.snippet.empty();
    Json item = {{"label", entry.label},
                 {"kind", completion_kind_code(entry.kind)},
                 {"textEdit",
                  {{"range", range_json(text, completions.replace)},
                   {"newText", snippet ? entry.snippet : entry.insert}}},
                 {"insertTextFormat", snippet ? 2 : 1}};
    if (!entry.documentation.empty()) {
      item["documentation"] = {{"kind", "markdown"}, {"value", entry.documentation}};
    }
    items.push_back(std::move(item));
  }
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

Json Server::definition(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const uint64_t offset = offset_from(document.text, member(params, "position"));
  const std::optional<ByteRange> target = definition_at(analysis_of(document), offset);
  if (!target) return nullptr;
  return {{"uri", uri}, {"range", range_json(document.text, *target)}};
}

Json Server::references(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const uint64_t offset = offset_from(document.text, member(params, "position"));
  const bool declaration = member(member(params, "context"), "includeDeclaration") == true;
  Json locations = Json::array();
  for (const ByteRange& range : references_at(analysis_of(document), offset, declaration)) {
    locations.push_back({{"uri", uri}, {"range", range_json(document.text, range)}});
  }
  return locations;
}

Json Server::document_symbol(const Json& params) {
  const auto found = documents_.find(uri_of(params));
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const std::function<Json(const DocumentSymbol&)> to_json = [&](const DocumentSymbol& symbol) {
    Json children = Json::array();
    for (const DocumentSymbol& child : symbol.children) children.push_back(to_json(child));
    Json entry = {{"name", symbol.name},
                  {"kind", symbol_kind_code(symbol.kind)},
                  {"range", range_json(document.text, symbol.range)},
                  {"selectionRange", range_json(document.text, symbol.selection)},
                  {"children", std::move(children)}};
    if (!symbol.detail.empty()) entry["detail"] = symbol.detail;
    return entry;
  };
  Json symbols = Json::array();
  for (const DocumentSymbol& symbol : document_symbols(analysis_of(document))) {
    symbols.push_back(to_json(symbol));
  }
  return symbols;
}

Json Server::inlay_hint(const Json& params) {
  const auto found = documents_.find(uri_of(params));
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const Json& range = member(params, "range");
  const uint64_t start = offset_from(document.text, member(range, "start"));
  const uint64_t end = offset_from(document.text, member(range, "end"));
  Json hints = Json::array();
  for (const InlayHint& hint : inlay_hints(analysis_of(document), start, end)) {
    hints.push_back({{"position", position_json(document.text, hint.offset)},
                     {"label", hint.label},
                     {"paddingLeft", false}});
  }
  return hints;
}

Json Server::semantic_tokens(const Json& params) {
  const auto found = documents_.find(uri_of(params));
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const Analysis& analysis = analysis_of(document);
  Json data = Json::array();
  TextPosition previous;
  for (const ByteRange& run : highlighted_runs(analysis)) {
    const TextPosition start = document.text.position_of(run.start, encoding_);
    const uint64_t length = units_of(
        std::string_view(analysis.source).substr(run.start, run.end - run.start), encoding_);
    const uint64_t line_delta = start.line - previous.line;
    data.push_back(line_delta);
    data.push_back(line_delta == 0 ? start.character - previous.character : start.character);
    data.push_back(length);
    data.push_back(0);
    data.push_back(0);
    previous = start;
  }
  return {{"data", std::move(data)}};
}

// The diagnostic as published, for the `diagnostics` of a quick fix.
Json Server::diagnostic_json(const std::string& uri, const TextDocument& text,
                             const LanguageDiagnostic& found) const {
  // A client that shows no related information reads the notes (what a
  // missing block end is, what a misspelt word may have meant) in the
  // message, one a line, after the message itself.
  std::string message = found.message;
  if (!related_information_) {
    for (const RelatedNote& note : found.notes) message += "\n" + note.message;
  }
  Json entry = {{"range", range_json(text, found.range)},
                {"severity", severity_code(found.severity)},
                {"source", "tarnvel"},
                {"message", std::move(message)}};
  if (!found.rule.empty()) entry["code"] = found.rule;
  if (found.unnecessary) entry["tags"] = {1};
  if (found.after_recovery) entry["data"] = {{"afterRecovery", true}};
  if (related_information_ && !found.notes.empty()) {
    Json related = Json::array();
    for (const RelatedNote& note : found.notes) {
      related.push_back(
          {{"location", {{"uri", uri}, {"range", range_json(text, {note.offset, note.offset})}}},
           {"message", note.message}});
    }
    entry["relatedInformation"] = std::move(related);
  }
  return entry;
}

Json Server::code_action(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  // Worked out on a text the client no longer has, an edit would undo
  // what the designer did since.
  if (document.out_of_step) return Json::array();
  const Json& range = member(params, "range");
  const uint64_t start = offset_from(document.text, member(range, "start"));
  const uint64_t end = std::max(start, offset_from(document.text, member(range, "end")));
  const Json& only = member(member(params, "context"), "only");
  auto wanted = [&](std::string_view kind) {
    if (!only.is_array()) return true;
    for (const Json& asked : only) {
      if (!asked.is_string()) continue;
      const std::string prefix = asked.get<std::string>();
      if (kind.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  const Analysis& analysis = analysis_of(document);
  Json actions = Json::array();
  bool any_fix = false;
  for (const LanguageDiagnostic& diagnostic : diagnostics_of(analysis)) {
    any_fix |= !diagnostic.fixes.empty();
    if (!wanted("quickfix") || diagnostic.range.start > end || diagnostic.range.end < start) {
      continue;
    }
    for (const FixIt& fix : diagnostic.fixes) {
      Json edit = {{"range", range_json(document.text, {fix.start, fix.end})},
                   {"newText", fix.replacement}};
      actions.push_back({{"title", fix.label},
                         {"kind", "quickfix"},
                         {"diagnostics", {diagnostic_json(uri, document.text, diagnostic)}},
                         {"isPreferred", diagnostic.fixes.size() == 1},
                         {"edit", {{"changes", {{uri, {edit}}}}}}});
    }
  }
  // Every mend of the file, as tarnvel-check --fix makes them: the whole
  // text replaced by the mended one.
  if (any_fix && (wanted("source.fixAll.tarnvel") || wanted("quickfix"))) {
    const FixOutcome outcome = fix_source(analysis.source, check_options_);
    if (outcome.fixed != analysis.source) {
      Json edit = {{"range", range_json(document.text, {0, analysis.source.size()})},
                   {"newText", outcome.fixed}};
      actions.push_back({{"title", "Fix all in file"},
                         {"kind", "source.fixAll.tarnvel"},
                         {"edit", {{"changes", {{uri, {edit}}}}}}});
    }
  }
  return actions;
}

Json Server::execute_command(const Json& params) {
  const Json& name = member(params, "command");
  if (!name.is_string()) throw RequestError{kInvalidParams, "command is missing"};
  const auto found = commands_.find(name.get<std::string>());
  if (found == commands_.end()) {
    throw RequestError{kInvalidParams, "no command " + name.get<std::string>()};
  }
  const Json& arguments = member(params, "arguments");
  return found->second(arguments.is_null() ? Json::array() : arguments);
}

}  // namespace tarnvel::lsp
