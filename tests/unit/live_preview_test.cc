// The live preview: the screen layout shared with the page, the source
// lines and moves of a live document, and the server's refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "language/live_document.h"
#include "model/screen_layout.h"
#include "support/file_bytes.h"

#ifdef TARNVEL_HAVE_PREVIEW_SERVER
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "preview_server/preview_server.h"
#endif

namespace tarnvel {
namespace {

using test_support::file_bytes;

// The page's tests read the same table (tests/web), so the checker and the
// page wrap a title the same way.
TEST(ScreenLayoutTest, WrapsTextsAsThePageDoes) {
  const auto table =
      nlohmann::json::parse(file_bytes(TARNVEL_SOURCE_DIR "/tests/web/text_wrap_cases.json"));
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    const std::string chars = c.at(0).get<std::string>();
    nlohmann::json rows = nlohmann::json::array();
    for (const TextRow& row : wrap_text(chars, c.at(1).get<int>())) {
      nlohmann::json shown = {row.begin, row.end};
      if (row.centred) shown.push_back(true);
      rows.push_back(shown);
    }
    EXPECT_EQ(rows, c.at(2)) << c.dump();
  }
}

// Random texts of words, spaces and the line codes, wrapped: the rows keep
// to the columns, hold no line break, lose nothing but the space a row
// breaks at, and are centred exactly on the lines that begin with '>'.
TEST(ScreenLayoutTest, WrappedRowsKeepEveryDrawnCharacter) {
  std::mt19937 random(35);
  const std::string_view alphabet("ab  $$>>\n\x01\x02\0", 13);
  for (int round = 0; round < 2000; ++round) {
    std::string chars(random() % 24, ' ');
    for (char& c : chars) c = alphabet[random() % alphabet.size()];
    const int columns = static_cast<int>(random() % 8);
    const std::vector<TextRow> rows = wrap_text(chars, columns);
    const std::string what = nlohmann::json(chars).dump() + " in " + std::to_string(columns);
    ASSERT_FALSE(rows.empty()) << what;
    const std::size_t text_end = std::min(chars.find(std::string_view("\0\0", 2)), chars.size());
    std::string covered(text_end, '-');  // what became of each character
    for (const TextRow& row : rows) {
      ASSERT_LE(row.begin, row.end) << what;
      ASSERT_LE(row.end, text_end) << what;
      int drawn = 0;
      for (std::size_t i = row.begin; i < row.end; ++i) {
        EXPECT_FALSE(is_line_break(chars[i])) << what;
        if (is_drawn(chars[i])) ++drawn;
        covered[i] = 'r';
      }
      EXPECT_LE(drawn, std::max(columns, 1)) << what;
    }
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) EXPECT_LE(rows[r].end, rows[r + 1].begin);
    // Each line's first character decides whether its rows are centred.
    std::size_t line = 0;
    for (std::size_t i = 0; i <= text_end; ++i) {
      if (i < text_end && !is_line_break(chars[i])) continue;
      const bool centred = line < i && chars[line] == kCentredLine;
      if (centred) covered[line] = '>';
      // The line's rows begin within it, at its end at the latest.
      for (const TextRow& row : rows) {
        if (row.begin >= line && row.begin <= i) {
          EXPECT_EQ(row.centred, centred) << what;
        }
      }
      if (i < text_end) covered[i] = '$';
      line = i + 1;
    }
    // Left out of every row: only the line codes and the spaces rows break
    // at.
    for (std::size_t i = 0; i < text_end; ++i) {
      if (covered[i] == '-') {
        EXPECT_EQ(chars[i], ' ') << what << " at " << i;
      }
    }
  }
}

