#include "tools/tarnvel-lsp/server.h"

#include <algorithm>
#include <cctype>

#include "check/fix.h"
#include "model/version.h"

namespace tarnvel::lsp {
namespace {

// The token types of the semantic tokens: highlighted text alone, which no
// grammar can find, since the highlight carries across lines and texts.
const char* const kTokenTypes[] = {"highlightedText"};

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

const Json& member(const Json& object, const char* name) {
  static const Json null;
  if (!object.is_object()) return null;
  const auto found = object.find(name);
  return found == object.end() ? null : *found;
}

// The text of a document's URI member; a request without one is refused.
std::string uri_of(const Json& params) {
  const Json& uri = member(member(params, "textDocument"), "uri");
  if (!uri.is_string()) throw RequestError{kInvalidParams, "textDocument.uri is missing"};
  return uri.get<std::string>();
}

// Reads the checker's -W settings: `{"warnings": ["-Wunused", "-Wno-edge-spaces"]}`,
// also when nested under "tarnvel". Unknown names are left out.
CheckOptions options_from(const Json& settings, std::vector<std::string>& unknown) {
  CheckOptions options;
  const Json& nested = member(settings, "tarnvel");
  const Json& warnings = member(nested.is_object() ? nested : settings, "warnings");
  if (!warnings.is_array()) return options;
  for (const Json& flag : warnings) {
    if (!flag.is_string()) continue;
    const std::string text = flag.get<std::string>();
    std::string_view name = text;
    bool on = true;
    if (name.rfind("-W", 0) == 0) name.remove_prefix(2);
    if (name.rfind("no-", 0) == 0) {
      on = false;
      name.remove_prefix(3);
    }
    if (!set_check_rule(name, on, options)) unknown.push_back(text);
  }
  return options;
}

// The hover format the client puts first of the two the server writes
// (`textDocument.hover.contentFormat`); markdown when it names neither.
bool prefers_markdown(const Json& formats) {
  if (!formats.is_array()) return true;
  for (const Json& format : formats) {
    if (format == "markdown") return true;
    if (format == "plaintext") return false;
  }
  return true;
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

Server::Server(Send send, ServerOptions options) : send_(std::move(send)), options_(options) {}

Server::~Server() {
  for (const std::function<void()>& stop : stops_) stop();
  stops_.clear();
  kept_.clear();
}

void Server::register_command(std::string name, CommandHandler handler) {
  commands_[std::move(name)] = std::move(handler);
}

void Server::send_request(std::string method, Json params, ResponseHandler on_response) {
  const int64_t id = next_request_++;
  if (on_response) pending_[Json(id).dump()] = std::move(on_response);
  send_({{"jsonrpc", "2.0"},
         {"id", id},
         {"method", std::move(method)},
         {"params", std::move(params)}});
}

void Server::register_notification(std::string method, NotificationHandler handler) {
  notifications_[std::move(method)] = std::move(handler);
}

void Server::on_document_change(DocumentObserver observer) {
  observers_.push_back(std::move(observer));
}

void Server::on_document_close(CloseObserver observer) {
  close_observers_.push_back(std::move(observer));
}

void Server::post(std::function<void()> task) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    posted_.push_back(std::move(task));
    wake = waker_;
  }
  if (wake) wake();
}

void Server::set_waker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(posted_mutex_);
  waker_ = std::move(waker);
}

void Server::run_posted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    tasks.swap(posted_);
  }
  for (const auto& task : tasks) task();
}

void Server::send_notification(std::string method, Json params) {
  send_({{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}});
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

void Server::respond(const Json& id, Json result) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::respond_error(const Json& id, int code, const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::receive(std::string_view body, Clock::time_point now) {
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    respond_error(nullptr, kParseError, "the message is not JSON");
    return;
  }
  handle(message, now);
}

void Server::receive_all(const std::vector<std::string>& bodies, Clock::time_point now) {
  // Cancellations are taken first; everything else is answered in order.
  std::vector<std::optional<Json>> messages;
  for (const std::string& body : bodies) {
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      messages.emplace_back();
      continue;
    }
    if (member(message, "method") == "$/cancelRequest" && !message.contains("id")) {
      const Json& id = member(member(message, "params"), "id");
      if (id.is_number_integer() || id.is_string()) cancelled_.insert(id);
      continue;
    }
    messages.emplace_back(std::move(message));
  }
  for (const std::optional<Json>& message : messages) {
    if (exited_) break;
    if (message) {
      handle(*message, now);
    } else {
      respond_error(nullptr, kParseError, "the message is not JSON");
    }
  }
  cancelled_.clear();
}

void Server::receive_bad_frame() {
  respond_error(nullptr, kParseError, "a header block without a Content-Length");
}

