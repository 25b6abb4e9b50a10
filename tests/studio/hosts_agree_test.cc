// The two hosts of the language features answer alike: the language
// server (in-process, as an editor drives it) and the studio's C interface
// are asked the same things of every golden source, and each field of one
// host's answer is held to the field of the other's that says the same.
// Fields that the hosts spell differently are paired in the tables below;
// any other field must stand in both answers with the same value, so a
// field added to a result for one host alone fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "language/document.h"
#include "studio/studio_api.h"
#include "support/file_bytes.h"
#include "tools/tarnvel-lsp/server.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// The studio's strings of source bytes hold a character a byte.
std::string latin1_bytes(const Json& text) {
  // Turns the UTF-8 string that the JSON library holds back into one byte per character. It serves
  // only characters up to U+00FF, which take one or two bytes in UTF-8; a longer sequence would be
  // decoded wrongly.
  std::string bytes;
  const std::string utf8 = text.get<std::string>();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // ASCII stands for itself in both encodings.
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else {
      // The lead byte gives the top two bits and the next byte the low six; `++i` consumes that
      // second byte, so the loop does not read it as a character. For example C3 A9 gives (3 << 6)
      // | 0x29 = 0xE9.
      bytes +=
          static_cast<char>(((c & 0x1f) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f));
    }
  }
  return bytes;
}

// A studio answer for `source`, from its result slot.
template <typename Call>
Json studio(const std::string& source, Call call) {
  // The source is handed over in a buffer taken from the studio's own allocator and given back to
  // it. The answer is then read from slot 0 and parsed at once into a Json that owns its data, so
  // a caller can keep it while later calls are made.
  uint8_t* bytes = tv_alloc(source.size());
  std::copy(source.begin(), source.end(), bytes);
  call(bytes, source.size());
  tv_free(bytes);
  return Json::parse(std::string(reinterpret_cast<const char*>(tv_result(0)), tv_result_size(0)));
}

// The one document name used to open the source, to ask about it and to build the locations
// expected in the answers, so all of them must use this constant.
constexpr const char* kUri = "file:///MISSION.B";

// A language server holding one source, as a client that takes snippets
// (or not), markdown and related information.
struct Client {
  // Declared before `server`, whose callback appends to it: members are built in this order and
  // destroyed in reverse, so the vector exists for as long as the server does. The callback
  // captures `this`, so a Client must stay where it was built and not be copied or moved.
  std::vector<Json> sent;
  lsp::Server server{[this](const Json& message) { sent.push_back(message); },
                     lsp::ServerOptions{0ms}};
  int next_id = 1;

  // Plays an editor's opening moves in the order the protocol demands: `initialize` and its
  // answer, `initialized`, then the document. The source is therefore open before the first
  // question is asked.
  Client(const std::string& text, bool snippets) {
    request("initialize", {{"capabilities",
                            {{"textDocument",
                              {{"completion", {{"completionItem", {{"snippetSupport", snippets}}}}},
                               {"hover", {{"contentFormat", {"markdown"}}}},
                               {"publishDiagnostics", {{"relatedInformation", true}}}}}}}});
    notify("initialized", Json::object());
    notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", kUri}, {"languageId", "tarnvel"}, {"version", 1}, {"text", text}}}});
  }
  void notify(const std::string& method, const Json& params) {
    server.receive(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
  }
  Json request(const std::string& method, Json params) {
    // Each request takes a fresh id and first empties `sent`, so only messages caused by this
    // request are searched. Anything the server had sent earlier is gone after this, published
    // diagnostics included.
    const int id = next_id++;
    sent.clear();
    server.receive(
        Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}
            .dump());
    for (const Json& message : sent) {
      // The server may send requests of its own whose ids coincide with ours; those carry a
      // `method`, an answer does not. A message without an id yields null here and never matches.
      if (message.value("id", Json()) == id && !message.contains("method")) {
        // An error answer has no `result`, so `at` throws and the test fails instead of comparing
        // nothing.
        return message.at("result");
      }
    }
    ADD_FAILURE() << method << " got no answer";
    return nullptr;
  }
  Json diagnostics() {
    // Moves the server's clock an hour ahead, so that work it has scheduled for within that hour
    // runs now, without the test waiting.
    server.run_due(lsp::Clock::now() + 1h);
    // Searched from the newest message back, so the latest publication counts when there are
    // several. With none at all the result is an empty list, which agrees only with a studio that
    // reports nothing.
    for (auto message = sent.rbegin(); message != sent.rend(); ++message) {
      if (message->value("method", "") == "textDocument/publishDiagnostics") {
        return message->at("params").at("diagnostics");
      }
    }
    return Json::array();
  }
};

