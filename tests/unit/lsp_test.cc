// The language server in-process: its framing, its lifecycle and answers to
// malformed messages, debounced diagnostics, and diagnostics equal to
// tarnvel-check's over every golden and example source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <thread>

#include "assembler/assemble.h"
#include "check/fix.h"
#include "check/position.h"
#include "platform/memory_reserve.h"
#include "tools/tarnvel-check/check_tool.h"
#include "tools/tarnvel-lsp/lsp_tool.h"
#include "tools/tarnvel-lsp/preview_command.h"
#include "tools/tarnvel-lsp/server.h"
#include "tools/tarnvel-lsp/transport.h"

#ifdef TARNVEL_HAVE_PREVIEW_SERVER
#include <httplib.h>

#include "language/live_document.h"
#include "support/file_bytes.h"
#endif

namespace tarnvel::lsp {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A server whose messages are kept, with a clock of its own.
struct Session {
  // Replies, notifications and the server's own requests, oldest first. It is declared before the
  // server so that it exists for as long as the server can call back into it.
  std::vector<Json> sent;
  // The callback holds the address of this Session, so a Session must not be copied or moved. With
  // a debounce of 0ms a check is due at the very time of the change, and run_due(now) is enough to
  // run it.
  Server server{[this](const Json& message) { sent.push_back(message); }, ServerOptions{0ms}};
  // Starts at the clock's epoch and stands still. A test that needs a later time passes one to
  // run_due itself.
  Clock::time_point now{};

  // The message is turned into text first, so it goes through the server's parser as a client's
  // would.
  void send(const Json& message) { server.receive(message.dump(), now); }
  // Gives the reply to `id`, or null when there is none. The search starts at the oldest message,
  // so an id used twice in one Session would return the first answer again. Messages with a method
  // are passed over because a request from the server has an id too, which may be the same number.
  Json request(int id, const std::string& method, const Json& params) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    for (const Json& message : sent) {
      if (message.value("id", Json()) == id && !message.contains("method")) return message;
    }
    return nullptr;
  }
  // Without an id the message is a notification, to which JSON-RPC allows no reply.
  void notify(const std::string& method, const Json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // Sends both halves of the handshake; the second one matters to the test that waits for the
  // server to ask for its configuration. It uses up id 0, so tests number their own requests from
  // 1.
  void initialize(const Json& capabilities = Json::object(), const Json& options = nullptr) {
    request(0, "initialize", {{"capabilities", capabilities}, {"initializationOptions", options}});
    notify("initialized", Json::object());
  }
  void open(const std::string& uri, const std::string& text) {
    notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri}, {"languageId", "tarnvel"}, {"version", 1}, {"text", text}}}});
  }
  // The diagnostics published last for `uri`.
  std::vector<Json> published(const std::string& uri) const {
    // Searching from the back finds the newest list, which replaces the earlier ones as it does in
    // an editor. The result is empty both when the last list was empty and when nothing was
    // published for `uri`.
    for (auto message = sent.rbegin(); message != sent.rend(); ++message) {
      if (message->value("method", "") == "textDocument/publishDiagnostics" &&
          (*message)["params"]["uri"] == uri) {
        return (*message)["params"]["diagnostics"].get<std::vector<Json>>();
      }
    }
    return {};
  }
  int publications() const {
    int count = 0;
    for (const Json& message : sent) {
      count += message.value("method", "") == "textDocument/publishDiagnostics";
    }
    return count;
  }
};

TEST(LspTransportTest, ReadsFramesAndSkipsDamagedOnes) {
  std::istringstream in(frame("{\"a\":1}") + "\r\n" +  // a stray blank line
                        "Content-Type: x\r\ncontent-length: 2\r\n\r\n[]" +
                        "Content-Length: nine\r\n\r\n" +            // no usable length
                        "garbage\r\nContent-Length: 2\r\n\r\n{}" +  // damaged, body skipped
                        "Content-Length: 12x\r\n\r\n" +             // not a number: no body read
                        // A header line past the bound damages its block;
                        // only its first bytes are kept.
                        "X-Long: " + std::string(kMostHeaderLineBytes * 4, 'a') +
                        "\r\nContent-Length: 2\r\n\r\n[]" + frame("{}") +
                        "Content-Length: 10\r\n\r\n{}");
  std::string body;
  std::vector<std::pair<FrameStatus, std::string>> got;
  for (FrameStatus status; (status = read_frame(in, body)) != FrameStatus::kEnd;) {
    got.emplace_back(status, status == FrameStatus::kMessage ? body : "");
  }
  EXPECT_EQ(got,
            (std::vector<std::pair<FrameStatus, std::string>>{{FrameStatus::kMessage, "{\"a\":1}"},
                                                              {FrameStatus::kMessage, "[]"},
                                                              {FrameStatus::kBadFrame, ""},
                                                              {FrameStatus::kBadFrame, ""},
                                                              {FrameStatus::kBadFrame, ""},
                                                              {FrameStatus::kBadFrame, ""},
                                                              {FrameStatus::kMessage, "{}"}}));
}

TEST(LspServerTest, AnswersMalformedAndEarlyMessagesAsTheProtocolSays) {
  Session session;
  struct Case {
    std::string body;
    int code;
  };
  // Before initialize, a request is refused; after it, the others.
  session.server.receive(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}})");
  EXPECT_EQ(session.sent.back()["error"]["code"], kServerNotInitialized);
  // The handshake may add messages of its own, which is why the counts below are taken afresh
  // after it.
  session.initialize();
  // The hover request has a textDocument without a uri, and executeCommand names an unknown
  // command: the method exists in both, so the parameters are at fault. A second initialize is
  // refused as an invalid request, as is an id that is an object.
  const Case cases[] = {
      {"{not json", kParseError},
      {"[1,2]", kInvalidRequest},
      {R"({"jsonrpc":"2.0","id":2,"method":"no/such"})", kMethodNotFound},
      {R"({"jsonrpc":"2.0","id":3,"method":7})", kInvalidRequest},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", kInvalidRequest},
      {R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{}})", kInvalidRequest},
      {R"({"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{}}})",
       kInvalidParams},
      {R"({"jsonrpc":"2.0","id":6,"method":"workspace/executeCommand","params":{"command":"x"}})",
       kInvalidParams},
  };
  for (const Case& c : cases) {
    // Counting first makes sure that the code checked below belongs to this message: exactly one
    // reply must have been added, where back() alone could show an older one.
    const std::size_t before = session.sent.size();
    session.server.receive(c.body);
    ASSERT_EQ(session.sent.size(), before + 1) << c.body;
    EXPECT_EQ(session.sent.back()["error"]["code"], c.code) << c.body;
  }
  // A notification of an unknown method, or a malformed one, gets nothing.
  const std::size_t before = session.sent.size();
  // Neither message has an id, so there is nothing an error reply could refer to.
  session.server.receive(R"({"jsonrpc":"2.0","method":"no/such"})");
  session.server.receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":1})");
  EXPECT_EQ(session.sent.size(), before);
}