void Server::handle(const Json& message, Clock::time_point now) {
  if (!message.is_object()) {
    respond_error(nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const Json& method = member(message, "method");
  const bool has_id = message.contains("id");
  const Json& id = member(message, "id");
  if (!method.is_null() && !method.is_string()) {
    respond_error(has_id && (id.is_string() || id.is_number_integer()) ? id : Json(nullptr),
                  kInvalidRequest, "the method must be a string");
    return;
  }
  if (method.is_null()) {
    // A response to a request of ours.
    if (!has_id || !(message.contains("result") || message.contains("error"))) {
      respond_error(nullptr, kInvalidRequest, "neither a request, a notification nor a response");
      return;
    }
    const auto pending = pending_.find(id.dump());
    if (pending == pending_.end()) return;
    const ResponseHandler handler = std::move(pending->second);
    pending_.erase(pending);
    if (message.contains("error")) {
      handler(false, message["error"]);
    } else {
      handler(true, message["result"]);
    }
    return;
  }
  const std::string name = method.get<std::string>();
  const Json& params = member(message, "params");
  if (!has_id) {
    try {
      dispatch_notification(name, params, now);
    } catch (const RequestError&) {
      // A notification gets no answer, not even an error.
    } catch (const Json::exception&) {
    }
    return;
  }
  if (!id.is_string() && !id.is_number_integer()) {
    respond_error(nullptr, kInvalidRequest, "a request's id must be a string or an integer");
    return;
  }
  if (cancelled_.count(id) != 0) {
    respond_error(id, kRequestCancelled, "cancelled");
    return;
  }
  if (!initialized_ && name != "initialize") {
    respond_error(id, kServerNotInitialized, "the server has not been initialized");
    return;
  }
  if (shutdown_) {
    respond_error(id, kInvalidRequest, "the server is shutting down");
    return;
  }
  try {
    respond(id, dispatch_request(name, params));
  } catch (const RequestError& error) {
    respond_error(id, error.code, error.message);
  } catch (const Json::exception& error) {
    respond_error(id, kInvalidParams, error.what());
  } catch (const std::bad_alloc&) {
    respond_error(id, kInternalError, "out of memory");
  }
}

Json Server::dispatch_request(const std::string& method, const Json& params) {
  if (method == "initialize") return initialize(params);
  if (method == "shutdown") {
    shutdown_ = true;
    return nullptr;
  }
  if (method == "textDocument/hover") return hover(params);
  if (method == "textDocument/completion") return completion(params);
  if (method == "textDocument/definition") return definition(params);
  if (method == "textDocument/references") return references(params);
  if (method == "textDocument/documentSymbol") return document_symbol(params);
  if (method == "textDocument/inlayHint") return inlay_hint(params);
  if (method == "textDocument/semanticTokens/full") return semantic_tokens(params);
  if (method == "textDocument/codeAction") return code_action(params);
  if (method == "workspace/executeCommand") return execute_command(params);
  throw RequestError{kMethodNotFound, "no method " + method};
}

void Server::dispatch_notification(const std::string& method, const Json& params,
                                   Clock::time_point now) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;
  if (method == "initialized") {
    request_configuration();
  } else if (method == "textDocument/didOpen") {
    OpenDocument& document = open_document(params);
    document.due = now;
    for (const DocumentObserver& observer : observers_) observer(uri_of(params), document.text);
  } else if (method == "textDocument/didChange") {
    const std::string uri = uri_of(params);
    const auto found = documents_.find(uri);
    if (found == documents_.end()) return;
    OpenDocument& document = found->second;
    const Json& changes = member(params, "contentChanges");
    if (!changes.is_array()) throw RequestError{kInvalidParams, "contentChanges is missing"};
    // Every change is read before any is made: a malformed one refuses the
    // whole notification, never leaving the text half changed with its
    // version, checks and preview behind.
    if (!std::all_of(changes.begin(), changes.end(), well_formed_change)) {
      throw RequestError{kInvalidParams, "a change of contentChanges is malformed"};
    }
    for (const Json& change : changes) {
      const Json& text = member(change, "text");
      const Json& range = member(change, "range");
      if (range.is_object()) {
        const uint64_t start = offset_from(document.text, member(range, "start"));
        const uint64_t end = offset_from(document.text, member(range, "end"));
        document.text.replace(start, std::max(start, end), text.get<std::string>());
      } else {
        document.text = TextDocument(text.get<std::string>());
      }
    }
    const Json& version = member(member(params, "textDocument"), "version");
    document.version = version.is_number_integer() ? version.get<int64_t>() : document.version + 1;
    // The text changed whatever version the client gave it: a client that
    // sends one version twice must not be shown the older text's findings.
    document.analysis.reset();
    document.due =
        now + (options_.debounce ? *options_.debounce : adaptive_debounce(document.check_time));
    for (const DocumentObserver& observer : observers_) observer(uri, document.text);
  } else if (method == "textDocument/didSave") {
    const auto found = documents_.find(uri_of(params));
    if (found != documents_.end() && !found->second.due) {
      found->second.due = now;
    }
  } else if (method == "textDocument/didClose") {
    const std::string uri = uri_of(params);
    if (documents_.erase(uri) != 0) {
      send_notification("textDocument/publishDiagnostics",
                        {{"uri", uri}, {"diagnostics", Json::array()}});
      for (const CloseObserver& observer : close_observers_) observer(uri);
    }
  } else if (method == "workspace/didChangeConfiguration") {
    // A client that is asked for its settings sends none here: ask again.
    if (pulls_configuration_) {
      request_configuration();
      return;
    }
    configure(member(params, "settings"));
    for (auto& [uri, document] : documents_) {
      document.analysed_version = -1;
      document.due = now;
    }
  } else if (const auto found = notifications_.find(method); found != notifications_.end()) {
    found->second(params);
  }
}

Json Server::initialize(const Json& params) {
  if (initialized_) throw RequestError{kInvalidRequest, "initialize was already received"};
  initialized_ = true;
  const Json& capabilities = member(params, "capabilities");
  const Json& encodings = member(member(capabilities, "general"), "positionEncodings");
  encoding_ = PositionEncoding::kUtf16;
  if (encodings.is_array()) {
    for (const Json& encoding : encodings) {
      if (encoding == "utf-8") encoding_ = PositionEncoding::kUtf8;
    }
  }
  pulls_configuration_ = member(member(capabilities, "workspace"), "configuration") == true;
  snippets_ =
      member(member(member(member(capabilities, "textDocument"), "completion"), "completionItem"),
             "snippetSupport") == true;
  hover_markdown_ = prefers_markdown(
      member(member(member(capabilities, "textDocument"), "hover"), "contentFormat"));
  configure(member(params, "initializationOptions"));
  Json commands = Json::array();
  for (const auto& [name, handler] : commands_) commands.push_back(name);
  return {{"capabilities",
           {{"positionEncoding", encoding_ == PositionEncoding::kUtf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync",
             {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", {"=", ":"}}}},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentSymbolProvider", true},
            {"inlayHintProvider", true},
            {"semanticTokensProvider",
             {{"legend", {{"tokenTypes", kTokenTypes}, {"tokenModifiers", Json::array()}}},
              {"full", true}}},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix", "source.fixAll.tarnvel"}}}},
            {"executeCommandProvider", {{"commands", commands}}}}},
          {"serverInfo", {{"name", "tarnvel-lsp"}, {"version", TARNVEL_VERSION}}}};
}

// Asks the client for the `tarnvel` section of its settings; the answer
// replaces the rules of the initialization options and checks every open
// document again.
void Server::request_configuration() {
  if (!pulls_configuration_) return;
  send_request("workspace/configuration", {{"items", {{{"section", "tarnvel"}}}}},
               [this](bool ok, const Json& result) {
                 if (!ok || !result.is_array() || result.empty()) return;
                 configure(result[0]);
                 for (auto& [uri, document] : documents_) {
                   document.analysed_version = -1;
                   document.due = Clock::now();
                 }
               });
}

void Server::configure(const Json& settings) {
  if (!settings.is_object()) return;
  std::vector<std::string> unknown;
  check_options_ = options_from(settings, unknown);
  if (unknown.empty()) return;
  // One message, however many names: the first few named, the rest counted.
  constexpr std::size_t kNamed = 10;
  std::string message =
      unknown.size() == 1 ? "tarnvel-lsp: no rule named by " : "tarnvel-lsp: no rules named by ";
  for (std::size_t i = 0; i < unknown.size() && i < kNamed; ++i) {
    if (i > 0) message += ", ";
    message += unknown[i];
  }
  if (unknown.size() > kNamed) {
    message += " and " + std::to_string(unknown.size() - kNamed) + " more";
  }
  send_notification("window/showMessage", {{"type", 2}, {"message", message}});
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
      publish(uri, document);
    }
  }
}