// The protocol's coordinates of the studio's byte offsets, UTF-16 as a
// client counts that names no encoding.
struct Places {
  explicit Places(const std::string& text) : document(text) {}
  // Takes a Json so that offsets can be passed straight from a studio answer; a plain size
  // converts to one as well.
  Json at(const Json& offset) const {
    const TextPosition position =
        document.position_of(offset.get<uint64_t>(), PositionEncoding::kUtf16);
    return {{"line", position.line}, {"character", position.character}};
  }
  Json range(const Json& from, const Json& to) const {
    return {{"start", at(from)}, {"end", at(to)}};
  }
  TextDocument document;
};

// How the hosts spell the same field: its name in the server's answer and
// in the studio's (either may be empty: a field of one host alone), and
// the check that the two say the same.
struct Pairing {
  const char* server;
  const char* studio;
  // Receives null for a field that is absent or whose name is empty, so each check has to decide
  // for itself whether absence is allowed before it dereferences.
  std::function<void(const Json* server, const Json* studio)> same;
};

// Holds every pairing, and every field no pairing names to stand in both
// answers alike.
void expect_alike(const Json& server, const Json& studio, const std::vector<Pairing>& pairings) {
  // A failed ASSERT leaves only this function, not the test: the caller goes on to its next item,
  // and the failure is still recorded.
  ASSERT_TRUE(server.is_object()) << server;
  ASSERT_TRUE(studio.is_object()) << studio;
  std::set<std::string> paired_server;
  std::set<std::string> paired_studio;
  for (const Pairing& pairing : pairings) {
    const auto find = [](const Json& object, const char* name) -> const Json* {
      // An empty name means the other host has no such field, so nothing is looked up for it.
      if (*name == '\0' || !object.contains(name)) return nullptr;
      return &object.at(name);
    };
    // Names are recorded whether or not the field was found. A pairing thus takes its field out of
    // the general comparison below, and its own check is the only one that field gets.
    paired_server.insert(pairing.server);
    paired_studio.insert(pairing.studio);
    // Names the pair in the message of any failure inside the check, nested comparisons included.
    SCOPED_TRACE(std::string(pairing.server) + " / " + pairing.studio);
    pairing.same(find(server, pairing.server), find(studio, pairing.studio));
  }
  // What no pairing claimed is compared by name and value together. A symbol's `name`, for
  // instance, appears in no pairing of expect_symbols_alike, so it must be equal in both answers;
  // a field found on one side alone makes the two maps differ.
  std::map<std::string, Json> rest_server;
  std::map<std::string, Json> rest_studio;
  for (const auto& [name, value] : server.items()) {
    if (paired_server.count(name) == 0) rest_server[name] = value;
  }
  for (const auto& [name, value] : studio.items()) {
    if (paired_studio.count(name) == 0) rest_studio[name] = value;
  }
  EXPECT_EQ(Json(rest_server), Json(rest_studio)) << "server " << server << "\nstudio " << studio;
}

// A kind or severity: the protocol's number for the studio's name.
Pairing named(const char* server, const char* studio, std::map<int, std::string> names) {
  // The table is captured by value because the Pairing outlives this call's parameter. With
  // kSeverities, a server's 2 passes only against the studio's "warning", and a number missing
  // from the table fails.
  return {server, studio, [names](const Json* code, const Json* name) {
            ASSERT_TRUE(code != nullptr && name != nullptr);
            const auto found = names.find(code->get<int>());
            ASSERT_NE(found, names.end()) << *code;
            EXPECT_EQ(found->second, *name);
          }};
}

