#include "preview_server/preview_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "json/json_writer.h"
#include "language/gesture_json.h"
#include "language/live_document.h"
#include "preview/web_page.h"

namespace tarnvel {
namespace {

// An idle event stream gets a comment this often, so a page that went away
// frees its stream within this time.
constexpr auto kStreamPing = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

// What one request may bring. A browser's head is a few hundred bytes in
// about twenty lines; a gesture is at most a text of 1023 characters with
// its highlight.
constexpr std::size_t kMostHeadBytes = 64 * 1024;
constexpr std::size_t kMostHeadLines = 128;
constexpr std::size_t kMostBodyBytes = 16 * 1024;
// A body on the wire, its framing included (a chunked body's size lines).
constexpr std::size_t kMostBodyWireBytes = 2 * kMostBodyBytes + 4096;
// Requests on one connection, and how long it may stay idle between them.
constexpr std::size_t kMostRequestsPerConnection = 16;
constexpr auto kIdleBetweenRequests = std::chrono::seconds(1);
// How long an answer may wait for the client to take its bytes.
constexpr auto kWriteWait = std::chrono::seconds(5);
// After a refusal, what the client still sends is read and dropped for at
// most this long, so that it gets to read the refusal instead of a reset.
constexpr auto kLinger = std::chrono::milliseconds(500);
constexpr std::size_t kMostLingerBytes = 1 << 20;

int milliseconds_until(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// A client's connection as httplib reads requests from it, bounding each
// request: its head must arrive whole within the deadline, in at most
// kMostHeadBytes and kMostHeadLines, and its body, however it is framed,
// in at most kMostBodyWireBytes. A request past a bound is answered here
// (408, 431 or 413) and the connection ends: httplib's own reads then fail.
class GuardedStream : public httplib::Stream {
 public:
  // `read_before` holds the bytes the gate already read from the socket.
  GuardedStream(int sock, std::chrono::milliseconds deadline, std::string read_before)
      : sock_(sock), allowed_(deadline), read_before_(std::move(read_before)) {}

  // A new request begins: its head and body are counted from here and
  // must arrive within the deadline.
  void begin_request() {
    deadline_ = Clock::now() + allowed_;
    in_head_ = true;
    head_bytes_ = head_lines_ = line_bytes_ = body_bytes_ = 0;
  }

  // Waits at most `wait` for the first byte of another request.
  bool wait_for_request(std::chrono::milliseconds wait) {
    if (ended_) return false;
    if (next_ != end_ || !read_before_.empty()) return true;
    pollfd ready{sock_, POLLIN, 0};
    return poll(&ready, 1, static_cast<int>(wait.count())) > 0 && (ready.revents & POLLIN) != 0;
  }

  bool is_readable() const override { return !ended_; }

  // Whether an answer can go on: the client takes bytes within kWriteWait
  // and has not closed its end (an event stream whose page went away is
  // let go before its next event, not after).
  bool is_writable() const override {
    if (ended_) return false;
    pollfd ready{sock_, POLLOUT, 0};
    if (poll(&ready, 1, milliseconds_until(Clock::now() + kWriteWait)) <= 0 ||
        (ready.revents & POLLOUT) == 0)
      return false;
    char next;
    const ssize_t peeked = recv(sock_, &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked > 0 ||
           (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
  }

  ssize_t read(char* ptr, std::size_t size) override {
    if (ended_ || size == 0) return ended_ ? -1 : 0;
    if (next_ == end_ && !fill()) return -1;
    std::size_t given = 0;
    while (given < size && next_ != end_) {
      const char byte = buffer_[next_++];
      if (!count(byte)) return -1;
      ptr[given++] = byte;
      // The head is handed over a byte at a time, so that its end is seen
      // before anything after it.
      if (in_head_) break;
    }
    return static_cast<ssize_t>(given);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (ended_ || !is_writable()) return -1;
    for (;;) {
      const ssize_t sent = send(sock_, ptr, size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      return sent;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      name_of(address, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      name_of(address, ip, port);
  }

  int socket() const override { return sock_; }

 private:
  static void name_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
      const auto& in = reinterpret_cast<const sockaddr_in&>(address);
      inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
      port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto& in = reinterpret_cast<const sockaddr_in6&>(address);
      inet_ntop(AF_INET6, &in.sin6_addr, text, sizeof text);
      port = ntohs(in.sin6_port);
    }
    ip = text;
  }

  // Waits for more bytes until the request's deadline.
  bool fill() {
    next_ = end_ = 0;
    if (!read_before_.empty()) {
      end_ = std::min(read_before_.size(), sizeof buffer_);
      std::copy_n(read_before_.begin(), end_, buffer_);
      read_before_.erase(0, end_);
      return true;
    }
    for (;;) {
      pollfd ready{sock_, POLLIN, 0};
      const int waited = poll(&ready, 1, milliseconds_until(deadline_));
      if (waited < 0 && errno == EINTR) continue;
      if (waited == 0) {
        refuse("408 Request Timeout");
        return false;
      }
      const ssize_t got = waited < 0 ? -1 : recv(sock_, buffer_, sizeof buffer_, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ended_ = true;
        return false;
      }
      end_ = static_cast<std::size_t>(got);
      return true;
    }
  }

  // Counts a byte handed to httplib against the request's bounds.
  bool count(char byte) {
    if (!in_head_) {
      if (++body_bytes_ <= kMostBodyWireBytes) return true;
      refuse("413 Payload Too Large");
      return false;
    }
    if (++head_bytes_ > kMostHeadBytes) {
      refuse("431 Request Header Fields Too Large");
      return false;
    }
    // No control byte but the tab belongs in a head: a NUL after the Host's
    // port, say, would be read as the end of the name by whatever reads it
    // as a C string.
    const auto value = static_cast<unsigned char>(byte);
    if ((value < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || value == 0x7F) {
      refuse("400 Bad Request");
      return false;
    }
    if (byte != '\n') {
      if (byte != '\r') ++line_bytes_;
      return true;
    }
    // A blank line after the request line ends the head.
    if (line_bytes_ == 0 && head_lines_ > 0) {
      in_head_ = false;
      return true;
    }
    line_bytes_ = 0;
    if (++head_lines_ <= kMostHeadLines) return true;
    refuse("431 Request Header Fields Too Large");
    return false;
  }

  // Answers with `status` and ends the connection, first reading for a
  // moment what the client still sends so that the answer is not lost to
  // a reset.
  void refuse(const char* status) {
    ended_ = true;
    const std::string answer =
        std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    if (send(sock_, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return;
    shutdown(sock_, SHUT_WR);
    const Clock::time_point until = Clock::now() + kLinger;
    for (std::size_t dropped = 0; dropped < kMostLingerBytes;) {
      pollfd ready{sock_, POLLIN, 0};
      if (poll(&ready, 1, milliseconds_until(until)) <= 0) return;
      const ssize_t got = recv(sock_, buffer_, sizeof buffer_, 0);
      if (got <= 0) return;
      dropped += static_cast<std::size_t>(got);
    }
  }

  int sock_;
  std::chrono::milliseconds allowed_;
  std::string read_before_;
  Clock::time_point deadline_;
  char buffer_[4096];
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool in_head_ = true;
  std::size_t head_bytes_ = 0;
  std::size_t head_lines_ = 0;
  std::size_t line_bytes_ = 0;
  std::size_t body_bytes_ = 0;
};

// Set by a handler whose answer ends its connection (a request that could
// be read two ways leaves bytes that are no request of their own); the
// handlers run on the worker that reads the connection.
thread_local bool t_end_connection = false;

// What the gate holds: connections whose request line has not come whole,
// at most this many from one address and in all (the oldest is let go
// for a newer one), and the bytes of a request line.
constexpr std::size_t kMostHeadsPerPeer = 32;
constexpr std::size_t kMostHeads = 128;
constexpr std::size_t kMostRequestLineBytes = 8192;

// Runs each task at once, on the thread that hands it over: httplib's
// accept loop hands each connection to the gate, which never waits.
class AtOnce : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

// httplib's server with a gate before its workers. A connection waits in
// the gate, which reads on one thread for every connection at once, until
// its request line has come; the line must carry the server's token, or
// the connection is answered 403 at once. Only then does it take a worker,
// and it is read through a GuardedStream. So connections that never send
// their line, or send one without the token, hold no worker, and the
// designer's page is served whatever else connects. The sockets of the
// clients are known, so that stopping ends them at once.
class GuardedServer : public httplib::Server {
 public:
  // `admits` tells from a request line whether it carries the token.
  GuardedServer(std::chrono::milliseconds deadline, std::size_t workers,
                std::function<bool(const std::string& line)> admits)
      : deadline_(deadline), workers_(workers), admits_(std::move(admits)) {
    new_task_queue = [] { return new AtOnce; };
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gate_ = std::thread([this] { gate_loop(); });
  }
  ~GuardedServer() override {
    end_connections();
    finish();
  }
  GuardedServer(const GuardedServer&) = delete;
  GuardedServer& operator=(const GuardedServer&) = delete;

  // Ends every client's connection and refuses new ones.
  void end_connections() {
    std::lock_guard<std::mutex> lock(sockets_mutex_);
    ending_ = true;
    for (const int sock : open_) shutdown(sock, SHUT_RDWR);
    wake();
  }

  // Once the accept loop has ended: the gate and the workers end too.
  void finish() {
    if (finished_) return;
    finished_ = true;
    if (gate_.joinable()) gate_.join();
    workers_.shutdown();
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
  }

 private:
  // A connection in the gate: reading its request line, or, refused,
  // reading what the client still sends for a moment so that it gets to
  // read the refusal instead of a reset.
  struct Waiting {
    int sock;
    std::string peer;
    Clock::time_point deadline;
    std::string line;
    bool refused = false;
  };

  void wake() {
    const uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
      // The counter is already non-zero: the gate wakes anyway.
    }
  }

  // On the accept loop's thread: into the gate.
  bool process_and_close_socket(socket_t sock) override {
    std::lock_guard<std::mutex> lock(sockets_mutex_);
    if (ending_) {
      close(sock);
      return false;
    }
    arrived_.push_back(sock);
    wake();
    return true;
  }

  static std::string peer_of(int sock) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char text[INET6_ADDRSTRLEN] = {};
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
    if (address.ss_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                sizeof text);
    } else if (address.ss_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                sizeof text);
    }
    return text;
  }

  // Answers `status` without waiting and lingers for a moment.
  static void refuse(Waiting& waiting, const char* status) {
    const std::string answer =
        std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    if (send(waiting.sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
      waiting.deadline = Clock::now();
    } else {
      shutdown(waiting.sock, SHUT_WR);
      waiting.deadline = Clock::now() + kLinger;
    }
    waiting.refused = true;
  }

  // Takes what arrived: false when the connection is done with (closed,
  // or handed to a worker).
  bool take(Waiting& waiting) {
    char buffer[4096];
    const ssize_t got = recv(waiting.sock, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (got <= 0) {
      close(waiting.sock);
      return false;
    }
    if (waiting.refused) return true;  // dropped
    waiting.line.append(buffer, static_cast<std::size_t>(got));
    const std::size_t end = waiting.line.find('\n');
    if (end == std::string::npos) {
      if (waiting.line.size() > kMostRequestLineBytes) refuse(waiting, "414 URI Too Long");
      return true;
    }
    if (end > kMostRequestLineBytes) {
      refuse(waiting, "414 URI Too Long");
      return true;
    }
    if (!admits_(waiting.line.substr(0, end))) {
      refuse(waiting, "403 Forbidden");
      return true;
    }
    const int sock = waiting.sock;
    std::string read = std::move(waiting.line);
    {
      std::lock_guard<std::mutex> lock(sockets_mutex_);
      if (ending_) {
        close(sock);
        return false;
      }
      open_.insert(sock);
    }
    workers_.enqueue(
        [this, sock, read = std::move(read)]() mutable { serve(sock, std::move(read)); });
    return false;
  }

  void gate_loop() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    for (;;) {
      std::vector<int> arrived;
      {
        std::lock_guard<std::mutex> lock(sockets_mutex_);
        if (ending_) break;
        arrived.swap(arrived_);
      }
      for (const int sock : arrived) {
        Waiting next{sock, peer_of(sock), Clock::now() + deadline_, {}};
        // Room for it: the oldest of its address goes, or the oldest of all.
        const auto same_peer = [&](const Waiting& w) { return w.peer == next.peer; };
        auto oldest = waiting.end();
        if (static_cast<std::size_t>(std::count_if(waiting.begin(), waiting.end(), same_peer)) >=
            kMostHeadsPerPeer) {
          oldest = std::find_if(waiting.begin(), waiting.end(), same_peer);
        } else if (waiting.size() >= kMostHeads) {
          oldest = waiting.begin();
        }
        if (oldest != waiting.end()) {
          close(oldest->sock);
          waiting.erase(oldest);
        }
        waiting.push_back(std::move(next));
      }
      polled.assign(1, pollfd{wake_, POLLIN, 0});
      Clock::time_point soonest = Clock::now() + std::chrono::seconds(60);
      for (const Waiting& w : waiting) {
        polled.push_back(pollfd{w.sock, POLLIN, 0});
        soonest = std::min(soonest, w.deadline);
      }
      if (poll(polled.data(), polled.size(), milliseconds_until(soonest)) < 0 && errno != EINTR)
        break;
      if ((polled[0].revents & POLLIN) != 0) {
        uint64_t count;
        if (::read(wake_, &count, sizeof count) < 0) {
          // Nothing to take: another wake took it.
        }
      }
      const Clock::time_point now = Clock::now();
      std::vector<Waiting> kept;
      kept.reserve(waiting.size());
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        Waiting& w = waiting[i];
        if ((polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !take(w)) continue;
        if (w.deadline <= now) {
          if (w.refused) {
            close(w.sock);
            continue;
          }
          refuse(w, "408 Request Timeout");
        }
        kept.push_back(std::move(w));
      }
      waiting.swap(kept);
    }
    for (const Waiting& w : waiting) close(w.sock);
    std::lock_guard<std::mutex> lock(sockets_mutex_);
    for (const int sock : arrived_) close(sock);
    arrived_.clear();
  }

  // On a worker: the requests of a connection whose first line carried
  // the token, `read` the bytes the gate read of them.
  void serve(int sock, std::string read) {
    GuardedStream stream(sock, deadline_, std::move(read));
    for (std::size_t count = 0; count < kMostRequestsPerConnection; ++count) {
      if (count > 0 &&
          !stream.wait_for_request(
              std::chrono::duration_cast<std::chrono::milliseconds>(kIdleBetweenRequests)))
        break;
      stream.begin_request();
      bool closed = false;
      const bool last = count + 1 == kMostRequestsPerConnection || svr_sock_ == INVALID_SOCKET;
      t_end_connection = false;
      if (!process_request(stream, last, closed, nullptr) || closed || t_end_connection) break;
    }
    std::lock_guard<std::mutex> lock(sockets_mutex_);
    open_.erase(sock);
    shutdown(sock, SHUT_RDWR);
    close(sock);
  }

  std::chrono::milliseconds deadline_;
  httplib::ThreadPool workers_;
  std::function<bool(const std::string& line)> admits_;
  int wake_ = -1;
  std::mutex sockets_mutex_;
  std::vector<int> arrived_;
  std::set<int> open_;
  bool ending_ = false;
  bool finished_ = false;
  std::thread gate_;
};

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

// A field name is a token (RFC 9110): no space, no separator.
bool is_token(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) == 0 &&
        std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

// Whether a request can be read one way only: at most one length, no
// length beside a transfer coding, and every field name a token (a space
// before a colon makes `Transfer-Encoding ` a name of its own, which one
// reader takes for the coding and another does not).
bool well_framed(const httplib::Request& request) {
  if (request.get_header_value_count("Content-Length") > 1) return false;
  if (request.has_header("Content-Length") && request.has_header("Transfer-Encoding")) return false;
  return std::all_of(request.headers.begin(), request.headers.end(),
                     [](const auto& field) { return is_token(field.first); });
}

// Whether a request line (`GET /?token=... HTTP/1.1`) carries `token`,
// its query read as httplib reads a request's.
bool carries_token(const std::string& line, const std::string& token) {
  const std::size_t method_end = line.find(' ');
  if (method_end == std::string::npos) return false;
  const std::size_t target_end = line.find(' ', method_end + 1);
  if (target_end == std::string::npos) return false;
  const std::size_t query = line.find('?', method_end + 1);
  if (query == std::string::npos || query > target_end) return false;
  httplib::Params params;
  httplib::detail::parse_query_text(line.substr(query + 1, target_end - query - 1), params);
  const auto found = params.find("token");
  return found != params.end() && same_secret(found->second, token);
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
// versions old can still be checked against what it was made on; fewer
// when their sources pass PreviewServerOptions::kept_bytes.
constexpr std::size_t kKeptVersions = 16;

// The gesture of a posted body (its members as read_gesture_json reads
// them, and the version of the picture it was made on), or false when the
// body is not one.
bool read_gesture(const std::string& body, uint64_t& version, PictureRequest& request) {
  using Json = nlohmann::json;
  const Json json = Json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("version") || !json["version"].is_number_unsigned())
    return false;
  version = json["version"].get<uint64_t>();
  return read_gesture_json(json, request);
}

}  // namespace

struct PreviewServer::State {
  PreviewServerOptions options;
  std::string token = random_token();
  std::string page_head = live_page_head();
  std::unique_ptr<GuardedServer> server;
  std::thread listener;
  std::atomic<bool> listener_done{false};  // set by the listener as it ends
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
  std::string pending_withheld;  // shown instead of the pending text's error
  std::optional<uint64_t> pending_reveal;
  uint64_t given = 0;         // texts given
  uint64_t source_lines = 0;  // lines of the text last taken to assemble
  uint64_t done = 0;          // texts assembled and sent on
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
    // The newest is always kept; older ones while they are few and small.
    std::size_t older_bytes = 0;
    for (const auto& [number, kept_document] : kept) {
      if (number != briefing_version) older_bytes += kept_document->source.size();
    }
    while (kept.size() > 1 && (kept.size() > kKeptVersions || older_bytes > options.kept_bytes)) {
      older_bytes -= kept.begin()->second->source.size();
      kept.erase(kept.begin());
    }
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
      const std::string withheld = std::move(pending_withheld);
      pending_withheld.clear();
      const uint64_t number = given;
      lock.unlock();
      // A line end closes the last line; no empty line follows it.
      const uint64_t lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) +
                             (text.empty() || text.back() != '\n' ? 1 : 0);
      LiveAssembly assembly = assemble_live(std::move(text));
      if (assembly.error && !withheld.empty()) assembly.error->message = withheld;
      publish(assembly);
      lock.lock();
      source_lines = lines;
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
  // On http's own port a browser leaves the port out of both.
  const std::string port_text = ":" + std::to_string(port);
  const auto ours = [&](const std::string& named, const char* prefix) {
    for (const char* name : {"127.0.0.1", "localhost"}) {
      const std::string bare = prefix + std::string(name);
      if (named == bare + port_text || (port == 80 && named == bare)) return true;
    }
    return false;
  };
  if (!ours(request.get_header_value("Host"), "")) return false;
  // Requests from another site's page are refused, whatever they carry.
  if (request.has_header("Origin") && !ours(request.get_header_value("Origin"), "http://"))
    return false;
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
    // The latest move is sent to a new stream: a page opened after the
    // editor's cursor moved starts where the cursor is.
    cursor->reveal = 0;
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
  if (request.body.size() > kMostBodyBytes) {
    answer(413, {{"error", "a gesture is never this long"}});
    return;
  }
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
    const std::string text = bytes_as_utf8(copy.text);
    copies.push_back({{"line", copy.first_line}, {"lines", copy.line_count}, {"text", text}});
  }
  const bool sent = static_cast<bool>(edit_handler) && !made.edits.empty();
  if (sent) edit_handler(current->source, made.edits);
  answer(200, {{"sent", sent}, {"copy", copies}, {"notes", made.notes}});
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
  s.server = std::make_unique<GuardedServer>(
      s.options.request_deadline, workers,
      [&s](const std::string& line) { return carries_token(line, s.token); });
  httplib::Server& http = *s.server;
  http.set_payload_max_length(kMostBodyBytes);
  // Nothing the server sends is asked for in parts: a Range is ignored
  // (see the pre-routing handler) and said to be.
  http.set_default_headers({{"Accept-Ranges", "none"},
                            {"X-Content-Type-Options", "nosniff"},
                            {"Referrer-Policy", "no-referrer"},
                            {"Cross-Origin-Resource-Policy", "same-origin"}});
  http.set_pre_routing_handler([&s](const httplib::Request& request, httplib::Response& response) {
    if (!well_framed(request)) {
      response.status = 400;
      response.set_header("Connection", "close");
      t_end_connection = true;
      return httplib::Server::HandlerResponse::Handled;
    }
    // A server may ignore a Range, and this one does: the whole answer,
    // 200, never a multipart one built from the ranges asked for (2,700
    // ranges of the page would make one of a hundred megabytes). A 416
    // would say that the ranges lie outside the page, which they need not.
    // The request is httplib's own, made for this request alone; the
    // handler is only given it to read.
    const_cast<httplib::Request&>(request).ranges.clear();
    if (s.allowed(request)) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    response.set_content("refused\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Get("/", [&s](const httplib::Request&, httplib::Response& response) {
    // The page may not be framed by another site's page.
    response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    response.set_header("Cache-Control", "no-store");
    s.serve_page(response);
  });
  http.Get("/events", [&s](const httplib::Request& request, httplib::Response& response) {
    s.serve_events(request, response);
  });
  http.Post("/show", [&s](const httplib::Request& request, httplib::Response& response) {
    const long asked = number_param(request, "line");
    if (asked < 1) {
      response.status = 400;
      return;
    }
    // A line past the end is the source's last line.
    uint64_t line = static_cast<uint64_t>(asked);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.source_lines == 0) {
        response.status = 409;
        return;
      }
      line = std::min(line, s.source_lines);
    }
    if (s.show_line) s.show_line(line);
    response.status = 204;
  });
  http.Post("/edit", [&s](const httplib::Request& request, httplib::Response& response) {
    s.serve_edit(request, response);
  });
  http.Post("/reveal", [this, &s](const httplib::Request& request, httplib::Response& response) {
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
  const int port = s.options.port == 0 ? http.bind_to_any_port("127.0.0.1")
                   : http.bind_to_port("127.0.0.1", s.options.port) ? s.options.port
                                                                    : -1;
  if (port <= 0) {
    s.server.reset();
    error = s.options.port == 0
                ? "cannot listen on 127.0.0.1"
                : "cannot listen on 127.0.0.1 port " + std::to_string(s.options.port);
    return false;
  }
  s.port = port;
  s.started = true;
  s.assembler = std::thread([&s] { s.assemble_loop(); });
  s.listener = std::thread([&s] {
    s.server->listen_after_bind();
    s.listener_done = true;
  });
  return true;
}

std::string PreviewServer::url() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + state_->token;
}

int PreviewServer::port() const { return state_->port; }

void PreviewServer::update(std::string source, std::string withheld) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->pending_text = std::move(source);
  state_->pending_withheld = std::move(withheld);
  ++state_->given;
  state_->work.notify_one();
}

void PreviewServer::show_error(std::string message) {
  std::string status = "{\"error\":";
  JsonWriter json(status);
  json.begin_object();
  json.key("message");
  json.string(message);
  json.end_object();
  status.push_back('}');
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->status_json = std::move(status);
  ++state_->status_version;
  state_->changed.notify_all();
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
  s.server->end_connections();
  // A stop that comes before the listener has begun to listen is not seen
  // by it (it would then listen for ever, and the join below never end), so
  // the stop is given again until the listener has ended.
  s.server->stop();
  while (!s.listener_done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.server->stop();
  }
  if (s.listener.joinable()) s.listener.join();
  s.server->finish();
  if (s.assembler.joinable()) s.assembler.join();
}

}  // namespace tarnvel