Json Server::position_json(const TextDocument& text, uint64_t offset) const {
  const TextPosition position = text.position_of(offset, encoding_);
  return {{"line", position.line}, {"character", position.character}};
}

Json Server::range_json(const TextDocument& text, ByteRange range) const {
  return {{"start", position_json(text, range.start)}, {"end", position_json(text, range.end)}};
}

uint64_t Server::offset_from(const TextDocument& text, const Json& position) const {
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
  return text.offset_of({clamp(line), clamp(character)}, encoding_);
}

void Server::publish(const std::string& uri, OpenDocument& document) {
  const Analysis& analysis = analysis_of(document);
  Json diagnostics = Json::array();
  for (const LanguageDiagnostic& found : diagnostics_of(analysis)) {
    diagnostics.push_back(diagnostic_json(uri, document.text, found));
  }
  send_notification("textDocument/publishDiagnostics",
                    {{"uri", uri}, {"version", document.version}, {"diagnostics", diagnostics}});
}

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
  const TextDocument& text = found->second.text;
  const uint64_t offset = offset_from(text, member(params, "position"));
  const Completions completions = complete_at(text.text(), offset);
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
  Json entry = {{"range", range_json(text, found.range)},
                {"severity", severity_code(found.severity)},
                {"source", "tarnvel"},
                {"message", found.message}};
  if (!found.rule.empty()) entry["code"] = found.rule;
  if (found.unnecessary) entry["tags"] = {1};
  if (found.after_recovery) entry["data"] = {{"afterRecovery", true}};
  if (!found.notes.empty()) {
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