// A string the protocol leaves out when it is empty.
Pairing optional_text(const char* server, const char* studio) {
  // The studio must always give the string. The server must omit it exactly when it is empty, so
  // sending "" fails even though the text is the same.
  return {server, studio, [](const Json* text, const Json* always) {
            ASSERT_NE(always, nullptr);
            EXPECT_EQ(text == nullptr ? Json("") : *text, *always);
            if (text != nullptr) {
              EXPECT_NE(*text, "");
            }
          }};
}

// The protocol's range member for the studio's pair of offsets.
Pairing range(const Places& places, const Json& studio, const char* server, const char* from,
              const char* to) {
  // Holds `places` and `studio` by reference, so the Pairing must be used while both are alive. It
  // claims only the server's field: the two offsets need studio_only entries of their own, or they
  // would be left over in expect_alike and fail there.
  return {server, "", [&places, &studio, from, to](const Json* range, const Json*) {
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(*range, places.range(studio.at(from), studio.at(to)));
          }};
}

// Demands that the field is there but does not check its value. It suits offsets that a range
// pairing already checks, and fields the server has no counterpart for.
Pairing studio_only(const char* studio) {
  return {"", studio, [](const Json*, const Json* value) { EXPECT_NE(value, nullptr); }};
}

// The field must be present with exactly this value, and the studio is not consulted.
Pairing server_only(const char* server, Json value) {
  return {server, "", [value](const Json* got, const Json*) {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, value);
          }};
}

// The protocol's numbers of the kinds, from its definitions.
const std::map<int, std::string> kSeverities = {{1, "error"}, {2, "warning"}, {3, "note"}};
// The protocol numbers symbols and completions separately, so these two tables cannot be merged: 3
// is a section here and a command below, 20 a tag here and a value below.
const std::map<int, std::string> kSymbolKinds = {
    {3, "section"}, {19, "object"}, {24, "page"}, {20, "tag"}, {15, "text"}};
const std::map<int, std::string> kCompletionKinds = {
    {14, "keyword"}, {10, "key"}, {3, "command"}, {20, "value"}};

void expect_symbols_alike(const Json& server, const Json& studio, const Places& places) {
  // Equal sizes are required before indexing, and entries are then matched by position, so both
  // hosts must list symbols in the same order.
  ASSERT_EQ(server.size(), studio.size()) << server << "\n" << studio;
  for (std::size_t i = 0; i < server.size(); ++i) {
    const Json& theirs = studio[i];
    expect_alike(server[i], theirs,
                 {named("kind", "kind", kSymbolKinds),
                  optional_text("detail", "detail"),
                  range(places, theirs, "range", "from", "to"),
                  range(places, theirs, "selectionRange", "selection_from", "selection_to"),
                  studio_only("from"),
                  studio_only("to"),
                  studio_only("selection_from"),
                  studio_only("selection_to"),
                  {"children", "children", [&places](const Json* a, const Json* b) {
                     // Both hosts must give `children` for every symbol, an empty list for a leaf;
                     // the recursion ends there.
                     ASSERT_TRUE(a != nullptr && b != nullptr);
                     expect_symbols_alike(*a, *b, places);
                   }}});
  }
}