constexpr std::string_view kSource =
    ":setup\n"  // 1
    "number_of_coordinate_sets=1\n"
    ":esetup\n"
    ":object_data\n"
    ":object\n"  // 5
    "type=xwing\n"
    "name=Red 1\n"
    ":eobject\n"
    ":object\n"  // 9
    "type=corvette\n"
    ":eobject\n"
    ":eobject_data\n"
    ":page_data\n"
    ":page\n"  // 14
    ":commands\n"
    "header=0 1\n"  // 16
    "b_id=30 0\n"   // 17
    "a_id=12 0\n"   // 18
    "end_cmds=40\n"
    ":ecommands\n"
    ":epage\n"
    ":page\n"  // 22
    ":commands\n"
    "main=5 2\n"       // 24
    "a_tag=7 0 1 2\n"  // 25
    "end_cmds=9\n"
    ":ecommands\n"
    ":epage\n"
    ":epage_data\n"
    ":tag_data\n"
    "tag=Point\n"   // 31
    "tag=Unused\n"  // 32
    ":etag_data\n"
    ":text_data\n"
    "text\n"  // 35
    "Title\n"
    "\n"
    "text\n"  // 38
    "Caption line\n"
    "\n"
    ":etext_data\n"
    ":efile\n";

uint64_t line_offset(std::string_view source, uint64_t line) {
  return offset_of_line(source, line, 1);
}

TEST(LiveDocumentTest, GivesTheSourceLineOfEveryPart) {
  const LiveAssembly assembly = assemble_live(std::string(kSource));
  // A failed assembly leaves the document empty, and it is dereferenced just below, so the test
  // has to stop here.
  ASSERT_TRUE(assembly.document);
  std::string json;
  append_live_json(json, *assembly.document);
  const auto sources = nlohmann::json::parse(json).at("sources");
  // An object, page or text is placed at the line that opens it, such as 5 for ":object". Events
  // have one line per command, the closing end_cmds included: 19 on the first page and 26 on the
  // second.
  EXPECT_EQ(sources.at("objects"), nlohmann::json({5, 9}));
  EXPECT_EQ(sources.at("pages").at(0).at("line"), 14);
  EXPECT_EQ(sources.at("pages").at(0).at("events"), nlohmann::json({16, 17, 18, 19}));
  EXPECT_EQ(sources.at("pages").at(1).at("events"), nlohmann::json({24, 25, 26}));
  EXPECT_EQ(sources.at("tags"), nlohmann::json({31, 32}));
  EXPECT_EQ(sources.at("texts"), nlohmann::json({35, 38}));
}

TEST(LiveDocumentTest, AnErrorHasItsLineAndColumn) {
  std::string broken(kSource);
  // The line keeps its number, but two spaces now precede the unknown command. The error must
  // point at the command and not at the start of the line: two spaces, counted from 1, make column
  // 3.
  broken.replace(broken.find("a_id=12 0"), 9, "  q_id=12 0");
  const LiveAssembly assembly = assemble_live(broken);
  ASSERT_FALSE(assembly.document);
  ASSERT_TRUE(assembly.error);
  EXPECT_EQ(assembly.error->line, 18u);
  EXPECT_EQ(assembly.error->column, 3u);
  EXPECT_NE(assembly.error->message.find("q_id"), std::string::npos) << assembly.error->message;
  EXPECT_NE(assembly.error->message.back(), '\n');
}

TEST(LiveDocumentTest, TheCursorMovesThePageToWhatItIsOn) {
  const LiveAssembly assembly = assemble_live(std::string(kSource));
  ASSERT_TRUE(assembly.document);
  const struct {
    uint64_t line;
    int page;  // -1: nowhere
    int tick;
  } cases[] = {
      {14, 0, 0},               // a page: its start
      {17, 0, 30},              // a command: its time
      {24, 1, 5},  {6, 0, 12},  // an object: the first moment a label names it
      {8, 0, 12},               // its :eobject
      {10, -1, 0},              // an object no page marks
      {31, 1, 7},               // a tag: where it is first placed
      {32, -1, 0}, {36, 0, 0},  // a text: where it is first shown
      {39, 1, 5},  {2, -1, 0},  // the setup shows nothing of its own
  };
  for (const auto& c : cases) {
    // One byte past the line's offset puts the cursor within the line instead of on its edge.
    const auto target = reveal_target(*assembly.document, line_offset(kSource, c.line) + 1);
    if (c.page < 0) {
      EXPECT_FALSE(target) << "line " << c.line;
      // There is no target to read in this case, so the checks of page and tick must be skipped.
      continue;
    }
    ASSERT_TRUE(target) << "line " << c.line;
    EXPECT_EQ(target->page, c.page) << "line " << c.line;
    EXPECT_EQ(target->tick, c.tick) << "line " << c.line;
  }
}

