// The language server's lifecycle and dispatch: JSON-RPC messages read and
// answered in order, requests and notifications sent to their handlers,
// initialization with the client's capabilities, and the settings. The
// document store is in documents.cc, the answers to the language features'
// requests in requests.cc.
#include "tools/tarnvel-lsp/server.h"

#include "model/version.h"
#include "platform/memory_reserve.h"
#include "tools/tarnvel-lsp/protocol_json.h"

namespace tarnvel::lsp {
namespace {

// The token types of the semantic tokens: highlighted text alone, which no
// grammar can find, since the highlight carries across lines and texts.
const char* const kTokenTypes[] = {"highlightedText"};

// Reads the checker's -W settings: `{"warnings": ["-Wunused", "-Wno-edge-spaces"]}`,
// also when nested under "tarnvel". Unknown names are left out.
CheckOptions options_from(const Json& settings, std::vector<std::string>& unknown) {
  // Each call starts from the default rules, so new settings replace the earlier ones instead of
  // adding to them.
  CheckOptions options;
  const Json& nested = member(settings, "tarnvel");
  const Json& warnings = member(nested.is_object() ? nested : settings, "warnings");
  if (!warnings.is_array()) return options;
  for (const Json& flag : warnings) {
    if (!flag.is_string()) continue;
    // The view below points into this string, which therefore has to live until the rule is set;
    // it also keeps the flag as the client spelled it for the message about unknown names.
    const std::string text = flag.get<std::string>();
    std::string_view name = text;
    bool on = true;
    // Both prefixes are optional and are taken off in this order: "-Wno-edge-spaces" becomes
    // "no-edge-spaces" and then "edge-spaces" turned off, while a bare "unused" turns that rule
    // on.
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
  // The first format known here decides: "plaintext" before "markdown" gives plain text, and other
  // names are passed over.
  if (!formats.is_array()) return true;
  for (const Json& format : formats) {
    if (format == "markdown") return true;
    if (format == "plaintext") return false;
  }
  return true;
}

}  // namespace

Server::Server(Send send, ServerOptions options) : send_(std::move(send)), options_(options) {}

Server::~Server() {
  // The units are stopped while the documents, handlers and queue they may still use exist. Only
  // then are the stop functions and the shares in the units let go.
  for (const std::function<void()>& stop : stops_) stop();
  stops_.clear();
  kept_.clear();
}

void Server::register_command(std::string name, CommandHandler handler) {
  // A second registration under the same name replaces the first.
  commands_[std::move(name)] = std::move(handler);
}

void Server::send_request(std::string method, Json params, ResponseHandler on_response) {
  const int64_t id = next_request_++;
  // Stored before sending, so that the answer finds its handler however soon it comes. The key is
  // the id as JSON text, which keeps the number 1 apart from the string "1". Without a handler
  // nothing is stored, and handle drops the answer.
  if (on_response) pending_[Json(id).dump()] = std::move(on_response);
  send_({{"jsonrpc", "2.0"},
         {"id", id},
         {"method", std::move(method)},
         {"params", std::move(params)}});
}

void Server::register_notification(std::string method, NotificationHandler handler) {
  // The map is consulted after the built-in notifications, so a handler registered under one of
  // their names is never called.
  notifications_[std::move(method)] = std::move(handler);
}

void Server::on_document_change(DocumentObserver observer) {
  observers_.push_back(std::move(observer));
}

void Server::on_document_close(CloseObserver observer) {
  close_observers_.push_back(std::move(observer));
}

// Tasks wait here until run_posted is called on the server's thread. Without a waker the task is
// only queued.
void Server::post(std::function<void()> task) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(posted_mutex_);
    posted_.push_back(std::move(task));
    // The waker is copied under the lock and called after it is released, so it may itself call
    // post or set_waker without a deadlock.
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
    // Taking the whole queue at once lets the tasks run without the lock. A task may therefore
    // post another, which waits for the next call instead of prolonging this one.
    tasks.swap(posted_);
  }
  for (const auto& task : tasks) task();
}

void Server::send_notification(std::string method, Json params) {
  send_({{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}});
}