void expect_diagnostics_alike(const Json& server, const Json& studio, const Json& actions,
                              const Places& places) {
  ASSERT_EQ(server.size(), studio.size()) << server << "\n" << studio;
  // The studio's fix-its are the server's quick fixes, diagnostic by
  // diagnostic, in order.
  std::vector<Json> fixes;
  // Other kinds of action have no counterpart among the studio's fixes and would shift the count
  // below.
  for (const Json& action : actions) {
    if (action.at("kind") == "quickfix") fixes.push_back(action);
  }
  // Runs on across all diagnostics rather than starting again for each. If three diagnostics have
  // 1, 0 and 2 fixes, the first takes action 0 and the third takes actions 1 and 2.
  std::size_t next_fix = 0;
  for (std::size_t i = 0; i < server.size(); ++i) {
    const Json& theirs = studio[i];
    const Json& ours = server[i];
    const Pairing notes{
        "relatedInformation", "notes", [&](const Json* related, const Json* list) {
          ASSERT_NE(list, nullptr);
          // The server may leave the list out when there are no notes. The sizes then agree at 0
          // and the loop never runs, so the null `related` is not dereferenced.
          ASSERT_EQ(related == nullptr ? 0 : related->size(), list->size());
          for (std::size_t n = 0; n < list->size(); ++n) {
            const Json& note = (*list)[n];
            expect_alike((*related)[n], note,
                         {{"location", "offset",
                           [&](const Json* location, const Json* offset) {
                             ASSERT_TRUE(location != nullptr && offset != nullptr);
                             // The studio gives a note a single offset, which must be an empty
                             // range in the server's answer, starting and ending at that place.
                             EXPECT_EQ(
                                 *location,
                                 (Json{{"uri", kUri}, {"range", places.range(*offset, *offset)}}));
                           }},
                          studio_only("line"),
                          studio_only("column")});
          }
        }};
    const Pairing fix_its{
        "", "fixes", [&](const Json*, const Json* list) {
          ASSERT_NE(list, nullptr);
          for (const Json& fix : *list) {
            // Stops before reading past the end when the studio has more fixes than the server has
            // quick fixes.
            ASSERT_LT(next_fix, fixes.size()) << fix;
            const Json& action = fixes[next_fix++];
            EXPECT_EQ(action.at("title"), fix.at("label"));
            // The action must name this very diagnostic, whole and alone. This is what ties a fix
            // to its diagnostic, beyond the matching order.
            EXPECT_EQ(action.at("diagnostics"), Json::array({ours}));
            const Json& edit = action.at("edit").at("changes").at(kUri).at(0);
            EXPECT_EQ(edit.at("range"), places.range(fix.at("from"), fix.at("to")));
            // The studio's inserted text holds a character per source byte, so it is turned back
            // into bytes before it is compared with the server's UTF-8.
            EXPECT_EQ(edit.at("newText").get<std::string>(), latin1_bytes(fix.at("insert")));
          }
        }};
    expect_alike(ours, theirs,
                 {named("severity", "severity", kSeverities),
                  optional_text("code", "rule"),
                  range(places, theirs, "range", "from", "to"),
                  studio_only("from"),
                  studio_only("to"),
                  studio_only("line"),
                  studio_only("column"),
                  {"tags", "unnecessary",
                   [](const Json* tags, const Json* unnecessary) {
                     ASSERT_NE(unnecessary, nullptr);
                     // Tag 1 is the protocol's "unnecessary". When the studio says false the
                     // server must leave `tags` out altogether; an empty list would fail.
                     EXPECT_EQ(tags == nullptr ? Json() : *tags,
                               *unnecessary == true ? Json::array({1}) : Json());
                   }},
                  // The server's name for itself, and the mark of what was found
                  // past an error, which the studio does not show.
                  server_only("source", "tarnvel"),
                  {"data", "",
                   [](const Json* data, const Json*) {
                     // The mark may be absent, but when present it must have exactly this form.
                     if (data != nullptr) {
                       EXPECT_EQ(*data, (Json{{"afterRecovery", true}}));
                     }
                   }},
                  notes,
                  fix_its});
  }
  // Catches quick fixes left over, which the server offers and no studio diagnostic has.
  EXPECT_EQ(next_fix, fixes.size());
}