#ifdef TARNVEL_HAVE_PREVIEW_SERVER

// A server stopped at once after it started ends: the stop may come before
// its listener has begun to listen, which must not leave it listening with
// the stop waiting on it for ever (the language server closes the oldest of
// its previews as soon as a ninth starts).
TEST(PreviewServerTest, AStopRightAfterTheStartEnds) {
  for (int round = 0; round < 200; ++round) {
    PreviewServer server(PreviewServerOptions{0, "MISSION.B", 4, 2});
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    server.stop();
  }
}

// Every request without the token, for a foreign host or from another site
// is refused; with them, the page and its stream are all there is.
TEST(PreviewServerTest, RefusesWhatIsNotItsOwnPage) {
  PreviewServer server(PreviewServerOptions{0, "MISSION.B", 4, 2});
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  const std::string url = server.url();
  const std::string token = url.substr(url.find("token=") + 6);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  httplib::Client client("127.0.0.1", server.port());
  const struct {
    std::string what;
    std::string method;
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"the page", "GET", "/?token=" + token, {}, 200},
      {"the page by name",
       "GET",
       "/?token=" + token,
       {{"Host", "localhost:" + std::to_string(server.port())}},
       200},
      {"its own page's request",
       "POST",
       "/show?line=3&token=" + token,
       {{"Origin", "http://" + host}, {"Sec-Fetch-Site", "same-origin"}},
       204},
      {"no token", "GET", "/", {}, 403},
      {"a wrong token", "GET", "/?token=" + std::string(token.size(), '0'), {}, 403},
      {"a token cut short", "GET", "/?token=" + token.substr(1), {}, 403},
      {"the stream without the token", "GET", "/events", {}, 403},
      {"a foreign host",
       "GET",
       "/?token=" + token,
       {{"Host", "attacker.example:" + std::to_string(server.port())}},
       403},
      {"the right name on another port", "GET", "/?token=" + token, {{"Host", "127.0.0.1:1"}}, 403},
      {"the name without its port", "GET", "/?token=" + token, {{"Host", "127.0.0.1"}}, 403},
      {"its own page without the port",
       "POST",
       "/show?line=3&token=" + token,
       {{"Origin", "http://127.0.0.1"}},
       403},
      {"another site's page",
       "POST",
       "/show?line=3&token=" + token,
       {{"Origin", "http://attacker.example"}},
       403},
      {"a cross-site fetch", "GET", "/?token=" + token, {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"a file of the disk", "GET", "/MISSION.B?token=" + token, {}, 404},
      {"a path up the tree", "GET", "/../../etc/passwd?token=" + token, {}, 404},
      {"another method", "PUT", "/?token=" + token, {}, 404},
  };
  for (const auto& c : cases) {
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.headers = c.headers;
    if (c.headers.count("Host") == 0) request.headers.emplace("Host", host);
    const httplib::Result result = client.send(request);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
    if (c.status == 200) {
      EXPECT_NE(result->body.find("connect-src 'self'"), std::string::npos);
      EXPECT_NE(result->body.find("default-src 'none'"), std::string::npos);
      EXPECT_NE(result->body.find("\"sources\""), std::string::npos);
    }
    if (c.status == 403) {
      EXPECT_EQ(result->body.find("Red 1"), std::string::npos) << c.what;
    }
  }
  server.stop();
}