void Server::respond(const Json& id, Json result) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::respond_error(const Json& id, int code, const std::string& message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// Handles a single body with no look ahead: a cancellation that comes this way does not reach
// cancelled_, which only receive_all fills.
void Server::receive(std::string_view body, Clock::time_point now) {
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    respond_error(nullptr, kParseError, "the message is not JSON");
    return;
  }
  handle(message, now);
}

// Works in two passes, since handle answers each request before the next is looked at. If request
// 5 and its cancellation arrive together, the first pass records the id and the second answers
// request 5 with kRequestCancelled without running it.
void Server::receive_all(const std::vector<std::string>& bodies, Clock::time_point now) {
  // Cancellations are taken first; everything else is answered in order.
  std::vector<std::optional<Json>> messages;
  for (const std::string& body : bodies) {
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
      // An empty slot holds the place of a body that could not be parsed, so its error goes out in
      // order among the other answers.
      messages.emplace_back();
      continue;
    }
    // With an id it would be a request, which is owed an answer, so it stays in the queue.
    if (member(message, "method") == "$/cancelRequest" && !message.contains("id")) {
      const Json& id = member(member(message, "params"), "id");
      if (id.is_number_integer() || id.is_string()) cancelled_.insert(id);
      continue;
    }
    messages.emplace_back(std::move(message));
  }
  for (const std::optional<Json>& message : messages) {
    // What came after the exit notification in the same batch is dropped unanswered.
    if (exited_) break;
    if (message) {
      handle(*message, now);
    } else {
      respond_error(nullptr, kParseError, "the message is not JSON");
    }
  }
  // A cancellation counts only for the batch it came in; kept longer, it would refuse a later
  // request that uses the same id.
  cancelled_.clear();
}

void Server::receive_bad_frame() {
  respond_error(nullptr, kParseError, "a header block without a Content-Length");
}