void expect_completions_alike(const Json& server, const Json& studio, const Places& places,
                              bool snippets) {
  expect_alike(
      server, studio,
      {server_only("isIncomplete", false),
       studio_only("from"),
       studio_only("to"),
       {"items", "entries", [&](const Json* items, const Json* entries) {
          ASSERT_TRUE(items != nullptr && entries != nullptr);
          ASSERT_EQ(items->size(), entries->size());
          // The studio gives one range for the whole list while the protocol repeats it in every
          // item, so each item's edit is held to this same range.
          const Json replaced = places.range(studio.at("from"), studio.at("to"));
          for (std::size_t i = 0; i < items->size(); ++i) {
            const Json& entry = (*entries)[i];
            const std::string snippet = latin1_bytes(entry.at("snippet"));
            // The snippet form is due only when the client takes snippets and the entry has one;
            // otherwise the plain `insert` text must be sent. The same choice decides the text and
            // its format below, so the two cannot disagree unnoticed.
            const bool as_snippet = snippets && !snippet.empty();
            expect_alike(
                (*items)[i], entry,
                {named("kind", "kind", kCompletionKinds),
                 {"label", "label",
                  [](const Json* label, const Json* bytes) {
                    // Label and inserted text are source bytes in the studio's answer and need
                    // decoding; the documentation further down is compared as it stands.
                    ASSERT_TRUE(label != nullptr && bytes != nullptr);
                    EXPECT_EQ(label->get<std::string>(), latin1_bytes(*bytes));
                  }},
                 {"textEdit", "insert",
                  [&](const Json* edit, const Json* insert) {
                    ASSERT_TRUE(edit != nullptr && insert != nullptr);
                    EXPECT_EQ(*edit,
                              (Json{{"range", replaced},
                                    {"newText", as_snippet ? snippet : latin1_bytes(*insert)}}));
                  }},
                 {"insertTextFormat", "snippet",
                  [&](const Json* format, const Json*) {
                    ASSERT_NE(format, nullptr);
                    // In the protocol 2 marks a snippet and 1 plain text. A wrong number would
                    // have the editor insert placeholders literally, or expand text that was meant
                    // as it stands.
                    EXPECT_EQ(*format, as_snippet ? 2 : 1);
                  }},
                 {"documentation", "documentation", [](const Json* markup, const Json* text) {
                    ASSERT_NE(text, nullptr);
                    // The server leaves the documentation out where the studio gives an empty
                    // string.
                    EXPECT_EQ(markup == nullptr ? Json("") : markup->at("value"), *text);
                    if (markup != nullptr) {
                      EXPECT_EQ(markup->at("kind"), "markdown");
                    }
                  }}});
          }
        }}});
}

void expect_hovers_alike(const Json& server, const Json& studio, const Places& places) {
  // Null means nothing to show at that place, and both hosts must say so together.
  ASSERT_EQ(server.is_null(), studio.is_null()) << server << "\n" << studio;
  if (server.is_null()) return;
  expect_alike(server, studio,
               {range(places, studio, "range", "from", "to"),
                studio_only("from"),
                studio_only("to"),
                {"contents", "markdown", [](const Json* contents, const Json* markdown) {
                   ASSERT_TRUE(contents != nullptr && markdown != nullptr);
                   EXPECT_EQ(*contents, (Json{{"kind", "markdown"}, {"value", *markdown}}));
                 }}});
}

// A definition or a reference: the protocol's location of the studio's range.
void expect_location_alike(const Json& server, const Json& studio, const Places& places) {
  expect_alike(server, studio,
               {server_only("uri", kUri), range(places, studio, "range", "from", "to"),
                studio_only("from"), studio_only("to")});
}

// The semantic tokens of the studio's runs: five numbers a run, its line
// and start after the run before it, its length, no type or modifiers.
Json tokens_of(const Json& runs, const Places& places) {
  // Runs must come in source order, because the differences are unsigned and would wrap if one
  // went back. Starts at (2,4), (2,10) and (5,3) give the pairs 2,4 then 0,6 then 3,3.
  Json data = Json::array();
  uint64_t line = 0;
  uint64_t character = 0;
  for (const Json& run : runs) {
    const Json start = places.at(run.at(0));
    const uint64_t at_line = start.at("line");
    const uint64_t at_character = start.at("character");
    const uint64_t from = run.at(0);
    const uint64_t to = run.at(1);
    data.push_back(at_line - line);
    // The character counts from the previous run only on the same line; on a new line it counts
    // from the line's start.
    data.push_back(at_line == line ? at_character - character : at_character);
    // Offsets count bytes but the protocol's length counts UTF-16 units, so `to - from` would be
    // too long for text outside ASCII: an é is two bytes and one unit.
    data.push_back(units_of(std::string_view(places.document.text()).substr(from, to - from),
                            PositionEncoding::kUtf16));
    data.push_back(0);
    data.push_back(0);
    line = at_line;
    character = at_character;
  }
  return data;
}