// A gesture made on an older picture is checked against the briefing it was
// drawn from while that is kept; older briefings are kept only within the
// bytes allowed, so with none allowed the gesture is refused as too old.
// While the latest text fails to assemble, no gesture is answered with
// edits: they would be worked out on a text that is not the latest.
TEST(PreviewServerTest, OlderVersionsAreKeptWithinTheirBytes) {
  std::string broken(kSource);
  broken.replace(broken.find("a_id=12 0"), 9, "  q_id=12 0");
  const struct {
    std::size_t kept_bytes;
    std::string later;  // the text given after kSource
    int status;
    const char* says;
  } cases[] = {
      {std::size_t{1} << 20, "\n" + std::string(kSource), 200, "\"copy\""},
      {0, "\n" + std::string(kSource), 409, "too old"},
      {std::size_t{1} << 20, broken, 409, "once it assembles"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    PreviewServerOptions options;
    options.kept_bytes = c.kept_bytes;
    PreviewServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    server.update(std::string(kSource));
    server.wait_until_current();
    server.update(c.later);
    server.wait_until_current();
    const std::string url = server.url();
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    client.set_default_headers({{"Host", "127.0.0.1:" + std::to_string(server.port())}});
    const nlohmann::json gesture = {
        {"version", 1}, {"kind", "move_object"}, {"page", 0}, {"object", 0}, {"x", 10}, {"y", 20}};
    const httplib::Result result = client.Post("/edit?token=" + url.substr(url.find("token=") + 6),
                                               gesture.dump(), "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    EXPECT_NE(result->body.find(c.says), std::string::npos) << result->body;
    server.stop();
  }
}

// The event list's and the pages' gestures are posted as the picture's are:
// a hint page comes back as the lines to copy, its text among them, and a
// retime on a later page with the note that its duration is the writer's.
TEST(PreviewServerTest, EventListGesturesComeBackAsLinesToCopy) {
  PreviewServer server(PreviewServerOptions{});
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  const std::string url = server.url();
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(5, 0);
  client.set_default_headers({{"Host", "127.0.0.1:" + std::to_string(server.port())}});
  const struct {
    nlohmann::json gesture;
    const char* copied;  // in the lines to copy
    const char* noted;   // in the notes, or nothing
  } cases[] = {
      {{{"version", 1}, {"kind", "add_page"}, {"page", 1}, {"page_kind", "hint"}},
       ">STRATEGY AND TACTICS",
       nullptr},
      {{{"version", 1},
        {"kind", "set_event_time"},
        {"page", 1},
        {"event", 0},
        {"tick", 6},
        {"shift", true}},
       "main=6 2",
       "constant 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gesture.dump());
    const httplib::Result result = client.Post("/edit?token=" + url.substr(url.find("token=") + 6),
                                               c.gesture.dump(), "application/json");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const nlohmann::json answer = nlohmann::json::parse(result->body);
    std::string copied;
    for (const auto& copy : answer.at("copy")) copied += copy["text"].get<std::string>();
    EXPECT_NE(copied.find(c.copied), std::string::npos) << copied;
    const std::string notes = answer.at("notes").dump();
    if (c.noted != nullptr) {
      EXPECT_NE(notes.find(c.noted), std::string::npos) << notes;
    } else {
      EXPECT_EQ(answer.at("notes"), nlohmann::json::array());
    }
  }
  server.stop();
}

std::string token_of(const PreviewServer& server) {
  const std::string url = server.url();
  return url.substr(url.find("token=") + 6);
}

// A connection of its own to the server, for what no well-behaved client
// sends. Every wait on it ends within a generous deadline.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  bool send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Sends `head`, then `more()` over and over until the server answers,
  // stops reading, or `most` bytes were sent; gives the answer's status
  // line ("" when none came within 20 s).
  std::string send_until_answered(const std::string& head, const std::function<std::string()>& more,
                                  std::size_t most) {
    std::string pending = head;
    std::size_t sent_bytes = 0;
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (pending.empty() && sent_bytes < most) pending = more();
      pollfd ready{fd_, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
        if (answer.find("\r\n") != std::string::npos) break;
        continue;
      }
      const ssize_t sent = send(fd_, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        pending.clear();
        sent_bytes = most;  // the server stopped reading: wait for its answer
        continue;
      }
      pending.erase(0, static_cast<std::size_t>(sent));
      sent_bytes += static_cast<std::size_t>(sent);
    }
    return answer.substr(0, answer.find("\r\n"));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// However a request is framed, its head and body are bounded: the server
// answers once a bound is passed instead of reading (and keeping) it all.
TEST(PreviewServerTest, BoundsEveryRequest) {
  PreviewServer server(PreviewServerOptions{0, "MISSION.B", 4, 2});
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  const std::string token = token_of(server);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const std::string gesture = R"({"version":1,"kind":"move_object","object":0,"x":10,"y":10})";
  std::string chunked_gesture;
  for (std::size_t at = 0; at < gesture.size(); at += 8) {
    const std::string piece = gesture.substr(at, 8);
    chunked_gesture += std::to_string(piece.size()) + "\r\n" + piece + "\r\n";
  }
  chunked_gesture += "0\r\n\r\n";
  const std::string page_line = "GET /?token=" + token + " HTTP/1.1\r\n";
  const std::string chunk_of_spaces = "1000\r\n" + std::string(0x1000, ' ') + "\r\n";
  const struct {
    const char* what;
    std::string head;
    std::string repeated;  // sent after the head until the server answers
    std::string end;       // then, had it not answered, this
    const char* status;
  } cases[] = {
      {"many header lines", page_line + host, "X-Filler: 1\r\n", "\r\n", "431"},
      {"long header lines", page_line + host, "X-Filler: " + std::string(1000, 'a') + "\r\n",
       "\r\n", "431"},
      {"one endless header line", page_line + host + "X-Filler: ", std::string(4096, 'a'),
       "\r\n\r\n", "431"},
      {"an endless request line", "GET /?token=" + token, std::string(4096, 'a'), " HTTP/1.1\r\n",
       "414"},
      // Framing that two readers could read two ways, and a name that a
      // reader of C strings would cut short.
      {"two lengths",
       "POST /edit?token=" + token + " HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(gesture.size()) +
           "\r\nContent-Length: 0\r\n\r\n" + gesture,
       "", "", "400"},
      {"a space before a colon",
       "POST /edit?token=" + token + " HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nTransfer-Encoding : chunked\r\n\r\n" +
           chunked_gesture,
       "", "", "400"},
      {"a length beside a coding",
       "POST /edit?token=" + token + " HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nContent-Length: 5\r\n"
           "Transfer-Encoding: chunked\r\n\r\n" +
           chunked_gesture,
       "", "", "400"},
      {"a NUL after the Host's port",
       page_line + "Host: 127.0.0.1:" + std::to_string(server.port()) + std::string(1, '\0') +
           "x\r\n\r\n",
       "", "", "400"},
      {"a tab and a high byte in a value", page_line + host + "X-Name: a\tb\xE9\r\n\r\n", "", "",
       "200"},
      {"a chunked body past the cap",
       "POST /edit?token=" + token + " HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       chunk_of_spaces, chunked_gesture, "413"},
      // Never ended: only a bound on the bytes read answers it (a server
      // that reads on would wait for the rest until its deadline).
      {"an endless chunked body",
       "POST /edit?token=" + token + " HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       chunk_of_spaces, "", "413"},
      {"a body longer than its length allows",
       "POST /edit?token=" + token + " HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nContent-Length: 8388608\r\n\r\n",
       std::string(4096, ' '), "", "413"},
      {"a chunked gesture within the cap",
       "POST /edit?token=" + token + " HTTP/1.1\r\n" + host +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_gesture,
       "", "", "200"},
  };
  for (const auto& c : cases) {
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected()) << c.what;
    // 8 MiB at most, then the request's end: a server without the bounds
    // reads it all and answers what the request asks.
    bool ended = c.repeated.empty();
    std::size_t sent = 0;
    const std::string status = connection.send_until_answered(
        c.head,
        [&]() -> std::string {
          if (!ended && sent < (std::size_t{8} << 20)) {
            sent += c.repeated.size();
            return c.repeated;
          }
          if (ended) return "";
          ended = true;
          return c.end;
        },
        std::size_t{16} << 20);
    EXPECT_EQ(status.substr(0, std::min<std::size_t>(status.size(), 12)),
              std::string("HTTP/1.1 ") + c.status)
        << c.what << ": " << status;
  }
  // The server still serves.
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Result page = client.Get("/?token=" + token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// A client that sends a header line now and then holds no thread of the
// server for long: the page is served while such clients keep every
// thread busy, and stopping does not wait for one.
TEST(PreviewServerTest, SlowClientsHoldNothing) {
  PreviewServerOptions options{0, "MISSION.B", 4, 2};
  options.request_deadline = std::chrono::seconds(60);
  PreviewServer slow_server(options);
  PreviewServer server(PreviewServerOptions{0, "MISSION.B", 4, 2});
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  ASSERT_TRUE(slow_server.start(error)) << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  std::atomic<bool> done{false};
  const auto trickle = [&done](int port) {
    RawConnection connection(port);
    if (!connection.send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n"))
      return;
    // 30 s at most: the server ends the connection long before.
    for (int i = 0; i < 100 && !done; ++i) {
      if (!connection.send_all("X-Slow: 1\r\n")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < 6; ++i) clients.emplace_back(trickle, server.port());
  clients.emplace_back(trickle, slow_server.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // The request deadline is 5 s; a slow client would hold a thread for 30.
  httplib::Client client("127.0.0.1", server.port());
  client.set_connection_timeout(15);
  client.set_read_timeout(15);
  const httplib::Result page = client.Get("/?token=" + token_of(server));
  EXPECT_TRUE(page) << httplib::to_string(page.error());
  if (page) {
    EXPECT_EQ(page->status, 200);
  }

  // A slow client under a deadline of a minute does not hold up stopping.
  const auto before = std::chrono::steady_clock::now();
  slow_server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  done = true;
  for (std::thread& c : clients) c.join();
  server.stop();
}

// Connections that never send their request line, or send one without the
// token, hold no thread of the server: with 300 of them open (half cut off
// in the middle of the token, half with an empty one and their head left
// open), the designer's page is still served, and each line without the
// token is refused at once rather than when its deadline passes.
TEST(PreviewServerTest, TokenlessConnectionsHoldNothing) {
  PreviewServer server(PreviewServerOptions{});
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  std::vector<std::unique_ptr<RawConnection>> holding;
  for (int i = 0; i < 300; ++i) {
    holding.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(holding.back()->connected());
    ASSERT_TRUE(
        holding.back()->send_all(i % 2 == 0 ? "GET /?token=" : "GET /?token= HTTP/1.1\r\n" + host));
  }
  httplib::Client client("127.0.0.1", server.port());
  client.set_connection_timeout(20);
  client.set_read_timeout(20);
  const httplib::Result page = client.Get("/?token=" + token_of(server));
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  // The last of those with an empty token was answered already; the
  // request deadline (5 s) has not passed for it.
  const auto sent = std::chrono::steady_clock::now();
  const std::string refused = holding.back()->send_until_answered(
      "", [] { return std::string(); }, 0);
  EXPECT_EQ(refused, "HTTP/1.1 403 Forbidden");
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(4));
  holding.clear();
  server.stop();
}

// Nothing the server sends is given in parts: a Range, however many ranges
// it asks for, is ignored and the whole answer given, on the page and on
// its event stream alike.
TEST(PreviewServerTest, RangesAreIgnored) {
  PreviewServer server(PreviewServerOptions{});
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  const std::string token = token_of(server);
  // Each of the 2,700 asks for the whole answer again.
  std::string ranges = "bytes=0-";
  for (int i = 1; i < 2700; ++i) ranges += ",0-";
  ASSERT_LT(ranges.size(), std::size_t{16} << 10);
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(20);
  const httplib::Result whole = client.Get("/?token=" + token);
  ASSERT_TRUE(whole);
  for (const std::string& asked : {ranges, std::string("bytes=0-9"), std::string("bytes=-5")}) {
    const httplib::Result page = client.Get("/?token=" + token, {{"Range", asked}});
    ASSERT_TRUE(page) << asked.substr(0, 20);
    EXPECT_EQ(page->status, 200) << asked.substr(0, 20);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Accept-Ranges"), "none");
    EXPECT_EQ(page->body, whole->body) << asked.substr(0, 20);
  }
  RawConnection stream(server.port());
  ASSERT_TRUE(stream.connected());
  const std::string status = stream.send_until_answered(
      "GET /events?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:" +
          std::to_string(server.port()) + "\r\nRange: " + ranges + "\r\n\r\n",
      [] { return std::string(); }, 0);
  EXPECT_EQ(status, "HTTP/1.1 200 OK");
  server.stop();
}

// On http's own port a browser names the host without the port, in the
// Host and the Origin alike.
TEST(PreviewServerTest, OnPort80TheHostComesWithoutThePort) {
  PreviewServer server(PreviewServerOptions{80, "MISSION.B", 4, 2});
  std::string error;
  if (!server.start(error)) GTEST_SKIP() << "port 80 cannot be had here: " << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  const std::string token = token_of(server);
  httplib::Client client("127.0.0.1", 80);
  const struct {
    const char* what;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"the bare host", {{"Host", "127.0.0.1"}, {"Origin", "http://127.0.0.1"}}, 204},
      {"the bare name", {{"Host", "localhost"}, {"Origin", "http://localhost"}}, 204},
      {"the port named", {{"Host", "127.0.0.1:80"}, {"Origin", "http://127.0.0.1:80"}}, 204},
      {"another port", {{"Host", "127.0.0.1:8080"}}, 403},
      {"another site", {{"Host", "127.0.0.1"}, {"Origin", "http://attacker.example"}}, 403},
  };
  for (const auto& c : cases) {
    const httplib::Result result = client.Post("/show?line=3&token=" + token, c.headers, "", "");
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
  }
}

// The page asks for a line past the end of the source: the editor is sent
// to the source's last line.
TEST(PreviewServerTest, ShowsOnlyLinesOfTheSource) {
  PreviewServer server(PreviewServerOptions{0, "MISSION.B", 4, 2});
  std::vector<uint64_t> shown;
  std::mutex mutex;
  server.on_show_line([&](uint64_t line) {
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back(line);
  });
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  server.update(std::string(kSource));
  server.wait_until_current();
  const std::string token = token_of(server);
  // kSource ends its last line with a line end.
  const auto last_line = static_cast<uint64_t>(std::count(kSource.begin(), kSource.end(), '\n'));
  httplib::Client client("127.0.0.1", server.port());
  for (const uint64_t asked : {uint64_t{3}, last_line, last_line + 1, uint64_t{999999999999}}) {
    const httplib::Result result =
        client.Post("/show?line=" + std::to_string(asked) + "&token=" + token);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 204);
  }
  server.stop();
  EXPECT_EQ(shown, (std::vector<uint64_t>{3, last_line, last_line, last_line}));
}

#endif

}  // namespace
}  // namespace tarnvel
