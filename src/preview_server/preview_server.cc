#include "preview_server/preview_server.h"

#include <httplib.h>
#include <sys/random.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

#include "json/json_writer.h"
#include "language/live_document.h"
#include "preview/web_page.h"

namespace tarnvel {
namespace {

// An idle event stream gets a comment this often, so a page that went away
// frees its stream within this time.
constexpr auto kStreamPing = std::chrono::seconds(10);

std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    // getrandom fails only when interrupted before it gave a byte; try again.
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 15]);
  }
  return token;
}

// Compares in a time that does not depend on where the strings differ.
bool same_secret(const std::string& given, const std::string& secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < secret.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return differ == 0;
}

std::string sse(std::string_view event, std::string_view data) {
  std::string message = "event: ";
  message += event;
  message += "\ndata: ";
  message += data;
  message += "\n\n";
  return message;
}

// The page's own policy, with the one connection the live page makes: its
// event stream and endpoints, on the server that served it.
std::string live_page_head() {
  std::string head(kPreviewPageHead);
  const std::string_view policy = "default-src 'none';";
  const std::size_t at = head.find(policy);
  if (at != std::string::npos) head.insert(at + policy.size(), " connect-src 'self';");
  return head;
}

long number_param(const httplib::Request& request, const char* name) {
  if (!request.has_param(name)) return -1;
  const std::string text = request.get_param_value(name);
  if (text.empty() || text.size() > 18) return -1;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The most briefings kept, so that a gesture made on a picture a few
// versions old can still be checked against what it was made on.
constexpr std::size_t kKeptVersions = 16;

// A gesture's text, as the page sends it (a JSON string of characters from
// 0 to 255), as the briefing's bytes; false when a character is above 255.
bool text_bytes(const std::string& utf8, std::string& bytes) {
  bytes.clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
      if (code > 255) return false;
      bytes.push_back(static_cast<char>(code));
    } else {
      return false;
    }
  }
  return true;
}

// The gesture of a posted body, or false when the body is not one.
bool read_gesture(const std::string& body, uint64_t& version, PictureRequest& request) {
  using Json = nlohmann::json;
  const Json json = Json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("version") || !json["version"].is_number_unsigned() ||
      !json.contains("kind") || !json["kind"].is_string())
    return false;
  version = json["version"].get<uint64_t>();
  static const std::map<std::string, PictureRequest::Kind> kKinds = {
      {"move_object", PictureRequest::Kind::kMoveObject},
      {"set_view", PictureRequest::Kind::kSetView},
      {"move_tag", PictureRequest::Kind::kMoveTag},
      {"set_text", PictureRequest::Kind::kSetText},
      {"insert_event", PictureRequest::Kind::kInsertEvent}};
  const auto kind = kKinds.find(json["kind"].get<std::string>());
  if (kind == kKinds.end()) return false;
  request.kind = kind->second;
  const auto integer = [&](const char* name, int& out) {
    if (!json.contains(name)) return true;
    if (!json[name].is_number_integer()) return false;
    const int64_t value = json[name].get<int64_t>();
    if (value < -32768 || value > 32767) return false;
    out = static_cast<int>(value);
    return true;
  };
  const auto number = [&](const char* name, double& out) {
    if (!json.contains(name)) return true;
    if (!json[name].is_number()) return false;
    out = json[name].get<double>();
    return true;
  };
  if (!integer("page", request.page) || !integer("tick", request.tick) ||
      !integer("object", request.object) || !integer("slot", request.slot) ||
      !integer("text", request.text) || !number("x", request.x) || !number("y", request.y) ||
      !number("zoom", request.zoom))
    return false;
  if (json.contains("command")) {
    if (!json["command"].is_string()) return false;
    request.command = json["command"].get<std::string>();
  }
  if (json.contains("args")) {
    if (!json["args"].is_array() || json["args"].size() > 3) return false;
    for (const Json& arg : json["args"]) {
      if (!arg.is_number()) return false;
      request.args.push_back(arg.get<double>());
    }
  }
  if (json.contains("chars")) {
    if (!json["chars"].is_string() || !text_bytes(json["chars"].get<std::string>(), request.chars))
      return false;
    if (!json.contains("highlight") || !json["highlight"].is_string()) return false;
    for (const char on : json["highlight"].get<std::string>()) {
      if (on != '0' && on != '1') return false;
      request.highlight.push_back(on == '1' ? 1 : 0);
    }
  }
  return true;
}

}  // namespace