TEST(LspServerTest, ShutdownAndExitGiveTheExitStatus) {
  {
    Session session;
    session.initialize();
    EXPECT_TRUE(session.request(1, "shutdown", nullptr)["result"].is_null());
    // After shutdown the server still answers requests, but with an error. The exit that follows
    // is then an orderly one, with status 0.
    EXPECT_EQ(session.request(2, "textDocument/hover", Json::object())["error"]["code"],
              kInvalidRequest);
    session.notify("exit", nullptr);
    EXPECT_TRUE(session.server.exited());
    EXPECT_EQ(session.server.exit_status(), 0);
  }
  {
    Session session;
    session.initialize();
    // The same exit without a shutdown before it gives status 1.
    session.notify("exit", nullptr);
    EXPECT_TRUE(session.server.exited());
    EXPECT_EQ(session.server.exit_status(), 1);
  }
  // The whole loop: frames in, the status out; the input ending without
  // exit gives 1.
  const std::string init = frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  const std::string shutdown = frame(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  const std::string exit = frame(R"({"jsonrpc":"2.0","method":"exit"})");
  struct Case {
    std::string input;
    int status;
  };
  // The last case promises 5 bytes and delivers 1, so the input ends inside a message. That has to
  // end the loop with status 1 as well, without waiting for the rest.
  for (const Case& c : {Case{init + shutdown + exit, 0}, Case{init + exit, 1}, Case{init, 1},
                        Case{"Content-Length: 5\r\n\r\n{", 1}}) {
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(serve(in, out, ServerOptions{}), c.status) << c.input;
  }
}

// A request that runs out of memory is answered "out of memory", and the
// memory kept for such a failure is set aside again, so that the next
// request to run out also finds it (it is what lets the answer be made).
// In a child process, as the new handler is the process's own.
TEST(LspServerTest, EveryRequestThatRunsOutOfMemoryIsAnswered) {
  EXPECT_EXIT(
      {
        if (!reserve_memory_for_failure()) std::_Exit(2);
        Session session;
        session.initialize();
        // What operator new does when the system has no memory for it.
        session.server.register_command("tarnvel.exhaust", [](const Json&) -> Json {
          for (;;) {
            const std::new_handler handler = std::get_new_handler();
            if (handler == nullptr) throw std::bad_alloc();
            handler();
          }
        });
        for (int id = 1; id <= 3; ++id) {
          const Json answer =
              session.request(id, "workspace/executeCommand", {{"command", "tarnvel.exhaust"}});
          if (answer["error"]["message"] != "out of memory") std::_Exit(10 + id);
          if (std::get_new_handler() == nullptr) std::_Exit(20 + id);
        }
        if (!session.request(4, "shutdown", nullptr)["result"].is_null()) std::_Exit(3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LspServerTest, CancelledRequestsAreAnsweredAsCancelled) {
  Session session;
  session.initialize();
  session.open("file:///a.B", ":efile\n");
  // The three messages have to arrive in one call. The cancellation comes last, yet it must reach
  // request 7 before that is answered; handed over one at a time, the request would have had its
  // answer already.
  session.server.receive_all(
      {R"({"jsonrpc":"2.0","id":7,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///a.B"}}})",
       R"({"jsonrpc":"2.0","id":8,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///a.B"}}})",
       R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}})"});
  ASSERT_GE(session.sent.size(), 2u);
  // The last two messages are the two replies, in the order of the requests. The cancelled one
  // keeps its place and gets an error, since a request must not be left without an answer.
  const Json& first = session.sent[session.sent.size() - 2];
  const Json& second = session.sent.back();
  EXPECT_EQ(first["id"], 7);
  // The defaults turn a reply without an error into code 0, so it fails the comparison instead of
  // throwing.
  EXPECT_EQ(first.value("error", Json::object()).value("code", 0), kRequestCancelled);
  EXPECT_EQ(second["id"], 8);
  EXPECT_TRUE(second.contains("result"));
}

