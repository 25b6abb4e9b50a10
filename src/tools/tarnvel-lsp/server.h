// The language server: JSON-RPC requests, responses and notifications of the
// protocol, the lifecycle, the open documents and their debounced
// diagnostics. The language features themselves are in src/language; this
// unit only turns their byte offsets into the client's positions and back.
#ifndef TARNVEL_TOOLS_TARNVEL_LSP_SERVER_H_
#define TARNVEL_TOOLS_TARNVEL_LSP_SERVER_H_

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "language/document.h"
#include "language/feature_json.h"
#include "language/features.h"

namespace tarnvel::lsp {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// JSON-RPC and protocol error codes.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
};

// A failure of a request handler, answered as a JSON-RPC error.
struct RequestError {
  int code;
  std::string message;
};

struct ServerOptions {
  // How long after a change the document is checked; a newer change within
  // that time replaces the older one's check. Without it, the wait follows
  // what the document's last checks took (see adaptive_debounce).
  std::optional<std::chrono::milliseconds> debounce;
};

// The wait before checking a changed document whose last checks took
// `check` each: none for a document checked in a blink, half a check's
// time for a larger one (so a typist's keys within it make one check), at
// most kLongestDebounce.
constexpr std::chrono::milliseconds kLongestDebounce{500};
std::chrono::milliseconds adaptive_debounce(Clock::duration check);

class Server {
 public:
  // Writes one message to the client.
  using Send = std::function<void(const Json& message)>;
  // Runs a `workspace/executeCommand` command: its arguments in, its result
  // out; throws RequestError to refuse.
  using CommandHandler = std::function<Json(const Json& arguments)>;
  // Receives the result of a request sent to the client, or its error
  // (`ok` false, `value` the error object).
  using ResponseHandler = std::function<void(bool ok, const Json& value)>;

  Server(Send send, ServerOptions options = {});
  // Ends the units that hook into the server (the previews and their
  // threads) before any of its own state goes.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Handles one message body as read from the transport: parses it and
  // answers what is malformed.
  void receive(std::string_view body, Clock::time_point now = Clock::now());
  // Handles several bodies that arrived together: cancellations among them
  // are taken first, so that a request they name is answered as cancelled.
  void receive_all(const std::vector<std::string>& bodies, Clock::time_point now = Clock::now());
  // A header block that gave no message.
  void receive_bad_frame();

  // When the next debounced check is due, if any.
  std::optional<Clock::time_point> next_due() const;
  // Checks the documents that are due by `now` and publishes their
  // diagnostics.
  void run_due(Clock::time_point now = Clock::now());

  bool exited() const { return exited_; }
  // 0 after shutdown and exit, 1 otherwise.
  int exit_status() const { return shutdown_ ? 0 : 1; }

  // For other units: a command the client may run; registered before
  // `initialize`, so that the server announces it.
  void register_command(std::string name, CommandHandler handler);
  // For other units: sends a request to the client (`window/showDocument`,
  // `workspace/applyEdit`, ...); `on_response` gets its answer.
  void send_request(std::string method, Json params, ResponseHandler on_response = {});
  void send_notification(std::string method, Json params);
  // For other units: a notification of the client's own (such as the
  // cursor's `tarnvel/cursor`), handled once the server is initialized.
  using NotificationHandler = std::function<void(const Json& params)>;
  void register_notification(std::string method, NotificationHandler handler);
  // For other units: told the text of a document each time it is opened or
  // changed, unsaved text included.
  using DocumentObserver = std::function<void(const std::string& uri, const TextDocument& text)>;
  void on_document_change(DocumentObserver observer);
  // For other units: told the uri of each document the client closes.
  using CloseObserver = std::function<void(const std::string& uri)>;
  void on_document_close(CloseObserver observer);
  // For other units' threads: runs `task` on the server's own thread, between
  // messages (the server is not safe to call from another thread).
  void post(std::function<void()> task);
  // The loop that reads messages runs what was posted, and is woken by
  // `waker` when a task arrives.
  void set_waker(std::function<void()> waker);
  void run_posted();
  // Keeps a unit that hooks into the server alive as long as the server;
  // `stop` (when given) ends its work first, when the server ends, before
  // any of the server's own state goes: the handlers the unit registered
  // hold shares of it, so its destruction alone could come too late.
  void keep(std::shared_ptr<void> unit, std::function<void()> stop = {}) {
    kept_.push_back(std::move(unit));
    if (stop) stops_.push_back(std::move(stop));
  }