struct PreviewServer::State {
  PreviewServerOptions options;
  std::string token = random_token();
  std::string page_head = live_page_head();
  httplib::Server http;
  std::thread listener;
  std::thread assembler;
  int port = 0;
  ShowLineHandler show_line;
  EditHandler edit_handler;

  std::mutex mutex;
  std::condition_variable work;     // for the assembler: a text or a reveal waits
  std::condition_variable changed;  // for the streams and waiters: something was sent on
  bool stopping = false;
  bool started = false;
  std::optional<std::string> pending_text;
  std::optional<uint64_t> pending_reveal;
  uint64_t given = 0;  // texts given
  uint64_t done = 0;   // texts assembled and sent on
  std::size_t streams = 0;

  // What the page is told: the last good briefing, whether the last text
  // failed, and the last move asked for, each with a version.
  std::shared_ptr<const LiveDocument> document;
  std::shared_ptr<const std::string> briefing_json;  // {"version":..,"briefing":..}
  uint64_t briefing_version = 0;
  std::string status_json = "{\"error\":null}";
  uint64_t status_version = 0;
  std::string reveal_json;
  uint64_t reveal_version = 0;
  // The last briefings by version, the newest included.
  std::map<uint64_t, std::shared_ptr<const LiveDocument>> kept;

  void assemble_loop();
  void publish(const LiveAssembly& assembly);
  void serve_page(httplib::Response& response);
  void serve_events(const httplib::Request& request, httplib::Response& response);
  bool allowed(const httplib::Request& request) const;
  void serve_edit(const httplib::Request& request, httplib::Response& response);
};

void PreviewServer::State::publish(const LiveAssembly& assembly) {
  std::shared_ptr<std::string> json;
  std::string status = "{\"error\":";
  if (assembly.document) {
    json = std::make_shared<std::string>();
    json->append("{\"version\":");
    json->append(std::to_string(briefing_version + 1));
    json->append(",\"briefing\":");
    append_live_json(*json, *assembly.document);
    json->push_back('}');
    status += "null";
  } else {
    append_error_json(status, *assembly.error);
  }
  status.push_back('}');
  std::lock_guard<std::mutex> lock(mutex);
  if (json) {
    document = assembly.document;
    briefing_json = std::move(json);
    ++briefing_version;
    kept[briefing_version] = document;
    if (kept.size() > kKeptVersions) kept.erase(kept.begin());
  }
  status_json = std::move(status);
  ++status_version;
}

void PreviewServer::State::assemble_loop() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    work.wait(lock, [&] { return stopping || pending_text || pending_reveal; });
    if (stopping) return;
    if (pending_text) {
      std::string text = std::move(*pending_text);
      pending_text.reset();
      const uint64_t number = given;
      lock.unlock();
      const LiveAssembly assembly = assemble_live(std::move(text));
      publish(assembly);
      lock.lock();
      done = number;
      changed.notify_all();
      continue;  // a newer text is assembled before any move
    }
    const uint64_t offset = *pending_reveal;
    pending_reveal.reset();
    const std::shared_ptr<const LiveDocument> current = document;
    lock.unlock();
    std::optional<RevealTarget> target;
    if (current) target = reveal_target(*current, offset);
    lock.lock();
    if (target) {
      reveal_json = "{\"page\":" + std::to_string(target->page) +
                    ",\"tick\":" + std::to_string(target->tick) + "}";
      ++reveal_version;
      changed.notify_all();
    }
  }
}

bool PreviewServer::State::allowed(const httplib::Request& request) const {
  // The Host a browser sends names what it connected to: any other name
  // reaching this port is a page of another site resolved to the loopback
  // address.
  const std::string host = request.get_header_value("Host");
  const std::string port_text = ":" + std::to_string(port);
  if (host != "127.0.0.1" + port_text && host != "localhost" + port_text) return false;
  // Requests from another site's page are refused, whatever they carry.
  if (request.has_header("Origin")) {
    const std::string origin = request.get_header_value("Origin");
    if (origin != "http://127.0.0.1" + port_text && origin != "http://localhost" + port_text)
      return false;
  }
  if (request.has_header("Sec-Fetch-Site")) {
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    if (site != "same-origin" && site != "none") return false;
  }
  return request.has_param("token") && same_secret(request.get_param_value("token"), token);
}

