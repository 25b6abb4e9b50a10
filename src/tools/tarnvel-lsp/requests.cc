// The answers to the language features' requests: hover, completion,
// definition, references, symbols, inlay hints, semantic tokens, code
// actions and commands: the language features of src/language, written
// by their serializer (language/feature_json.h) at the client's positions.
#include "check/fix.h"
#include "tools/tarnvel-lsp/protocol_json.h"
#include "tools/tarnvel-lsp/server.h"

namespace tarnvel::lsp {

// Each feature request here runs the same path: the document is looked up by its URI, the client's
// position becomes a byte offset, a language feature works on the document's analysis, and its
// byte ranges are written back in the client's encoding. This style carries what that last step
// needs, namely the abilities the client declared in initialize, the URI, and the position mapper
// of the text the offsets belong to. A document that is not open is answered with null, while a
// request without a URI is refused by an exception that handle turns into an error.
FeatureJsonStyle Server::feature_style(const std::string& uri,
                                       const PositionMapper& positions) const {
  FeatureJsonStyle style{FeatureHost::kLanguageServer, positions};
  style.markdown = hover_markdown_;
  style.snippets = snippets_;
  style.related_information = related_information_;
  style.uri = uri;
  return style;
}

// The position mapper is built only once something was found under the cursor, so a hover over
// nothing is answered with null without it.
Json Server::hover(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const uint64_t offset = offset_from(document.text, member(params, "position"));
  const std::optional<HoverInfo> info = hover_at(analysis_of(document), offset);
  if (!info) return nullptr;
  const LinePositions positions(document.text, encoding_);
  return hover_json(*info, feature_style(uri, positions));
}

// Completion has two empty answers: null for a document that is not open, and a complete list
// without items for one whose text differs from the client's.
Json Server::completion(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  // An item's edit would be made on the client's text, which differs.
  if (found->second.out_of_step) return {{"isIncomplete", false}, {"items", Json::array()}};
  const TextDocument& text = found->second.text;
  const uint64_t offset = offset_from(text, member(params, "position"));
  const LinePositions positions(text, encoding_);
  return completion_json(complete_at(analysis_of(found->second), offset),
                         feature_style(uri, positions));
}

// The target is a byte range without a file of its own, so the location is written with the URI of
// the request: a definition is found only within the same document.
Json Server::definition(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const uint64_t offset = offset_from(document.text, member(params, "position"));
  const std::optional<ByteRange> target = definition_at(analysis_of(document), offset);
  if (!target) return nullptr;
  const LinePositions positions(document.text, encoding_);
  return location_json(*target, feature_style(uri, positions));
}

// Finding nothing gives an empty array here; null is kept for a document that is not open.
Json Server::references(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const uint64_t offset = offset_from(document.text, member(params, "position"));
  // Comparing with true instead of converting lets a missing context, or a value that is not a
  // boolean, count as false without an exception.
  const bool declaration = member(member(params, "context"), "includeDeclaration") == true;
  const LinePositions positions(document.text, encoding_);
  const FeatureJsonStyle style = feature_style(uri, positions);
  Json locations = Json::array();
  for (const ByteRange& range : references_at(analysis_of(document), offset, declaration)) {
    locations.push_back(location_json(range, style));
  }
  return locations;
}

// Takes no position: the symbols of the whole document are answered, so the URI is all that is
// read from the parameters.
Json Server::document_symbol(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const LinePositions positions(document.text, encoding_);
  return symbols_json(document_symbols(analysis_of(document)), feature_style(uri, positions));
}

// Writes its positions through position_json rather than a feature style, which is why the URI is
// not kept after the lookup. A missing range is not refused here: its start and end reach
// offset_from as null.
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

// Answers for the whole document, in line with the plain "full" support that initialize announces;
// there is no branch for a range or for changes since an earlier answer.
Json Server::semantic_tokens(const Json& params) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return nullptr;
  OpenDocument& document = found->second;
  const LinePositions positions(document.text, encoding_);
  return highlights_json(highlighted_runs(analysis_of(document)), feature_style(uri, positions));
}

// Offers two kinds of action: one quick fix for each fix of a diagnostic that touches the
// requested range, then a single action that mends the whole file. The edits are sent whole inside
// the actions, so choosing one needs no further request.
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
  // A range whose end lies before its start shrinks to an empty one at the start: offsets 20 and
  // 12 become 20 and 20.
  const uint64_t end = std::max(start, offset_from(document.text, member(range, "end")));
  const Json& only = member(member(params, "context"), "only");
  // The client's filter works by prefix: "source" lets "source.fixAll.tarnvel" through, but
  // "source.fixAll.tarnvel.x" does not. Without an array everything is wanted; an empty array
  // wants nothing.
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
  const LinePositions positions(document.text, encoding_);
  const FeatureJsonStyle style = feature_style(uri, positions);
  Json actions = Json::array();
  bool any_fix = false;
  for (const LanguageDiagnostic& diagnostic : diagnostics_of(analysis)) {
    // Noted before the range test, so that the action for the whole file is offered even when the
    // cursor is far from any diagnostic with a fix.
    any_fix |= !diagnostic.fixes.empty();
    // Both ends count as touching: with the cursor at offset 10, a diagnostic over 5 to 10 is
    // offered, and one that starts at 11 is not.
    if (!wanted("quickfix") || diagnostic.range.start > end || diagnostic.range.end < start) {
      continue;
    }
    for (const FixIt& fix : diagnostic.fixes) {
      Json edit = {{"range", range_json(document.text, {fix.start, fix.end})},
                   {"newText", fix.replacement}};
      // A fix is marked as preferred only when it is the diagnostic's sole one; among several the
      // choice is left to the user.
      actions.push_back({{"title", fix.label},
                         {"kind", "quickfix"},
                         {"diagnostics", {diagnostic_json(diagnostic, style)}},
                         {"isPreferred", diagnostic.fixes.size() == 1},
                         {"edit", {{"changes", {{uri, {edit}}}}}}});
    }
  }
  // Every mend of the file, as tarnvel-check --fix makes them: the whole
  // text replaced by the mended one.
  if (any_fix && (wanted("source.fixAll.tarnvel") || wanted("quickfix"))) {
    // Runs under the same rules as the diagnostics, so rules the settings turned off are off here
    // too. The comparison below keeps an action that would change nothing out of the list.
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

// Runs a command that another unit registered. A RequestError thrown by the command passes through
// here and becomes the error answer in handle, just as the two refusals below do.
Json Server::execute_command(const Json& params) {
  const Json& name = member(params, "command");
  if (!name.is_string()) throw RequestError{kInvalidParams, "command is missing"};
  const auto found = commands_.find(name.get<std::string>());
  if (found == commands_.end()) {
    throw RequestError{kInvalidParams, "no command " + name.get<std::string>()};
  }
  const Json& arguments = member(params, "arguments");
  // A handler gets an empty array when the client sent no arguments; any other value is handed on
  // unchecked, so a handler must test its type and length itself.
  return found->second(arguments.is_null() ? Json::array() : arguments);
}

}  // namespace tarnvel::lsp
