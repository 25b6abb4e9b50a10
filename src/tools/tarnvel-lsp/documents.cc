// The language server's document store: documents opened, changed and
// closed by the client, their analyses (made when first asked for, once
// per version), the wait before a check, which follows what the checks of a
// document took, and the diagnostics published for each version.
#include <algorithm>

#include "tools/tarnvel-lsp/protocol_json.h"
#include "tools/tarnvel-lsp/server.h"

namespace tarnvel::lsp {
namespace {

// A change's range, checked before any change of a notification is made:
// a position needs whole numbers for its line and character.
bool well_formed_position(const Json& position) {
  const Json& line = member(position, "line");
  const Json& character = member(position, "character");
  return line.is_number_integer() && character.is_number_integer();
}

bool well_formed_change(const Json& change) {
  if (!member(change, "text").is_string()) return false;
  const Json& range = member(change, "range");
  if (range.is_null()) return true;
  return range.is_object() && well_formed_position(member(range, "start")) &&
         well_formed_position(member(range, "end"));
}

}  // namespace

std::chrono::milliseconds adaptive_debounce(Clock::duration check) {
  // Below a frame's time a check is not worth putting off.
  if (check < std::chrono::milliseconds(4)) return std::chrono::milliseconds(0);
  return std::min(kLongestDebounce,
                  std::chrono::duration_cast<std::chrono::milliseconds>(check / 2));
}

const TextDocument* Server::document(const std::string& uri) const {
  const auto found = documents_.find(uri);
  return found == documents_.end() ? nullptr : &found->second.text;
}

std::optional<int64_t> Server::document_version(const std::string& uri) const {
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return std::nullopt;
  return found->second.version;
}

bool Server::in_step(const std::string& uri) const {
  const auto found = documents_.find(uri);
  return found != documents_.end() && !found->second.out_of_step;
}

// A change that cannot be made leaves the server's text behind the
// client's, which has made it: the designer is told, the findings of the
// old text are taken back, and no edit is offered until the text is whole
// again, since an edit worked out on the old text would undo their work.
void Server::lose_step(const std::string& uri, OpenDocument& document, const std::string& why) {
  const bool told = document.out_of_step;
  document.out_of_step = true;
  document.due.reset();
  if (told) return;
  send_notification("window/showMessage",
                    {{"type", 1},
                     {"message", "tarnvel-lsp: a change of " + uri + " could not be made (" + why +
                                     "); its findings and edits are held back until the "
                                     "document is opened again or sent whole"}});
  send_notification("textDocument/publishDiagnostics",
                    {{"uri", uri}, {"diagnostics", Json::array()}});
}

Server::OpenDocument& Server::open_document(const Json& params) {
  const Json& item = member(params, "textDocument");
  const Json& uri = member(item, "uri");
  const Json& text = member(item, "text");
  if (!uri.is_string() || !text.is_string()) {
    throw RequestError{kInvalidParams, "textDocument needs uri and text"};
  }
  OpenDocument& document = documents_[uri.get<std::string>()];
  document = OpenDocument{};
  document.text = TextDocument(text.get<std::string>());
  const Json& version = member(item, "version");
  document.version = version.is_number_integer() ? version.get<int64_t>() : 0;
  return document;
}

const Analysis& Server::analysis_of(OpenDocument& document) {
  if (!document.analysis || document.analysed_version != document.version) {
    const Clock::time_point start = Clock::now();
    document.analysis = analyse(document.text.text(), check_options_);
    document.analysed_version = document.version;
    // Smoothed, so that one slow check (a busy machine) moves the wait
    // only part of the way.
    const Clock::duration took = Clock::now() - start;
    document.check_time =
        document.check_time == Clock::duration{} ? took : (document.check_time * 3 + took) / 4;
  }
  return *document.analysis;
}

// Applies a `didChange`: every change is read before any is made, then the
// version moves on, the analysis is dropped, a check is due after the wait,
// and the observers (the live preview) see the new text.
void Server::change_document(const Json& params, Clock::time_point now) {
  const std::string uri = uri_of(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return;
  OpenDocument& document = found->second;
  const Json& changes = member(params, "contentChanges");
  if (!changes.is_array()) {
    lose_step(uri, document, "it has no contentChanges");
    return;
  }
  // Every change is read before any is made: a malformed one refuses the
  // whole notification, never leaving the text half changed with its
  // version, checks and preview behind.
  if (!std::all_of(changes.begin(), changes.end(), well_formed_change)) {
    lose_step(uri, document, "a change of contentChanges is malformed");
    return;
  }
  // Out of step, only a change of the whole text, and those after it, can
  // be made: the ones before it were meant for the client's text.
  auto from = changes.begin();
  if (document.out_of_step) {
    const auto whole = std::find_if(changes.rbegin(), changes.rend(), [](const Json& change) {
      return !member(change, "range").is_object();
    });
    if (whole == changes.rend()) return;
    from = std::prev(whole.base());
    document.out_of_step = false;
  }
  std::vector<TextChange> made;
  made.reserve(changes.size());
  for (auto change = from; change != changes.end(); ++change) {
    TextChange& next = made.emplace_back();
    next.text = member(*change, "text").get_ref<const std::string&>();
    const Json& range = member(*change, "range");
    if (range.is_object()) {
      next.range.emplace(position_from(member(range, "start")),
                         position_from(member(range, "end")));
    }
  }
  document.text.apply(made, encoding_);
  const Json& version = member(member(params, "textDocument"), "version");
  document.version = version.is_number_integer() ? version.get<int64_t>() : document.version + 1;
  // The text changed whatever version the client gave it: a client that
  // sends one version twice must not be shown the older text's findings.
  document.analysis.reset();
  document.due =
      now + (options_.debounce ? *options_.debounce : adaptive_debounce(document.check_time));
  for (const DocumentObserver& observer : observers_) observer(uri, document.text);
}

std::optional<Clock::time_point> Server::next_due() const {
  std::optional<Clock::time_point> due;
  for (const auto& [uri, document] : documents_) {
    if (document.due && (!due || *document.due < *due)) due = document.due;
  }
  return due;
}

void Server::run_due(Clock::time_point now) {
  for (auto& [uri, document] : documents_) {
    if (document.due && *document.due <= now) {
      document.due.reset();
      // Out of step, the text's findings would be placed on the client's
      // text, which differs.
      if (!document.out_of_step) publish(uri, document);
    }
  }
}

Json Server::position_json(const TextDocument& text, uint64_t offset) const {
  return LinePositions(text, encoding_).place(offset);
}

Json Server::range_json(const TextDocument& text, ByteRange range) const {
  return {{"start", position_json(text, range.start)}, {"end", position_json(text, range.end)}};
}

TextPosition Server::position_from(const Json& position) const {
  const Json& line = member(position, "line");
  const Json& character = member(position, "character");
  if (!line.is_number_unsigned() || !character.is_number_unsigned()) {
    if (!line.is_number_integer() || !character.is_number_integer()) {
      throw RequestError{kInvalidParams, "a position needs line and character"};
    }
  }
  // Negative numbers are not positions; they count as 0.
  const auto clamp = [](const Json& value) {
    return value.is_number_unsigned() ? value.get<uint64_t>() : uint64_t{0};
  };
  return {clamp(line), clamp(character)};
}

uint64_t Server::offset_from(const TextDocument& text, const Json& position) const {
  return text.offset_of(position_from(position), encoding_);
}

void Server::publish(const std::string& uri, OpenDocument& document) {
  const Analysis& analysis = analysis_of(document);
  const LinePositions positions(document.text, encoding_);
  const Json diagnostics =
      diagnostics_json(diagnostics_of(analysis), feature_style(uri, positions));
  send_notification("textDocument/publishDiagnostics",
                    {{"uri", uri}, {"version", document.version}, {"diagnostics", diagnostics}});
}

}  // namespace tarnvel::lsp