// Takes each source twice, with LF and with CR-LF line ends, and asks both hosts first for the
// results about the whole document, then for those at places spread over it. Counts of what was
// compared are kept throughout and checked at the end.
TEST(HostsAgreeTest, EveryFeatureSaysTheSameInBothHosts) {
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(TARNVEL_SOURCE_DIR "/tests/golden")) {
    if (entry.is_regular_file() && entry.path().extension() == ".B")
      sources.push_back(entry.path());
  }
  sources.emplace_back(TARNVEL_SOURCE_DIR "/examples/DEMO.B");
  std::sort(sources.begin(), sources.end());
  // Guards against a wrong or emptied directory, with which the loops would pass without comparing
  // much.
  ASSERT_GT(sources.size(), 50u);
  int compared = 0;
  // What was compared, so that no pairing above passes for want of
  // anything to compare.
  std::map<std::string, int> seen;
  for (const fs::path& path : sources) {
    const std::string lf = file_bytes(path);
    std::string crlf;
    // Gives every line end a carriage return, which moves all later byte offsets while lines and
    // characters stay the same: a slip in converting between the two shows up here.
    for (const char c : lf) {
      if (c == '\n') crlf.push_back('\r');
      crlf.push_back(c);
    }
    for (const std::string& text : {lf, crlf}) {
      // Sources whose bytes are not UTF-8 cannot be an editor's text.
      if (Json(text).dump(-1, ' ', false, Json::error_handler_t::replace) !=
          Json(text).dump(-1, ' ', false, Json::error_handler_t::ignore)) {
        // An invalid byte becomes U+FFFD in the first dump and is dropped from the second, so the
        // two differ exactly when the text is not valid UTF-8.
        continue;
      }
      SCOPED_TRACE(path.string() + (&text == &lf ? " (LF)" : " (CR-LF)"));
      ++compared;
      const Places places(text);
      const Json document = {{"textDocument", {{"uri", kUri}}}};
      // Two servers hold the same text because snippet support is settled once, at `initialize`.
      // `plain` is asked only for completions, where the setting matters to the comparison.
      Client client(text, true);
      Client plain(text, false);
      const Json end = places.at(text.size());
      // Covers the document from start to end, so that the quick fixes of all its diagnostics come
      // back in one list, as expect_diagnostics_alike needs.
      const Json actions =
          client.request("textDocument/codeAction",
                         {{"textDocument", {{"uri", kUri}}},
                          {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", end}}},
                          {"context", {{"diagnostics", Json::array()}, {"only", {"quickfix"}}}}});
      const Json diagnostics =
          studio(text, [](const uint8_t* s, size_t n) { tv_diagnostics(s, n); });
      // The published diagnostics are collected before another request is made, as each request
      // empties the client's messages.
      expect_diagnostics_alike(client.diagnostics(), diagnostics, actions, places);
      const Json symbols = studio(text, [](const uint8_t* s, size_t n) { tv_symbols(s, n); });
      expect_symbols_alike(client.request("textDocument/documentSymbol", document), symbols,
                           places);
      const Json runs = studio(text, [](const uint8_t* s, size_t n) { tv_highlights(s, n); });
      // Compares the whole answer, so any member besides `data` would fail too.
      EXPECT_EQ(client.request("textDocument/semanticTokens/full", document),
                (Json{{"data", tokens_of(runs, places)}}));
      for (const Json& diagnostic : diagnostics) {
        seen["note"] += static_cast<int>(diagnostic.at("notes").size());
        seen["fix-it"] += static_cast<int>(diagnostic.at("fixes").size());
      }
      // Counts top-level symbols only; their children are compared but not counted.
      seen["symbol"] += static_cast<int>(symbols.size());
      seen["highlighted run"] += static_cast<int>(runs.size());
      // Some thirty places spread over the source, each asked for
      // everything asked at a place; in the largest sources (a page of
      // thousands of commands) the whole-document results alone.
      if (text.size() > 16384) continue;
      // The added 1 keeps the step from being 0 for texts under 32 bytes, which would loop for
      // ever. It also limits the places to 32: 3200 bytes give a step of 101 and offsets 0, 101
      // and so on up to 3131.
      const std::size_t step = text.size() / 32 + 1;
      for (std::size_t offset = 0; offset <= text.size(); offset += step) {
        SCOPED_TRACE(offset);
        Json at = document;
        at["position"] = places.at(offset);
        // Adds the offset to the source and size that `studio` passes, so that functions taking a
        // place can be given by name. Whatever they return is ignored; the answer is read from the
        // result slot.
        const auto in_studio = [&](auto call) {
          return studio(text, [&](const uint8_t* s, size_t n) { call(s, n, offset); });
        };
        // The server reads the place back to the offset the studio is
        // asked at, unless it lies inside a line end or a character.
        if (places.document.offset_of(places.document.position_of(offset, PositionEncoding::kUtf16),
                                      PositionEncoding::kUtf16) != offset) {
          // The server is asked by line and character alone, so at such a place the two hosts
          // would be answering different questions.
          continue;
        }
        const Json hover = in_studio(tv_hover);
        expect_hovers_alike(client.request("textDocument/hover", at), hover, places);
        const Json completions = in_studio(tv_complete);
        seen["hover"] += hover.is_null() ? 0 : 1;
        seen["completion"] += static_cast<int>(completions.at("entries").size());
        // The same studio answer serves for both clients: it carries the plain and the snippet
        // text of each entry, and the last argument tells which one the server should have used.
        expect_completions_alike(client.request("textDocument/completion", at), completions, places,
                                 true);
        expect_completions_alike(plain.request("textDocument/completion", at), completions, places,
                                 false);
        const Json definition = client.request("textDocument/definition", at);
        const Json target = in_studio(tv_definition);
        // Here in the test's own body a failed ASSERT ends the whole test, and the remaining
        // sources are not tried.
        ASSERT_EQ(definition.is_null(), target.is_null()) << definition << "\n" << target;
        if (!target.is_null()) expect_location_alike(definition, target, places);
        Json asked = at;
        // The server is asked to include the declaration itself among the references. The lists
        // are then matched by position, so their order has to agree as well as their length.
        asked["context"] = {{"includeDeclaration", true}};
        const Json references = client.request("textDocument/references", asked);
        const Json ranges = in_studio(
            [](const uint8_t* s, size_t n, size_t o) { return tv_references(s, n, o, 1); });
        // A null answer has size 0, so it agrees with an empty list from the studio.
        ASSERT_EQ(references.size(), ranges.size());
        seen["definition"] += target.is_null() ? 0 : 1;
        seen["reference"] += static_cast<int>(ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
          expect_location_alike(references[i], ranges[i], places);
        }
      }
    }
  }
  // Sources skipped for their encoding do not count, so this also notices if that check began to
  // reject most of them.
  EXPECT_GT(compared, 100);
  // Floors, not exact totals, so that adding sources does not break the test. A feature that
  // answered nothing in both hosts would agree everywhere and be caught only here.
  const std::map<std::string, int> least = {
      {"hover", 2000}, {"completion", 10000}, {"definition", 20}, {"reference", 500},
      {"symbol", 400}, {"note", 100},         {"fix-it", 50},     {"highlighted run", 50}};
  // A kind that was never counted reads as 0 from the map and fails, and the bound is strict: 50
  // fix-its are not enough, 51 are.
  for (const auto& [what, count] : least) EXPECT_GT(seen[what], count) << what;
}

}  // namespace
}  // namespace tarnvel