// Sorts a message by its members: without a method it is a response, with a method but no id a
// notification, and with both a request. Each request that gets as far as the dispatch is answered
// once, with a result or an error.
void Server::handle(const Json& message, Clock::time_point now) {
  if (!message.is_object()) {
    respond_error(nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const Json& method = member(message, "method");
  // Kept apart from the id's value, since a missing id makes a notification while an id of null
  // makes a request that is refused.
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
    // An answer nobody waits for, whether a repeated one or one to a request sent without a
    // handler, is dropped silently.
    if (pending == pending_.end()) return;
    // The handler is moved out and its entry erased before the call, so it may send new requests
    // of its own, and a second answer with the same id finds nothing.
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
  // Tested before the lifecycle, so even a cancelled initialize or shutdown is answered as
  // cancelled and has no effect.
  if (cancelled_.count(id) != 0) {
    respond_error(id, kRequestCancelled, "cancelled");
    return;
  }
  if (!initialized_ && name != "initialize") {
    respond_error(id, kServerNotInitialized, "the server has not been initialized");
    return;
  }
  // After shutdown every request is refused, a second shutdown included; only the exit
  // notification still has an effect.
  if (shutdown_) {
    respond_error(id, kInvalidRequest, "the server is shutting down");
    return;
  }
  try {
    // The result is worked out in full before respond is entered, so a handler that throws leads
    // to an error alone and not to a result followed by an error.
    respond(id, dispatch_request(name, params));
  } catch (const RequestError& error) {
    respond_error(id, error.code, error.message);
  } catch (const Json::exception& error) {
    respond_error(id, kInvalidParams, error.what());
  } catch (const std::bad_alloc&) {
    respond_error(id, kInternalError, "out of memory");
    // The failure took the memory kept for it; what the request held is
    // free again, so keep some back for the next one to run out.
    reserve_memory_for_failure();
  }
}

Json Server::dispatch_request(const std::string& method, const Json& params) {
  if (method == "initialize") return initialize(params);
  if (method == "shutdown") {
    // Only sets the flag; the server goes on reading until the exit notification, whose exit
    // status depends on it.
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
  // Stands before the lifecycle test, so that the client can end the server before initialize as
  // well as after shutdown.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;
  if (method == "initialized") {
    // The settings are asked for only now, when the client has reported that it is ready, and not
    // while initialize is being answered.
    request_configuration();
  } else if (method == "textDocument/didOpen") {
    OpenDocument& document = open_document(params);
    // An opened document is due at once, without the wait that follows a change.
    document.due = now;
    for (const DocumentObserver& observer : observers_) observer(uri_of(params), document.text);
  } else if (method == "textDocument/didChange") {
    change_document(params, now);
  } else if (method == "textDocument/didSave") {
    const auto found = documents_.find(uri_of(params));
    // A check that is already waiting keeps its time; a save only schedules one where none is
    // pending.
    if (found != documents_.end() && !found->second.due) {
      found->second.due = now;
    }
  } else if (method == "textDocument/didClose") {
    const std::string uri = uri_of(params);
    // Closing a document that was not open does nothing. Otherwise an empty list clears the
    // diagnostics the client still shows, and the observers are told after the document is gone
    // from the store.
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
      // The text and its version are unchanged, but the rules may not be, so the stored analysis
      // must no longer count as current; -1 is also what a newly opened document starts with.
      document.analysed_version = -1;
      document.due = now;
    }
  } else if (const auto found = notifications_.find(method); found != notifications_.end()) {
    // A notification with no handler falls through and is ignored, since it can be given no
    // answer.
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
      // The place in the client's list does not matter: "utf-16" followed by "utf-8" still gives
      // UTF-8. UTF-16 remains when the client names no encoding or only others.
      if (encoding == "utf-8") encoding_ = PositionEncoding::kUtf8;
    }
  }
  pulls_configuration_ = member(member(capabilities, "workspace"), "configuration") == true;
  snippets_ =
      member(member(member(member(capabilities, "textDocument"), "completion"), "completionItem"),
             "snippetSupport") == true;
  related_information_ = member(member(member(capabilities, "textDocument"), "publishDiagnostics"),
                                "relatedInformation") == true;
  hover_markdown_ = prefers_markdown(
      member(member(member(capabilities, "textDocument"), "hover"), "contentFormat"));
  // May send a message about unknown rule names, which then goes out ahead of the answer to
  // initialize.
  configure(member(params, "initializationOptions"));
  Json commands = Json::array();
  // Lists what is registered at this moment; a command added later would run but never be
  // announced.
  for (const auto& [name, handler] : commands_) commands.push_back(name);
  // What is announced here has to agree with the methods in dispatch_request and the action kinds
  // in code_action: a feature added there stays unknown to the client until it is named here.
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
                 // An error or an empty answer leaves both the rules and the documents as they
                 // are. A null first element, from a client without such a section, also keeps the
                 // rules, though the documents are checked again.
                 if (!ok || !result.is_array() || result.empty()) return;
                 configure(result[0]);
                 for (auto& [uri, document] : documents_) {
                   document.analysed_version = -1;
                   // A response handler is given no time of receipt, so the clock is read here.
                   document.due = Clock::now();
                 }
               });
}

void Server::configure(const Json& settings) {
  // Anything but an object keeps the present rules, while an object without warnings sets them
  // back to the defaults.
  if (!settings.is_object()) return;
  std::vector<std::string> unknown;
  check_options_ = options_from(settings, unknown);
  // The rules with known names are already in force here; an unknown one costs only the message
  // below.
  if (unknown.empty()) return;
  // One message, however many names: the first few named, the rest counted.
  constexpr std::size_t kNamed = 10;
  std::string message =
      unknown.size() == 1 ? "tarnvel-lsp: no rule named by " : "tarnvel-lsp: no rules named by ";
  for (std::size_t i = 0; i < unknown.size() && i < kNamed; ++i) {
    if (i > 0) message += ", ";
    message += unknown[i];
  }
  // With 12 unknown names the message lists 10 and ends in "and 2 more"; with exactly 10 nothing
  // is added.
  if (unknown.size() > kNamed) {
    message += " and " + std::to_string(unknown.size() - kNamed) + " more";
  }
  send_notification("window/showMessage", {{"type", 2}, {"message", message}});
}

}  // namespace tarnvel::lsp