  PositionEncoding encoding() const { return encoding_; }
  // The current text of an open document, or nullptr.
  const TextDocument* document(const std::string& uri) const;
  // The version the client gave the open document's current text.
  std::optional<int64_t> document_version(const std::string& uri) const;
  // Whether the open document's text is the client's: false after a change
  // that could not be made, until the document is opened again or sent whole.
  bool in_step(const std::string& uri) const;

 private:
  struct OpenDocument {
    TextDocument text;
    int64_t version = 0;
    std::shared_ptr<const Analysis> analysis;  // of `analysed_version`
    int64_t analysed_version = -1;
    std::optional<Clock::time_point> due;
    Clock::duration check_time{};  // of the last checks, smoothed
    // A change of the client's could not be made: the text here is not the
    // client's, so nothing is offered that would edit it (code actions,
    // completions, the preview's gestures), nor found in it, until the
    // client opens the document again or sends it whole.
    bool out_of_step = false;
  };

  void handle(const Json& message, Clock::time_point now);
  Json dispatch_request(const std::string& method, const Json& params);
  void dispatch_notification(const std::string& method, const Json& params, Clock::time_point now);
  void respond(const Json& id, Json result);
  void respond_error(const Json& id, int code, const std::string& message);

  // The lifecycle and the settings (server.cc).
  Json initialize(const Json& params);
  void configure(const Json& settings);

  // The document store (documents.cc).
  OpenDocument& open_document(const Json& params);
  void change_document(const Json& params, Clock::time_point now);
  void lose_step(const std::string& uri, OpenDocument& document, const std::string& why);
  const Analysis& analysis_of(OpenDocument& document);
  void publish(const std::string& uri, OpenDocument& document);

  Json position_json(const TextDocument& text, uint64_t offset) const;
  Json range_json(const TextDocument& text, ByteRange range) const;
  // A position of the protocol; negative numbers count as 0.
  TextPosition position_from(const Json& position) const;
  uint64_t offset_from(const TextDocument& text, const Json& position) const;

  // The answers to the language features' requests (requests.cc).
  Json hover(const Json& params);
  Json completion(const Json& params);
  Json definition(const Json& params);
  Json references(const Json& params);
  Json document_symbol(const Json& params);
  Json inlay_hint(const Json& params);
  Json semantic_tokens(const Json& params);
  // How the results for the document at `uri` are written for this
  // client, at `positions`.
  FeatureJsonStyle feature_style(const std::string& uri, const PositionMapper& positions) const;
  Json code_action(const Json& params);
  Json execute_command(const Json& params);

  Send send_;
  ServerOptions options_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
  bool snippets_ = false;
  bool hover_markdown_ = true;  // the client's first hover format is markdown (or it names none)
  bool pulls_configuration_ = false;  // the client answers workspace/configuration
  // The client shows a diagnostic's relatedInformation; where it does not,
  // the notes are written into the diagnostic's message instead.
  bool related_information_ = false;
  void request_configuration();
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  CheckOptions check_options_;
  std::map<std::string, OpenDocument> documents_;
  std::map<std::string, CommandHandler> commands_;
  std::map<std::string, ResponseHandler> pending_;
  int64_t next_request_ = 1;
  std::set<Json> cancelled_;
  std::map<std::string, NotificationHandler> notifications_;
  std::vector<DocumentObserver> observers_;
  std::vector<CloseObserver> close_observers_;
  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  std::function<void()> waker_;
  // Last, so that the units it holds end before the rest of the server.
  std::vector<std::function<void()>> stops_;
  std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace tarnvel::lsp

#endif  // TARNVEL_TOOLS_TARNVEL_LSP_SERVER_H_
