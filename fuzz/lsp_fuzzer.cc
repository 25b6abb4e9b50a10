// The language server fed random frames and random edit sequences. The
// first byte picks the encoding; then each chunk is either a raw message
// body (bad JSON, wrong shapes) or an operation on one document: an edit at
// a random range, a hover, completion, definition, references, symbols,
// inlay hints or semantic tokens at random positions. Properties: the server
// neither crashes nor hangs, every message it sends is valid JSON-RPC, and
// every published diagnostic lies within the document it is about.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "property.h"
#include "tools/tarnvel-lsp/server.h"

using tarnvel::PositionEncoding;
using tarnvel::TextDocument;
using tarnvel::lsp::Json;
using tarnvel::lsp::Server;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string bytes(size_t count) {
    count = std::min(count, size);
    std::string out(reinterpret_cast<const char*>(data), count);
    data += count;
    size -= count;
    return out;
  }
};

Json position(Reader& in) { return {{"line", in.byte() % 64}, {"character", in.byte()}}; }

void check_message(const Json& message, Server& server) {
  REQUIRE(message.is_object() && message.value("jsonrpc", "") == "2.0");
  const bool request_or_notification = message.contains("method");
  const bool response =
      message.contains("id") && (message.contains("result") != message.contains("error"));
  REQUIRE(request_or_notification || response);
  if (message.value("method", "") != "textDocument/publishDiagnostics") return;
  const Json& params = message["params"];
  const TextDocument* document = server.document(params["uri"].get<std::string>());
  if (document == nullptr) return;  // closed: the list is empty
  auto within = [&](const Json& at) {
    const uint64_t line = at["line"].get<uint64_t>();
    REQUIRE(line < document->line_count());
    REQUIRE(at["character"].get<uint64_t>() <= document->line_length(line, server.encoding()));
  };
  for (const Json& diagnostic : params["diagnostics"]) {
    within(diagnostic["range"]["start"]);
    within(diagnostic["range"]["end"]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  // Each message is checked as it is sent, against the document as it then
  // stands: a later change moves the lines an earlier message spoke of.
  Server* checked = nullptr;
  Server server(
      [&](const Json& message) {
        if (checked != nullptr) check_message(message, *checked);
      },
      tarnvel::lsp::ServerOptions{std::chrono::milliseconds(0)});
  checked = &server;
  const bool utf8 = in.byte() & 1;
  Json init = {{"jsonrpc", "2.0"},
               {"id", 0},
               {"method", "initialize"},
               {"params", {{"capabilities", Json::object()}}}};
  if (utf8) init["params"]["capabilities"]["general"]["positionEncodings"] = {"utf-8"};
  server.receive(init.dump());
  const std::string uri = "file:///F.B";
  const uint8_t text_size = in.byte();
  Json open = {{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", ""}}}}}};
  // Texts are what an editor sends: valid UTF-8, so bytes that are not are
  // replaced.
  open["params"]["textDocument"]["text"] = Json::parse(
      Json(in.bytes(text_size * 16u)).dump(-1, ' ', false, Json::error_handler_t::replace));
  server.receive(open.dump());
  int id = 1;
  int version = 2;
  for (int step = 0; step < 64 && in.size > 0; ++step) {
    const uint8_t op = in.byte() % 12;
    Json params = {{"textDocument", {{"uri", uri}}}};
    Json message = {{"jsonrpc", "2.0"}};
    switch (op) {
      case 0:
        server.receive(in.bytes(in.byte()));
        continue;
      case 1: {
        Json change = {{"range", {{"start", position(in)}, {"end", position(in)}}},
                       {"text", in.bytes(in.byte() % 32)}};
        change["text"] =
            Json::parse(change["text"].dump(-1, ' ', false, Json::error_handler_t::replace));
        params["textDocument"]["version"] = version++;
        params["contentChanges"] = Json::array({change});
        message["method"] = "textDocument/didChange";
        break;
      }
      case 2:
        message["method"] = "textDocument/hover";
        params["position"] = position(in);
        break;
      case 3:
        message["method"] = "textDocument/completion";
        params["position"] = position(in);
        break;
      case 4:
        message["method"] = "textDocument/definition";
        params["position"] = position(in);
        break;
      case 5:
        message["method"] = "textDocument/references";
        params["position"] = position(in);
        params["context"] = {{"includeDeclaration", true}};
        break;
      case 6:
        message["method"] = "textDocument/documentSymbol";
        break;
      case 7:
        message["method"] = "textDocument/inlayHint";
        params["range"] = {{"start", position(in)}, {"end", position(in)}};
        break;
      case 8:
        message["method"] = "textDocument/semanticTokens/full";
        break;
      case 9:
        message["method"] = "$/cancelRequest";
        params = {{"id", id}};
        break;
      case 10:
        server.run_due(tarnvel::lsp::Clock::now());
        continue;
      default:
        message["method"] = "textDocument/didSave";
        break;
    }
    if (op >= 2 && op <= 8) message["id"] = id++;
    message["params"] = params;
    server.receive(message.dump());
  }
  server.run_due(tarnvel::lsp::Clock::now() + std::chrono::hours(1));
  return 0;
}