void PreviewServer::State::serve_page(httplib::Response& response) {
  std::string page = page_head;
  {
    std::lock_guard<std::mutex> lock(mutex);
    JsonWriter json(page);
    json.begin_object();
    json.key("live");
    json.begin_object();
    json.key("version");
    json.number(static_cast<long>(briefing_version));
    json.key("document");
    json.string(options.document_name);
    json.end_object();
    json.end_object();
    // The briefing and the status are JSON of their own, spliced in.
    page.pop_back();
    page += ",\"status\":" + status_json + ",\"briefing\":";
    if (briefing_json) {
      // {"version":N,"briefing":{...}} without its wrapper.
      const std::string& whole = *briefing_json;
      const std::size_t at = whole.find("\"briefing\":") + 11;
      page.append(whole, at, whole.size() - at - 1);
    } else {
      page += "null";
    }
    page.push_back('}');
  }
  page.append(kPreviewPageTail);
  response.set_content(page, "text/html; charset=utf-8");
}

void PreviewServer::State::serve_events(const httplib::Request& request,
                                        httplib::Response& response) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping || streams >= options.max_streams) {
      response.status = 503;
      return;
    }
    ++streams;
  }
  // What this stream has sent: the page's own briefing to begin with.
  struct Cursor {
    uint64_t briefing = 0;
    uint64_t status = 0;
    uint64_t reveal = 0;
    bool first = true;
  };
  auto cursor = std::make_shared<Cursor>();
  const long have = number_param(request, "have");
  {
    std::lock_guard<std::mutex> lock(mutex);
    cursor->briefing = have >= 0 ? static_cast<uint64_t>(have) : 0;
    cursor->reveal = reveal_version;
  }
  response.set_header("Cache-Control", "no-store");
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, cursor](std::size_t, httplib::DataSink& sink) {
        std::string out;
        {
          std::unique_lock<std::mutex> lock(mutex);
          const auto behind = [&] {
            return stopping || cursor->first || cursor->briefing != briefing_version ||
                   cursor->status != status_version || cursor->reveal != reveal_version;
          };
          changed.wait_for(lock, kStreamPing, behind);
          if (stopping) return false;
          if (cursor->briefing != briefing_version && briefing_json) {
            out += sse("briefing", *briefing_json);
            cursor->briefing = briefing_version;
          }
          if (cursor->first || cursor->status != status_version) {
            out += sse("status", status_json);
            cursor->status = status_version;
          }
          if (cursor->reveal != reveal_version) {
            out += sse("reveal", reveal_json);
            cursor->reveal = reveal_version;
          }
          cursor->first = false;
        }
        if (out.empty()) out = ": ping\n\n";
        return sink.write(out.data(), out.size());
      },
      [this](bool) {
        std::lock_guard<std::mutex> lock(mutex);
        --streams;
      });
}

void PreviewServer::State::serve_edit(const httplib::Request& request,
                                      httplib::Response& response) {
  using Json = nlohmann::json;
  const auto answer = [&](int status, const Json& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
  };
  uint64_t version = 0;
  PictureRequest gesture;
  if (!read_gesture(request.body, version, gesture)) {
    answer(400, {{"error", "not a gesture"}});
    return;
  }
  std::shared_ptr<const LiveDocument> seen;
  std::shared_ptr<const LiveDocument> current;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Edits are made on the text last given, which must have assembled.
    if (pending_text || done != given || status_json != "{\"error\":null}") {
      answer(409, {{"error", "the source is not the one shown; try again once it assembles"}});
      return;
    }
    const auto found = kept.find(version);
    if (found != kept.end()) seen = found->second;
    current = document;
  }
  if (!seen || !current) {
    answer(409, {{"error", "the picture is too old; try again on the new one"}});
    return;
  }
  const PictureEdit made = picture_edit_since(*seen, *current, gesture);
  if (!made.error.empty()) {
    answer(409, {{"error", made.error}});
    return;
  }
  Json copies = Json::array();
  for (const LinesToCopy& copy : lines_to_copy(current->source, made.edits)) {
    // The source's bytes, as characters 0 to 255.
    std::string text;
    for (const char c : copy.text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        text.push_back(c);
      } else {
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
      }
    }
    copies.push_back({{"line", copy.first_line}, {"lines", copy.line_count}, {"text", text}});
  }
  const bool sent = static_cast<bool>(edit_handler) && !made.edits.empty();
  if (sent) edit_handler(current->source, made.edits);
  answer(200, {{"sent", sent}, {"copy", copies}});
}

