// The live preview: the screen layout shared with the page, the source
// lines and moves of a live document, and the server's refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "language/live_document.h"
#include "model/screen_layout.h"

#ifdef TARNVEL_HAVE_PREVIEW_SERVER
#include <httplib.h>

#include "preview_server/preview_server.h"
#endif

namespace tarnvel {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page's tests read the same table (tests/web), so the checker and the
// page wrap a title the same way.
TEST(ScreenLayoutTest, WrapsTextsAsThePageDoes) {
  const auto table =
      nlohmann::json::parse(read_file(TARNVEL_SOURCE_DIR "/tests/web/text_wrap_cases.json"));
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& c : table.at("cases")) {
    const std::string chars = c.at(0).get<std::string>();
    std::vector<std::vector<std::size_t>> rows;
    for (const TextRow& row : wrap_text(chars, c.at(1).get<int>()))
      rows.push_back({row.begin, row.end});
    EXPECT_EQ(nlohmann::json(rows), c.at(2)) << c.dump();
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
  ASSERT_TRUE(assembly.document);
  std::string json;
  append_live_json(json, *assembly.document);
  const auto sources = nlohmann::json::parse(json).at("sources");
  EXPECT_EQ(sources.at("objects"), nlohmann::json({5, 9}));
  EXPECT_EQ(sources.at("pages").at(0).at("line"), 14);
  EXPECT_EQ(sources.at("pages").at(0).at("events"), nlohmann::json({16, 17, 18, 19}));
  EXPECT_EQ(sources.at("pages").at(1).at("events"), nlohmann::json({24, 25, 26}));
  EXPECT_EQ(sources.at("tags"), nlohmann::json({31, 32}));
  EXPECT_EQ(sources.at("texts"), nlohmann::json({35, 38}));
}

TEST(LiveDocumentTest, AnErrorHasItsLineAndColumn) {
  std::string broken(kSource);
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
    const auto target = reveal_target(*assembly.document, line_offset(kSource, c.line) + 1);
    if (c.page < 0) {
      EXPECT_FALSE(target) << "line " << c.line;
      continue;
    }
    ASSERT_TRUE(target) << "line " << c.line;
    EXPECT_EQ(target->page, c.page) << "line " << c.line;
    EXPECT_EQ(target->tick, c.tick) << "line " << c.line;
  }
}

#ifdef TARNVEL_HAVE_PREVIEW_SERVER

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

#endif

}  // namespace
}  // namespace tarnvel