TEST(LspServerTest, ChangesAreDebouncedAndIncremental) {
  // A Session has a debounce of 0ms, so this test builds its own server with 100ms and passes the
  // time of each step by hand. No real waiting is involved.
  std::vector<Json> sent;
  Server server([&](const Json& message) { sent.push_back(message); }, ServerOptions{100ms});
  const Clock::time_point start{};
  server.receive(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-16","utf-8"]}}}})",
      start);
  // The client lists utf-16 first, and the server still chooses utf-8: the order of the offer does
  // not decide.
  EXPECT_EQ(sent.back()["result"]["capabilities"]["positionEncoding"], "utf-8");
  const std::string source = ":setup\nminutes=1\n:esetup\n:efile\n";
  server.receive(
      Json{{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params", {{"textDocument", {{"uri", "u"}, {"version", 1}, {"text", source}}}}}}
          .dump(),
      start);
  // An opened document is checked at once. The 100ms apply to changes, or nothing would be due at
  // the moment of opening.
  server.run_due(start);
  ASSERT_EQ(sent.back()["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(sent.back()["params"]["version"], 1);
  // Two changes within the debounce: one check, of the later version.
  auto change = [&](int version, int line, int from, int to, const std::string& text,
                    Clock::time_point at) {
    // The range lies on one line and its end is exclusive: characters 1 to 6 of ":setup" are
    // "setup", without the colon. The positions refer to the text as the change before it left it.
    Json range;
    range["start"] = {{"line", line}, {"character", from}};
    range["end"] = {{"line", line}, {"character", to}};
    Json message;
    message["jsonrpc"] = "2.0";
    message["method"] = "textDocument/didChange";
    message["params"]["textDocument"] = {{"uri", "u"}, {"version", version}};
    message["params"]["contentChanges"] = Json::array({{{"range", range}, {"text", text}}});
    server.receive(message.dump(), at);
  };
  // Nothing may be sent until the debounce has passed, so the number of messages is held against
  // this one.
  const std::size_t before = sent.size();
  change(2, 0, 1, 6, "stup", start + 10ms);  // :stup, an unknown keyword
  server.run_due(start + 50ms);
  EXPECT_EQ(sent.size(), before);
  change(3, 1, 0, 7, "mnutes", start + 60ms);
  // The first change, at 10ms, would have been due at 110ms. The second, at 60ms, moves that to
  // 160ms, so at 159ms the server must still be silent.
  server.run_due(start + 159ms);
  EXPECT_EQ(sent.size(), before);
  ASSERT_TRUE(server.next_due().has_value());
  // Running at the time the server itself names checks that next_due and run_due agree; a main
  // loop can sleep until then.
  server.run_due(*server.next_due());
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back()["params"]["version"], 3);
  EXPECT_EQ(server.document("u")->text(), ":stup\nmnutes=1\n:esetup\n:efile\n");
  const Json diagnostics = sent.back()["params"]["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0]["code"], "unknown-keyword");
  EXPECT_EQ(diagnostics[0]["range"]["start"], (Json{{"line", 0}, {"character", 0}}));
  // With the check done nothing is left to wait for, so a loop that sleeps until next_due would
  // not wake for it again.
  EXPECT_FALSE(server.next_due().has_value());
}

// A client that gives two changes one version still gets the findings of
// the text as it now stands, never those of the text before.
TEST(LspServerTest, AChangeThatKeepsItsVersionIsCheckedAgain) {
  Session session;
  session.initialize();
  session.open("u", ":setup\n:esetup\n:efile\n");
  const auto has_unknown_keyword = [](const std::vector<Json>& diagnostics) {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const Json& d) { return d["code"] == "unknown-keyword"; });
  };
  session.server.run_due(session.now);
  EXPECT_FALSE(has_unknown_keyword(session.published("u")));
  Json change;
  // The same version that open() gave. A server that compared versions to decide whether to check
  // again would miss this change.
  change["textDocument"] = {{"uri", "u"}, {"version", 1}};
  // A change without a range replaces the whole text.
  change["contentChanges"] = Json::array({{{"text", ":stup\n:esetup\n:efile\n"}}});
  session.notify("textDocument/didChange", change);
  // An hour is beyond any delay the change could have been given, so a finding that is still
  // missing was not scheduled at all.
  session.server.run_due(session.now + 1h);
  EXPECT_TRUE(has_unknown_keyword(session.published("u")));
}

// A change whose entries are not all well formed is refused whole: the
// text, its version and its findings stay those of the last good change.
TEST(LspServerTest, AMalformedChangeEntryRefusesTheWholeChange) {
  const std::string source = ":setup\n:esetup\n:efile\n";
  const Json good = {
      {"range",
       {{"start", {{"line", 0}, {"character", 1}}}, {"end", {{"line", 0}, {"character", 6}}}}},
      {"text", "stup"}};
  const Json bad_entries[] = {
      {{"range", {{"start", {{"line", "one"}, {"character", 0}}}, {"end", good["range"]["end"]}}},
       {"text", "x"}},
      {{"range", {{"start", good["range"]["start"]}}}, {"text", "x"}},
      {{"range", 5}, {"text", "x"}},
      {{"range", good["range"]}, {"text", 7}},
      Json::array(),
  };
  for (const Json& bad : bad_entries) {
    Session session;
    session.initialize();
    session.open("u", source);
    session.server.run_due(session.now);
    const int before = session.publications();
    session.notify("textDocument/didChange", {{"textDocument", {{"uri", "u"}, {"version", 2}}},
                                              {"contentChanges", Json::array({good, bad})}});
    EXPECT_EQ(session.server.document("u")->text(), source) << bad;
    EXPECT_EQ(session.server.document_version("u"), 1) << bad;
    session.server.run_due(session.now + 1h);
    // The findings of the old text are taken back, nothing else published.
    EXPECT_EQ(session.publications(), before + 1) << bad;
    EXPECT_TRUE(session.published("u").empty()) << bad;
  }
  // Both well formed: both made, in order.
  Session session;
  session.initialize();
  session.open("u", source);
  Json second = good;
  second["range"]["start"]["line"] = 1;
  second["range"]["end"]["line"] = 1;
  second["text"] = "Esetup";
  second["range"]["start"]["character"] = 0;
  second["range"]["end"]["character"] = 7;
  session.notify("textDocument/didChange", {{"textDocument", {{"uri", "u"}, {"version", 2}}},
                                            {"contentChanges", Json::array({good, second})}});
  EXPECT_EQ(session.server.document("u")->text(), ":stup\nEsetup\n:efile\n");
  EXPECT_EQ(session.server.document_version("u"), 2);
}

// A change the server cannot make leaves its text behind the client's: the
// designer is told, once, and no edit worked out on the old text (a quick
// fix, fix all, a completion) is offered, nor findings published, until the
// document is sent whole or opened again.
TEST(LspServerTest, AChangeThatCannotBeMadeHoldsBackEveryEdit) {
  const std::string source = ":SETUP\nminutes=1\n:esetup\n:efile\n";
  const Json here = {{"start", {{"line", 0}, {"character", 2}}},
                     {"end", {{"line", 0}, {"character", 2}}}};
  const Json bad_changes[] = {
      {{"textDocument", {{"uri", "u"}, {"version", 2}}},
       {"contentChanges", {{{"range", 5}, {"text", "x"}}}}},
      {{"textDocument", {{"uri", "u"}, {"version", 2}}}},
  };
  for (const Json& bad : bad_changes) {
    SCOPED_TRACE(bad.dump());
    Session session;
    session.initialize();
    session.open("u", source);
    session.server.run_due(session.now);
    int id = 1;
    const auto edits_offered = [&] {
      const Json actions = session.request(id++, "textDocument/codeAction",
                                           {{"textDocument", {{"uri", "u"}}},
                                            {"range", here},
                                            {"context", Json::object()}})["result"];
      const Json completions =
          session.request(id++, "textDocument/completion",
                          {{"textDocument", {{"uri", "u"}}},
                           {"position", {{"line", 1}, {"character", 1}}}})["result"]["items"];
      return actions.size() + completions.size();
    };
    const auto errors_shown = [&] {
      return std::count_if(session.sent.begin(), session.sent.end(), [](const Json& message) {
        return message.value("method", "") == "window/showMessage" &&
               message["params"]["type"] == 1;
      });
    };
    ASSERT_GT(edits_offered(), 0u);
    session.notify("textDocument/didChange", bad);
    EXPECT_EQ(errors_shown(), 1);
    EXPECT_TRUE(session.published("u").empty());
    EXPECT_EQ(edits_offered(), 0u);
    // A change of a range, a save and new settings bring nothing back.
    const Json keyword = {{"start", {{"line", 0}, {"character", 1}}},
                          {"end", {{"line", 0}, {"character", 6}}}};
    session.notify("textDocument/didChange",
                   {{"textDocument", {{"uri", "u"}, {"version", 3}}},
                    {"contentChanges", {{{"range", keyword}, {"text", "setup"}}}}});
    session.notify("textDocument/didSave", {{"textDocument", {{"uri", "u"}}}});
    session.notify("workspace/didChangeConfiguration", {{"settings", Json::object()}});
    session.server.run_due(session.now + 1h);
    EXPECT_TRUE(session.published("u").empty());
    EXPECT_EQ(edits_offered(), 0u);
    session.notify("textDocument/didChange", bad);
    EXPECT_EQ(errors_shown(), 1);
    // The whole text, and the range changes after it, are made.
    const std::string whole = ":setup\nmnutes=1\n:esetup\n:efile\n";
    session.notify("textDocument/didChange", {{"textDocument", {{"uri", "u"}, {"version", 4}}},
                                              {"contentChanges",
                                               {{{"range", keyword}, {"text", "nothing"}},
                                                {{"text", whole}},
                                                {{"range", keyword}, {"text", "SETUP"}}}}});
    EXPECT_EQ(session.server.document("u")->text(), ":SETUP\nmnutes=1\n:esetup\n:efile\n");
    EXPECT_GT(edits_offered(), 0u);
    session.server.run_due(session.now + 2h);
    EXPECT_FALSE(session.published("u").empty());
    // Opened again, the document is in step whatever came before.
    session.notify("textDocument/didChange", bad);
    EXPECT_EQ(edits_offered(), 0u);
    session.open("u", source);
    EXPECT_GT(edits_offered(), 0u);
  }
}

// Without --debounce, a document that checks in a blink is checked at once
// after a change; --debounce still fixes the wait.
TEST(LspServerTest, TheWaitBeforeACheckFollowsWhatChecksTook) {
  for (const std::optional<std::chrono::milliseconds> debounce :
       {std::optional<std::chrono::milliseconds>(), std::optional(30ms)}) {
    std::vector<Json> sent;
    Server server([&](const Json& message) { sent.push_back(message); }, ServerOptions{debounce});
    const Clock::time_point start{};
    server.receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", start);
    server.receive(Json{{"jsonrpc", "2.0"},
                        {"method", "textDocument/didOpen"},
                        {"params",
                         {{"textDocument",
                           {{"uri", "u"}, {"version", 1}, {"text", ":setup\n:esetup\n:efile\n"}}}}}}
                       .dump(),
                   start);
    server.run_due(start);
    const Clock::time_point typed = start + 1s;
    server.receive(Json{{"jsonrpc", "2.0"},
                        {"method", "textDocument/didChange"},
                        {"params",
                         {{"textDocument", {{"uri", "u"}, {"version", 2}}},
                          {"contentChanges", {{{"text", ":stup\n:esetup\n:efile\n"}}}}}}}
                       .dump(),
                   typed);
    ASSERT_TRUE(server.next_due().has_value());
    EXPECT_EQ(*server.next_due(), typed + debounce.value_or(0ms));
  }
  // The wait is half a check's time, within its bounds.
  EXPECT_EQ(adaptive_debounce(1ms), 0ms);
  EXPECT_EQ(adaptive_debounce(120ms), 60ms);
  EXPECT_EQ(adaptive_debounce(10s), kLongestDebounce);
}

// Unknown rule names in the settings, however many, give one message that
// names them.
TEST(LspServerTest, UnknownRuleNamesGiveOneMessage) {
  Json warnings = Json::array({"-Wunused"});
  for (int i = 0; i < 2000; ++i) warnings.push_back("-Wno-such-rule-" + std::to_string(i));
  Session session;
  session.initialize(Json::object(), {{"warnings", warnings}});
  std::vector<std::string> messages;
  for (const Json& message : session.sent) {
    if (message.value("method", "") == "window/showMessage") {
      messages.push_back(message["params"]["message"]);
    }
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("-Wno-such-rule-0,"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("1990 more"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find("-Wunused"), std::string::npos) << messages[0];
}

TEST(LspServerTest, SettingsSwitchRulesAndUnusedItemsAreTagged) {
  // A text that no page shows, and a page showing a text that does not exist.
  const std::string source =
      ":page_data\n:page\n:commands\nmain=0, 3\nend_cmds=10\n:ecommands\n:epage\n:epage_data\n"
      ":text_data\ntext\nnever shown\n\n:etext_data\n:efile\n";
  Session plain;
  plain.initialize();
  plain.open("u", source);
  plain.server.run_due(plain.now);
  Session unused;
  unused.initialize(Json::object(), {{"warnings", {"-Wunused", "-Wno-text-index"}}});
  unused.open("u", source);
  unused.server.run_due(unused.now);
  auto codes = [](const std::vector<Json>& diagnostics) {
    std::vector<std::string> out;
    for (const Json& d : diagnostics) out.push_back(d.value("code", ""));
    return out;
  };
  const std::vector<std::string> before = codes(plain.published("u"));
  const std::vector<std::string> after = codes(unused.published("u"));
  EXPECT_NE(std::find(before.begin(), before.end(), "text-index"), before.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "text-index"), after.end());
  bool tagged = false;
  for (const Json& d : unused.published("u")) {
    if (d.value("code", "").rfind("unused-", 0) == 0) {
      EXPECT_EQ(d["tags"], Json::array({1}));
      tagged = true;
    }
  }
  EXPECT_TRUE(tagged);

  // Settings pushed later switch the rules of an open document that was
  // already checked: its diagnostics are published again under them.
  plain.notify("workspace/didChangeConfiguration",
               {{"settings", {{"warnings", {"-Wunused", "-Wno-text-index"}}}}});
  const int republished = plain.publications();
  plain.server.run_due(plain.now);
  EXPECT_EQ(plain.publications(), republished + 1);
  EXPECT_EQ(codes(plain.published("u")), after);

  // A client that answers workspace/configuration is asked for the tarnvel
  // section once initialized, and its answer switches the rules.
  Session pulled;
  pulled.initialize({{"workspace", {{"configuration", true}}}});
  pulled.open("u", source);
  pulled.server.run_due(pulled.now);
  const std::vector<std::string> first = codes(pulled.published("u"));
  EXPECT_NE(std::find(first.begin(), first.end(), "text-index"), first.end());
  const auto asked = std::find_if(pulled.sent.begin(), pulled.sent.end(), [](const Json& m) {
    return m.value("method", "") == "workspace/configuration";
  });
  ASSERT_NE(asked, pulled.sent.end());
  EXPECT_EQ((*asked)["params"]["items"][0]["section"], "tarnvel");
  pulled.send({{"jsonrpc", "2.0"},
               {"id", (*asked)["id"]},
               {"result", {{{"warnings", {"-Wno-text-index"}}}}}});
  pulled.server.run_due(Clock::now());
  const std::vector<std::string> second = codes(pulled.published("u"));
  EXPECT_EQ(std::find(second.begin(), second.end(), "text-index"), second.end());
}

// Applies the edits of a workspace edit for `uri` to `text`, last first.
std::string apply_edit(const TextDocument& document, const Json& edit, const std::string& uri) {
  // Works on a copy, so the caller's document stays as it is and several edits can be tried on the
  // same text.
  TextDocument text = document;
  std::vector<Json> edits = edit["changes"][uri].get<std::vector<Json>>();
  // The ranges of an edit all refer to the text before any of it is applied, so every offset is
  // worked out first. UTF-16 is what the protocol assumes when client and server agree on nothing
  // else, as in the Session that uses this.
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (const Json& e : edits) {
    spans.emplace_back(
        text.offset_of({e["range"]["start"]["line"], e["range"]["start"]["character"]},
                       PositionEncoding::kUtf16),
        text.offset_of({e["range"]["end"]["line"], e["range"]["end"]["character"]},
                       PositionEncoding::kUtf16));
  }
  // Replacing from the back leaves the offsets of the earlier spans valid, even when a new text
  // differs in length. This relies on the edits being listed in the order of the text and not
  // overlapping.
  for (std::size_t i = edits.size(); i-- > 0;) {
    text.replace(spans[i].first, spans[i].second, edits[i]["newText"].get<std::string>());
  }
  return text.text();
}

// Hover is written in the format the client puts first of markdown and
// plain text: plain text without markdown's backquotes and stars, the same
// words otherwise.
TEST(LspServerTest, HoverFollowsTheClientsContentFormat) {
  const std::string source = file_bytes(fs::path(TARNVEL_SOURCE_DIR) / "examples" / "DEMO.B");
  const std::size_t header = source.find("\nheader=0, 1\n");
  ASSERT_NE(header, std::string::npos);
  uint64_t header_line = 0;
  for (std::size_t i = 0; i <= header; ++i) header_line += source[i] == '\n';
  struct Case {
    Json formats;
    const char* kind;
  };
  const Case cases[] = {
      {nullptr, "markdown"},
      {Json::array(), "markdown"},
      {{"markdown", "plaintext"}, "markdown"},
      {{"plaintext", "markdown"}, "plaintext"},
      {{"plaintext"}, "plaintext"},
      {{"html", "plaintext"}, "plaintext"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.formats.dump());
    Session session;
    Json capabilities = Json::object();
    if (!test.formats.is_null()) {
      capabilities = {{"textDocument", {{"hover", {{"contentFormat", test.formats}}}}}};
    }
    session.initialize(capabilities);
    session.open("u", source);
    // The keyword `header` (its summary names *text*) and `:object_data`.
    const Json positions[] = {{{"line", header_line}, {"character", 2}},
                              {{"line", 6}, {"character", 3}}};
    int id = 1;
    for (const Json& position : positions) {
      const Json contents = session.request(
          id++, "textDocument/hover",
          {{"textDocument", {{"uri", "u"}}}, {"position", position}})["result"]["contents"];
      ASSERT_EQ(contents["kind"], test.kind);
      const std::string value = contents["value"].get<std::string>();
      const bool marked = value.find('`') != std::string::npos;
      EXPECT_EQ(marked, std::string(test.kind) == "markdown") << value;
      if (std::string(test.kind) == "plaintext") {
        EXPECT_EQ(value.find('*'), std::string::npos) << value;
      }
    }
  }
}

TEST(LspServerTest, QuickFixesMendTheirDiagnosticAndFixAllMendsTheFile) {
  // A misspelt keyword (one quick fix), and a misspelt key further down.
  const std::string source = ":SETUP\nminutes=1\n:esetup\n:efile\n";
  Session session;
  session.initialize();
  session.open("u", source);
  session.server.run_due(session.now);
  ASSERT_FALSE(session.published("u").empty());
  const Json here = {{"start", {{"line", 0}, {"character", 2}}},
                     {"end", {{"line", 0}, {"character", 2}}}};
  const Json actions = session.request(1, "textDocument/codeAction",
                                       {{"textDocument", {{"uri", "u"}}},
                                        {"range", here},
                                        {"context", {{"diagnostics", Json::array()}}}})["result"];
  ASSERT_GE(actions.size(), 2u);
  EXPECT_EQ(actions[0]["kind"], "quickfix");
  EXPECT_EQ(actions[0]["title"], "replace with ':setup'");
  EXPECT_EQ(actions[0]["diagnostics"][0]["code"], "unknown-keyword");
  const TextDocument& text = *session.server.document("u");
  EXPECT_EQ(apply_edit(text, actions[0]["edit"], "u"), ":setup\nminutes=1\n:esetup\n:efile\n");
  const Json& all = actions.back();
  EXPECT_EQ(all["title"], "Fix all in file");
  EXPECT_EQ(apply_edit(text, all["edit"], "u"), fix_source(source, {}).fixed);
  // A cursor (an empty range) at either end of the diagnostic's range is on
  // it, as is the diagnostic's whole range.
  const Json diagnosed = session.published("u")[0]["range"];
  ASSERT_NE(diagnosed["start"], diagnosed["end"]);
  const Json touching[] = {{{"start", diagnosed["start"]}, {"end", diagnosed["start"]}},
                           {{"start", diagnosed["end"]}, {"end", diagnosed["end"]}},
                           diagnosed};
  int touch_id = 10;
  for (const Json& range : touching) {
    const Json got = session.request(touch_id++, "textDocument/codeAction",
                                     {{"textDocument", {{"uri", "u"}}},
                                      {"range", range},
                                      {"context", {{"only", {"quickfix"}}}}})["result"];
    ASSERT_FALSE(got.empty()) << range;
    EXPECT_EQ(got[0]["title"], actions[0]["title"]) << range;
  }
  // Only the kind asked for; nothing away from any diagnostic.
  const Json fix_all_only = session.request(
      2, "textDocument/codeAction",
      {{"textDocument", {{"uri", "u"}}},
       {"range", here},
       {"context", {{"diagnostics", Json::array()}, {"only", {"source.fixAll"}}}}})["result"];
  ASSERT_EQ(fix_all_only.size(), 1u);
  EXPECT_EQ(fix_all_only[0]["title"], "Fix all in file");
  Session clean;
  clean.initialize();
  clean.open("u", ":setup\nminutes=1\n:esetup\n:efile\n");
  EXPECT_EQ(clean.request(1, "textDocument/codeAction",
                          {{"textDocument", {{"uri", "u"}}},
                           {"range", here},
                           {"context", Json::object()}})["result"],
            Json::array());
}

// The highlighted runs as semantic tokens: each token's line relative to
// the one before, its start relative to the one before on the same line
// and absolute on a new line (here at a smaller column than the last), one
// token per line of a run that crosses a line end; lengths in UTF-16 units.
TEST(LspServerTest, SemanticTokensEncodeTheHighlightedRuns) {
  const std::string source =
      ":text_data\ntext\nab ^cd^ \xC3\xA9^f^ x\n^g^h ^carried\non^ off\n\n:etext_data\n:efile\n";
  Session session;
  session.initialize();
  session.open("u", source);
  const Json tokens =
      session.request(1, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", "u"}}}});
  // cd at line 2 column 4; f at column 10 (the é one unit); g at line 3
  // column 1; "carried" at column 6; "on" at line 4 column 0.
  EXPECT_EQ(tokens["result"]["data"],
            Json({2, 4, 2, 0, 0, 0, 6, 1, 0, 0, 1, 1, 1, 0, 0, 0, 5, 7, 0, 0, 1, 0, 2, 0, 0}));
}

// Every golden and example source, with LF and with CR-LF line ends: the
// server publishes what `tarnvel-check --format=json` reports, each
// diagnostic at its line and column, the notes as related information.
TEST(LspServerTest, DiagnosticsEqualTheCheckersOverEverySource) {
  std::vector<fs::path> sources;
  for (const auto& entry :
       fs::recursive_directory_iterator(fs::path(TARNVEL_SOURCE_DIR) / "tests" / "golden")) {
    if (entry.path().extension() == ".B") sources.push_back(entry.path());
  }
  for (const auto& entry : fs::directory_iterator(fs::path(TARNVEL_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() == ".B") sources.push_back(entry.path());
  }
  ASSERT_GT(sources.size(), 20u);
  const fs::path scratch =
      fs::temp_directory_path() / ("tarnvel-lsp-test-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  int compared = 0;
  for (const fs::path& path : sources) {
    std::string lf = file_bytes(path);
    std::string crlf;
    for (const char c : lf) {
      if (c == '\n') crlf.push_back('\r');
      crlf.push_back(c);
    }
    std::vector<std::string> texts{lf};
    // A source that has CR-LF line ends already is taken as it is.
    if (lf.find('\r') == std::string::npos) texts.push_back(crlf);
    for (const std::string& text : texts) {
      // Sources whose bytes are not UTF-8 cannot be an editor's text.
      if (Json(text).dump(-1, ' ', false, Json::error_handler_t::replace) !=
          Json(text).dump(-1, ' ', false, Json::error_handler_t::ignore)) {
        continue;
      }
      const fs::path copy = scratch / "SOURCE.B";
      std::ofstream(copy, std::ios::binary) << text;
      const std::string name = copy.string();
      const char* argv[] = {"tarnvel-check", "--format=json", "-Wunused", name.c_str()};
      std::ostringstream out, err;
      run_check(4, argv, out, err, false);
      const Json report = Json::parse(out.str());

      // A client that shows related information gets the notes there; one
      // that does not reads them in the message, one a line after it.
      for (const bool related_shown : {true, false}) {
        Session session;
        session.initialize(
            {{"general", {{"positionEncodings", {"utf-8"}}}},
             {"textDocument", {{"publishDiagnostics", {{"relatedInformation", related_shown}}}}}},
            {{"warnings", {"-Wunused"}}});
        session.open("file:///SOURCE.B", text);
        session.server.run_due(session.now);
        const std::vector<Json> published = session.published("file:///SOURCE.B");
        // The checker's list, heads with their notes, as the server groups it:
        // the report nests each head's notes and lists them after it too.
        std::vector<Json> expected;
        for (const Json& entry : report["diagnostics"]) {
          bool note_of_previous = false;
          if (!expected.empty()) {
            for (const Json& note : expected.back().value("notes", Json::array())) {
              note_of_previous |= note["offset"] == entry["offset"] &&
                                  note["message"] == entry["message"] &&
                                  entry["severity"] == "note";
            }
          }
          if (!note_of_previous) expected.push_back(entry);
        }
        ASSERT_EQ(published.size(), expected.size()) << path;
        const std::map<std::string, int> severities{{"error", 1}, {"warning", 2}, {"note", 3}};
        for (std::size_t i = 0; i < expected.size(); ++i) {
          const Json& want = expected[i];
          const Json& got = published[i];
          const std::string where = path.string() + " #" + std::to_string(i) +
                                    (related_shown ? "" : " (notes in message)");
          EXPECT_EQ(got["range"]["start"]["line"], want["line"].get<int>() - 1) << where;
          EXPECT_EQ(got["range"]["start"]["character"], want["column"].get<int>() - 1) << where;
          const Json notes = want.value("notes", Json::array());
          std::string message = want["message"];
          if (!related_shown) {
            for (const Json& note : notes) message += "\n" + note["message"].get<std::string>();
          }
          EXPECT_EQ(got["message"], message) << where;
          EXPECT_EQ(got.value("code", ""), want["rule"]) << where;
          EXPECT_EQ(got["severity"], severities.at(want["severity"])) << where;
          // Found after the first error: the checker's after_recovery, the
          // diagnostic's data for the editor.
          EXPECT_EQ(got.value("data", Json::object()).value("afterRecovery", false),
                    want.value("after_recovery", false))
              << where;
          const Json related = got.value("relatedInformation", Json::array());
          ASSERT_EQ(related.size(), related_shown ? notes.size() : 0u) << where;
          for (std::size_t n = 0; n < related.size(); ++n) {
            EXPECT_EQ(related[n]["message"], notes[n]["message"]) << where;
            EXPECT_EQ(related[n]["location"]["range"]["start"]["line"],
                      notes[n]["line"].get<int>() - 1)
                << where;
            EXPECT_EQ(related[n]["location"]["range"]["start"]["character"],
                      notes[n]["column"].get<int>() - 1)
                << where;
          }
          ++compared;
        }
      }
    }
  }
  fs::remove_all(scratch);
  EXPECT_GT(compared, 100);
}

// Past a hundred errors the editor still gets every one, each at its line.
TEST(LspServerTest, EveryErrorPastTheHundredthIsPublished) {
  std::string text = ":setup\n:esetup\n:object_data\n";
  std::vector<int> planted;
  for (int i = 0; i < 150; ++i) {
    text += ":object\nnmae=A\n:eobject\n";
    planted.push_back(4 + 3 * i);  // from 0: the line after ':object'
  }
  text += ":eobject_data\n";
  Session session;
  session.initialize();
  session.open("file:///MISSION.B", text);
  session.server.run_due(session.now);
  std::vector<int> published;
  for (const Json& diagnostic : session.published("file:///MISSION.B")) {
    if (diagnostic["severity"] == 1) published.push_back(diagnostic["range"]["start"]["line"]);
  }
  EXPECT_EQ(published, planted);
}

// A source with six independent mistakes: the server publishes each at its
// own line in one check. The first is the assembler's error, message and
// place; those after it say they were found by reading on past it.
TEST(LspServerTest, SixMistakesArePublishedInOneCheckEachAtItsLine) {
  const std::string text = file_bytes(fs::path(TARNVEL_SOURCE_DIR) / "tests" / "golden" / "check" /
                                      "recovery_six_mistakes" / "MISSION.B");
  ASSERT_FALSE(text.empty());
  // The line (from 0) of the `nth` line (from 1) that is exactly `line`.
  auto line_of = [&text](const std::string& line, int nth = 1) {
    int row = 0;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      if (text.compare(at, end - at, line) == 0 && --nth == 0) return row;
      at = end + 1;
      ++row;
    }
    return -1;
  };
  // The mistakes, each at the line it is on: the misspelt key and type; the
  // missing ':eobject' where it belongs, before the next ':object' (the
  // second of the source); the number out of range; the missing
  // ':ecommands' before the first page's ':epage'; the caption too long for
  // the second page's box, at its 'main'.
  const std::vector<std::pair<int, std::string>> mistakes = {
      {line_of("nmae=Red 1"), "unknown-keyword"},   {line_of("type=corvete"), "object-type"},
      {line_of(":object", 3), "missing-block-end"}, {line_of("coords0=-40000 0 0"), "number-range"},
      {line_of(":epage"), "missing-block-end"},     {line_of("main=0 2", 2), "text-too-long"},
  };

  Session session;
  session.initialize();
  session.open("file:///MISSION.B", text);
  session.server.run_due(session.now);
  std::vector<std::pair<int, std::string>> published;
  const std::vector<Json> diagnostics = session.published("file:///MISSION.B");
  for (const Json& diagnostic : diagnostics) {
    published.emplace_back(diagnostic["range"]["start"]["line"].get<int>(),
                           diagnostic.value("code", ""));
  }
  EXPECT_EQ(published, mistakes);
  ASSERT_EQ(diagnostics.size(), mistakes.size());

  std::ostringstream printed;
  const Assembly assembly = assemble(text, printed);
  ASSERT_TRUE(assembly.failure.has_value());
  ASSERT_FALSE(diagnostics.empty());
  const Json& first = diagnostics.front();
  std::string message = assembly.failure->message;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // Its first line is tarnvel's message; the notes follow it for a client
  // that shows no related information, as this one.
  const std::string shown = first["message"];
  EXPECT_EQ(shown.substr(0, shown.find('\n')), message);
  EXPECT_EQ(first["severity"], 1);
  // A missing block end is named in the editor: which block, what is
  // missing, before what.
  EXPECT_NE(diagnostics[2]["message"].get<std::string>().find(
                "':object' at line 11 is not closed: ':eobject' is missing before the ':object' of "
                "line 15"),
            std::string::npos)
      << diagnostics[2];
  EXPECT_NE(diagnostics[4]["message"].get<std::string>().find(
                "':ecommands' is missing before the ':epage' of line 35"),
            std::string::npos)
      << diagnostics[4];
  const LineIndex lines(text);
  const uint64_t stop = token_start(text, assembly.failure->offset);
  EXPECT_EQ(first["range"]["start"]["line"].get<uint64_t>(), lines.line_of(stop) - 1);
  EXPECT_FALSE(first.contains("data"));
  for (std::size_t i = 1; i < diagnostics.size(); ++i) {
    EXPECT_EQ(diagnostics[i].value("data", Json::object()).value("afterRecovery", false), true)
        << i;
  }
}

#ifdef TARNVEL_HAVE_PREVIEW_SERVER

// The language server with its preview, and a client of the preview's
// page as the browser is one.
struct PreviewSession {
  std::vector<Json> sent;
  std::mutex sent_mutex;
  std::unique_ptr<Server> server;
  std::string uri = "file:///work/DEMO.B";
  std::string text = file_bytes(fs::path(TARNVEL_SOURCE_DIR) / "examples" / "DEMO.B");
  int port = 0;
  std::string token;

  PreviewSession() {
    server = std::make_unique<Server>(
        [this](const Json& message) {
          std::lock_guard<std::mutex> lock(sent_mutex);
          sent.push_back(message);
        },
        ServerOptions{0ms});
    install_preview(*server);
    receive({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", Json::object()}});
    receive({{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
  }
  void receive(const Json& message) { server->receive(message.dump()); }
  // Opens the preview; false when it did not start.
  bool open_preview() {
    receive({{"jsonrpc", "2.0"},
             {"id", 1},
             {"method", "workspace/executeCommand"},
             {"params", {{"command", "tarnvel.preview"}, {"arguments", {uri}}}}});
    std::lock_guard<std::mutex> lock(sent_mutex);
    for (const Json& message : sent) {
      if (message.value("id", Json()) == 1 && message.contains("result")) {
        const std::string url = message["result"]["url"];
        port = std::stoi(url.substr(url.rfind(':') + 1));
        token = url.substr(url.find("token=") + 6);
        return true;
      }
    }
    return false;
  }
  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    client.set_default_headers({{"Host", "127.0.0.1:" + std::to_string(port)}});
    return client;
  }
  std::vector<Json> sent_with(const std::string& method) {
    std::lock_guard<std::mutex> lock(sent_mutex);
    std::vector<Json> found;
    for (const Json& message : sent) {
      if (message.value("method", "") == method) found.push_back(message);
    }
    return found;
  }
  // A drag of the example's first object, as the page posts it.
  static Json a_drag() {
    return {{"version", 1}, {"kind", "move_object"}, {"page", 0}, {"object", 0}, {"x", 123},
            {"y", 456}};
  }
  httplib::Result drag(const Json& gesture = a_drag()) {
    return client().Post("/edit?token=" + token, gesture.dump(), "application/json");
  }
  // The gesture, once the preview has assembled the text (it answers 409
  // until then), within 10 s.
  httplib::Result drag_when_shown(const Json& gesture = a_drag()) {
    const Clock::time_point deadline = Clock::now() + 10s;
    for (;;) {
      httplib::Result result = drag(gesture);
      if (!result || result->status != 409 || Clock::now() > deadline) return result;
      std::this_thread::sleep_for(5ms);
    }
  }
};

// The language server ends while the page clicks and drags as fast as it
// can: the previews' threads, which post to the server, end first.
TEST(LspPreviewTest, EndingDuringThePagesTrafficIsSafe) {
  PreviewSession session;
  ASSERT_TRUE(session.open_preview());
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> pages;
  for (int i = 0; i < 4; ++i) {
    pages.emplace_back([&, i] {
      httplib::Client client = session.client();
      while (!done) {
        const httplib::Result result =
            i % 2 == 0 ? client.Post("/show?line=3&token=" + session.token, "", "text/plain")
                       : session.drag();
        if (result) ++answered;
      }
    });
  }
  const Clock::time_point deadline = Clock::now() + 10s;
  while (answered < 40 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  session.receive({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  session.receive({{"jsonrpc", "2.0"}, {"method", "exit"}});
  session.server.reset();
  done = true;
  for (std::thread& page : pages) page.join();
  EXPECT_FALSE(session.client().Get("/?token=" + session.token));
}

// However many documents are previewed, at most eight previews (and their
// threads and sockets) are open at once: a ninth ends the one asked for
// longest ago, and the designer is told; asking again for an open preview
// makes it the newest.
TEST(LspPreviewTest, PreviewsOpenAtOnceAreBounded) {
  PreviewSession session;
  const auto preview = [&session](const std::string& uri, int id) -> std::string {
    session.receive({{"jsonrpc", "2.0"},
                     {"id", id},
                     {"method", "workspace/executeCommand"},
                     {"params", {{"command", "tarnvel.preview"}, {"arguments", {uri}}}}});
    std::lock_guard<std::mutex> lock(session.sent_mutex);
    for (const Json& message : session.sent) {
      if (message.value("id", Json()) == id && message.contains("result"))
        return message["result"]["url"];
    }
    return "";
  };
  const auto served = [](const std::string& url) {
    const std::size_t port_at = url.rfind(':') + 1;
    httplib::Client client("127.0.0.1", std::stoi(url.substr(port_at)));
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    const httplib::Result result = client.Get(url.substr(url.find('/', port_at)));
    return result && result->status == 200;
  };
  std::vector<std::string> urls;
  for (int i = 0; i < 10; ++i) {
    const std::string uri = "file:///work/M" + std::to_string(i) + ".B";
    session.receive(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", session.text}}}}}});
    urls.push_back(preview(uri, 10 + i));
    ASSERT_FALSE(urls.back().empty()) << i;
    // The first is asked for again before the ninth: the second goes first.
    if (i == 7) {
      EXPECT_EQ(preview("file:///work/M0.B", 100), urls[0]);
    }
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(served(urls[i]), i != 1 && i != 2) << i;
  }
  const std::vector<Json> told = session.sent_with("window/showMessage");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0]["params"]["message"].get<std::string>().find("M1.B"), std::string::npos);
  EXPECT_NE(told[1]["params"]["message"].get<std::string>().find("M2.B"), std::string::npos);
}

// A closed document's preview ends: its page is no longer served.
TEST(LspPreviewTest, ClosingTheDocumentEndsItsPreview) {
  PreviewSession session;
  ASSERT_TRUE(session.open_preview());
  const httplib::Result served = session.client().Get("/?token=" + session.token);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  session.receive({{"jsonrpc", "2.0"},
                   {"method", "textDocument/didClose"},
                   {"params", {{"textDocument", {{"uri", session.uri}}}}}});
  EXPECT_FALSE(session.client().Get("/?token=" + session.token));
}

// A gesture's edit goes to the client only for the text it was worked out
// on, with that text's version; a change that arrives between the gesture
// and its sending stops it.
TEST(LspPreviewTest, APreviewEditIsSentOnlyForTheTextItWasMadeOn) {
  enum class Between { kNothing, kAChange, kAChangeThatCannotBeMade };
  for (const Between between :
       {Between::kNothing, Between::kAChange, Between::kAChangeThatCannotBeMade}) {
    SCOPED_TRACE(static_cast<int>(between));
    const bool changed_between = between != Between::kNothing;
    PreviewSession session;
    ASSERT_TRUE(session.open_preview());
    const httplib::Result result = session.drag_when_shown();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    ASSERT_EQ(Json::parse(result->body)["sent"], true);
    if (between == Between::kAChange) {
      session.receive({{"jsonrpc", "2.0"},
                       {"method", "textDocument/didChange"},
                       {"params",
                        {{"textDocument", {{"uri", session.uri}, {"version", 2}}},
                         {"contentChanges", {{{"text", session.text + "\n"}}}}}}});
    } else if (between == Between::kAChangeThatCannotBeMade) {
      // The server's text stays the one the gesture was made on, but the
      // client's is another.
      session.receive({{"jsonrpc", "2.0"},
                       {"method", "textDocument/didChange"},
                       {"params",
                        {{"textDocument", {{"uri", session.uri}, {"version", 2}}},
                         {"contentChanges", {{{"range", 5}, {"text", "x"}}}}}}});
    }
    session.server->run_posted();
    const std::vector<Json> edits = session.sent_with("workspace/applyEdit");
    std::vector<Json> messages = session.sent_with("window/showMessage");
    // The error that the change could not be made is not the preview's.
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [](const Json& m) { return m["params"]["type"] == 1; }),
                   messages.end());
    if (changed_between) {
      EXPECT_TRUE(edits.empty());
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0]["params"]["message"].get<std::string>().find(
                    between == Between::kAChange ? "changed" : "not known"),
                std::string::npos);
    } else {
      ASSERT_EQ(edits.size(), 1u);
      EXPECT_TRUE(messages.empty());
      const Json& change = edits[0]["params"]["edit"]["documentChanges"][0];
      EXPECT_EQ(change["textDocument"]["version"], 1);
      EXPECT_EQ(change["textDocument"]["uri"], session.uri);
    }
  }
}

// An event list's retime with the later events reaches the editor as one
// workspace edit: applied to the example, the event and every later one of
// its first page move by the same ticks, clock_period with them, and
// nothing else changes.
TEST(LspPreviewTest, AnEventListEditArrivesAsOneWorkspaceEdit) {
  PreviewSession session;
  ASSERT_TRUE(session.open_preview());
  const Json gesture = {{"version", 1}, {"kind", "set_event_time"},
                        {"page", 0},    {"event", 13},
                        {"tick", 130},  {"shift", true}};
  const httplib::Result result = session.drag_when_shown(gesture);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  session.server->run_posted();
  const std::vector<Json> sent = session.sent_with("workspace/applyEdit");
  ASSERT_EQ(sent.size(), 1u);
  const Json& edits = sent[0]["params"]["edit"]["documentChanges"][0]["edits"];
  // The example is ASCII: a position's character is its byte in the line.
  std::vector<std::size_t> line_starts{0};
  for (std::size_t i = 0; i < session.text.size(); ++i) {
    if (session.text[i] == '\n') line_starts.push_back(i + 1);
  }
  const auto offset = [&](const Json& position) {
    return line_starts[position["line"].get<std::size_t>()] +
           position["character"].get<std::size_t>();
  };
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> changes;
  for (const Json& edit : edits) {
    changes.emplace_back(offset(edit["range"]["start"]), offset(edit["range"]["end"]),
                         edit["newText"].get<std::string>());
  }
  std::sort(changes.begin(), changes.end());
  std::string edited = session.text;
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    edited.replace(std::get<0>(*it), std::get<1>(*it) - std::get<0>(*it), std::get<2>(*it));
  }
  const LiveAssembly before = assemble_live(session.text);
  const LiveAssembly after = assemble_live(edited);
  ASSERT_TRUE(before.document && after.document) << edited;
  std::vector<PageEvent> expected;
  for (const PageEvent event : events_of(before.document->briefing.pages[0])) {
    expected.push_back(event);
  }
  const int delta = 130 - expected[13].time;
  for (std::size_t i = 13; i < expected.size(); ++i) {
    expected[i].time = static_cast<int16_t>(expected[i].time + delta);
  }
  std::size_t i = 0;
  for (const PageEvent event : events_of(after.document->briefing.pages[0])) {
    ASSERT_LT(i, expected.size());
    EXPECT_EQ(event.time, expected[i].time) << i;
    EXPECT_EQ(event.opcode, expected[i].opcode) << i;
    ++i;
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(after.document->briefing.clock_period, before.document->briefing.clock_period + delta);
  EXPECT_EQ(after.document->briefing.pages[1].event_words,
            before.document->briefing.pages[1].event_words);
}

// The page of a preview opened after the cursor moved starts where the
// cursor is, as the preview itself places that line.
// The page's first move, once it connects: where the cursor was last, before
// the preview opened or while it started and no page had connected yet.
TEST(LspPreviewTest, ANewPreviewStartsWhereTheCursorIs) {
  for (const bool moved_while_starting : {false, true}) {
    SCOPED_TRACE(moved_while_starting ? "moved while the preview started" : "before it opened");
    PreviewSession session;
    auto line_of = [&session](const char* text) {
      return static_cast<uint64_t>(
          std::count(session.text.begin(), session.text.begin() + session.text.find(text), '\n'));
    };
    auto cursor_at = [&session](uint64_t line) {
      session.receive({{"jsonrpc", "2.0"},
                       {"method", "tarnvel/cursor"},
                       {"params",
                        {{"textDocument", {{"uri", session.uri}}},
                         {"position", {{"line", line}, {"character", 2}}}}}});
    };
    // The second page's header; while starting, the cursor came there from
    // the first page's.
    const uint64_t line = line_of("header=0, 3");
    cursor_at(moved_while_starting ? line_of("header=0, 1") : line);
    ASSERT_TRUE(session.open_preview());
    if (moved_while_starting) cursor_at(line);
    const LiveAssembly assembly = assemble_live(session.text);
    ASSERT_TRUE(assembly.document);
    const std::optional<RevealTarget> target =
        reveal_target(*assembly.document, offset_of_line(session.text, line + 1, 3));
    ASSERT_TRUE(target);
    ASSERT_GT(target->page, 0);
    const std::string expected = "event: reveal\ndata: {\"page\":" + std::to_string(target->page) +
                                 ",\"tick\":" + std::to_string(target->tick) + "}";
    // The page's event stream, read until a move comes (or 5 s pass): the
    // first is the cursor's last place.
    std::string stream;
    httplib::Client client = session.client();
    client.Get("/events?token=" + session.token, [&](const char* data, std::size_t length) {
      stream.append(data, length);
      return stream.find("event: reveal\ndata: {") == std::string::npos ||
             stream.find("}", stream.find("event: reveal")) == std::string::npos;
    });
    const std::size_t first = stream.find("event: reveal");
    ASSERT_NE(first, std::string::npos) << stream;
    EXPECT_EQ(stream.compare(first, expected.size(), expected), 0) << stream;
  }
}

#endif

}  // namespace
}  // namespace tarnvel::lsp