PreviewServer::PreviewServer(PreviewServerOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
}

PreviewServer::~PreviewServer() { stop(); }

void PreviewServer::on_show_line(ShowLineHandler handler) {
  state_->show_line = std::move(handler);
}

void PreviewServer::on_edit(EditHandler handler) { state_->edit_handler = std::move(handler); }

bool PreviewServer::start(std::string& error) {
  State& s = *state_;
  const std::size_t workers = std::max<std::size_t>(s.options.workers, s.options.max_streams + 2);
  s.http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  s.http.set_keep_alive_timeout(1);
  s.http.set_read_timeout(5, 0);
  // A gesture carries at most a text of 1023 characters and its highlight.
  s.http.set_payload_max_length(16384);
  s.http.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cross-Origin-Resource-Policy", "same-origin"}});
  s.http.set_pre_routing_handler(
      [&s](const httplib::Request& request, httplib::Response& response) {
        if (s.allowed(request)) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("refused\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      });
  s.http.Get("/", [&s](const httplib::Request&, httplib::Response& response) {
    // The page may not be framed by another site's page.
    response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    response.set_header("Cache-Control", "no-store");
    s.serve_page(response);
  });
  s.http.Get("/events", [&s](const httplib::Request& request, httplib::Response& response) {
    s.serve_events(request, response);
  });
  s.http.Post("/show", [&s](const httplib::Request& request, httplib::Response& response) {
    const long line = number_param(request, "line");
    if (line < 1) {
      response.status = 400;
      return;
    }
    if (s.show_line) s.show_line(static_cast<uint64_t>(line));
    response.status = 204;
  });
  s.http.Post("/edit", [&s](const httplib::Request& request, httplib::Response& response) {
    s.serve_edit(request, response);
  });
  s.http.Post("/reveal", [this, &s](const httplib::Request& request, httplib::Response& response) {
    long offset = number_param(request, "offset");
    const long line = number_param(request, "line");
    if (offset < 0 && line >= 1) {
      const long column = std::max(1L, number_param(request, "column"));
      std::lock_guard<std::mutex> lock(s.mutex);
      offset =
          s.document
              ? static_cast<long>(offset_of_line(s.document->source, static_cast<uint64_t>(line),
                                                 static_cast<uint64_t>(column)))
              : -1;
    }
    if (offset < 0) {
      response.status = 400;
      return;
    }
    reveal(static_cast<uint64_t>(offset));
    response.status = 204;
  });
  const int port = s.options.port == 0 ? s.http.bind_to_any_port("127.0.0.1")
                   : s.http.bind_to_port("127.0.0.1", s.options.port) ? s.options.port
                                                                      : -1;
  if (port <= 0) {
    error = s.options.port == 0
                ? "cannot listen on 127.0.0.1"
                : "cannot listen on 127.0.0.1 port " + std::to_string(s.options.port);
    return false;
  }
  s.port = port;
  s.started = true;
  s.assembler = std::thread([&s] { s.assemble_loop(); });
  s.listener = std::thread([&s] { s.http.listen_after_bind(); });
  return true;
}

std::string PreviewServer::url() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + state_->token;
}

int PreviewServer::port() const { return state_->port; }

void PreviewServer::update(std::string source) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->pending_text = std::move(source);
  ++state_->given;
  state_->work.notify_one();
}

void PreviewServer::reveal(uint64_t offset) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->pending_reveal = offset;
  state_->work.notify_one();
}

void PreviewServer::wait_until_current() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(
      lock, [&] { return state_->stopping || !state_->started || state_->done == state_->given; });
}

void PreviewServer::stop() {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stopping) return;
    s.stopping = true;
    s.work.notify_all();
    s.changed.notify_all();
  }
  if (!s.started) return;
  s.http.stop();
  if (s.listener.joinable()) s.listener.join();
  if (s.assembler.joinable()) s.assembler.join();
}

}  // namespace tarnvel
