#include "tools/tarnvel-lsp/preview_command.h"

#ifdef TARNVEL_HAVE_PREVIEW_SERVER

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "language/picture_edits.h"
#include "preview_server/preview_server.h"

namespace tarnvel::lsp {
namespace {

// The previews of the open documents, one server each, ended when their
// document closes or the language server ends; and where the editor's
// cursor last was in each open document, so that a preview opened later
// starts there.
struct Previews {
  std::map<std::string, std::unique_ptr<PreviewServer>> by_uri;
  std::map<std::string, TextPosition> cursors;
  // The uris of the open previews, the one asked for longest ago first.
  std::vector<std::string> asked;

  void forget(const std::string& uri) {
    by_uri.erase(uri);
    asked.erase(std::remove(asked.begin(), asked.end(), uri), asked.end());
  }
};

// Previews open at once. Each holds its threads (the accept loop, the gate,
// the assembler and the workers) and its sockets, so a language server
// asked for a preview of every document keeps a bounded number: a new one
// ends the one asked for longest ago.
constexpr std::size_t kMostPreviews = 8;

std::string uri_argument(const Json& arguments) {
  const Json& first = arguments.is_array() && !arguments.empty() ? arguments[0] : Json();
  if (first.is_string()) return first.get<std::string>();
  if (first.is_object() && first.contains("uri") && first["uri"].is_string())
    return first["uri"].get<std::string>();
  throw RequestError{kInvalidParams, "tarnvel.preview needs the document's uri"};
}

// A gesture's edits as the protocol's versioned edit of the document: the
// client makes them only while the document is at that version, so an edit
// worked out on one text never lands on another.
Json versioned_edit(const std::string& uri, int64_t version, const TextDocument& text,
                    PositionEncoding encoding, const std::vector<SourceEdit>& edits) {
  Json changes = Json::array();
  for (const SourceEdit& edit : edits) {
    const TextPosition start = text.position_of(edit.start, encoding);
    const TextPosition end = text.position_of(edit.end, encoding);
    changes.push_back({{"range",
                        {{"start", {{"line", start.line}, {"character", start.character}}},
                         {"end", {{"line", end.line}, {"character", end.character}}}}},
                       {"newText", edit.text}});
  }
  return {
      {"label", "Edit from the preview"},
      {"edit",
       {{"documentChanges", Json::array({{{"textDocument", {{"uri", uri}, {"version", version}}},
                                          {"edits", changes}}})}}}};
}

// The document's name as the page shows it: the last part of its uri.
std::string shown_name(const std::string& uri) {
  const std::size_t slash = uri.rfind('/');
  return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

}  // namespace

void install_preview(Server& server) {
  auto previews = std::make_shared<Previews>();
  // Each preview's threads post to the server: they are stopped (joined)
  // before the server's state goes.
  server.keep(previews, [previews] { previews->by_uri.clear(); });
  Server* const lsp = &server;

  // Opens (or reopens) the preview of a document and asks the client to
  // show it in a browser. Gives {"url": ...}.
  server.register_command("tarnvel.preview", [previews, lsp](const Json& arguments) {
    const std::string uri = uri_argument(arguments);
    const TextDocument* text = lsp->document(uri);
    if (text == nullptr) throw RequestError{kInvalidParams, "the document is not open: " + uri};
    if (previews->by_uri.count(uri) == 0 && previews->by_uri.size() >= kMostPreviews) {
      const std::string oldest = previews->asked.front();
      previews->forget(oldest);
      lsp->send_notification(
          "window/showMessage",
          {{"type", 3},
           {"message", "The preview of " + oldest + " was closed: at most " +
                           std::to_string(kMostPreviews) + " previews are open at once."}});
    }
    previews->asked.erase(std::remove(previews->asked.begin(), previews->asked.end(), uri),
                          previews->asked.end());
    previews->asked.push_back(uri);
    std::unique_ptr<PreviewServer>& preview = previews->by_uri[uri];
    if (!preview) {
      PreviewServerOptions options;
      options.document_name = shown_name(uri);
      auto created = std::make_unique<PreviewServer>(options);
      // The page's clicks arrive on the preview's threads; the request to
      // the client is sent from the language server's own.
      created->on_show_line([lsp, uri](uint64_t line) {
        lsp->post([lsp, uri, line] {
          const Json at = {{"line", line - 1}, {"character", 0}};
          lsp->send_request(
              "window/showDocument",
              {{"uri", uri}, {"takeFocus", true}, {"selection", {{"start", at}, {"end", at}}}});
        });
      });
      // A gesture on the page: its edits go to the client as an edit of
      // the document, made only on the very text they were worked out on.
      created->on_edit([lsp, uri](const std::string& source, const std::vector<SourceEdit>& edits) {
        lsp->post([lsp, uri, source, edits] {
          const TextDocument* now = lsp->document(uri);
          const std::optional<int64_t> version = lsp->document_version(uri);
          if (now != nullptr && !lsp->in_step(uri)) {
            lsp->send_notification(
                "window/showMessage",
                {{"type", 2},
                 {"message",
                  "The preview's edit was not made: the editor's text is not known since a "
                  "change could not be made; open the document again."}});
            return;
          }
          if (now == nullptr || !version || now->text() != source) {
            lsp->send_notification(
                "window/showMessage",
                {{"type", 2},
                 {"message", "The preview's edit was not made: the document changed meanwhile."}});
            return;
          }
          // An editor that does not make the edit (a read-only buffer, a
          // designer who said no) is named to the designer, who saw the
          // page say it was sent.
          lsp->send_request(
              "workspace/applyEdit", versioned_edit(uri, *version, *now, lsp->encoding(), edits),
              [lsp](bool ok, const Json& result) {
                // Compared, not read as a bool: an answer of another shape
                // is a refusal, never an exception.
                if (ok && result.is_object() && result.contains("applied") &&
                    result["applied"] == true) {
                  return;
                }
                std::string message = "The editor did not make the preview's edit";
                if (ok && result.is_object() && result.contains("failureReason") &&
                    result["failureReason"].is_string()) {
                  message += ": " + result["failureReason"].get<std::string>();
                }
                lsp->send_notification("window/showMessage", {{"type", 2}, {"message", message}});
              });
        });
      });
      std::string error;
      if (!created->start(error)) {
        previews->forget(uri);
        throw RequestError{kInternalError, "the preview cannot start: " + error};
      }
      created->update(text->text());
      // The page starts where the cursor is: the move is made once the
      // text above is assembled, and the page's stream gives it the latest
      // move when it connects, however late.
      if (const auto cursor = previews->cursors.find(uri); cursor != previews->cursors.end()) {
        created->reveal(text->offset_of(cursor->second, lsp->encoding()));
      }
      preview = std::move(created);
    }
    const std::string url = preview->url();
    lsp->send_request("window/showDocument", {{"uri", url}, {"external", true}});
    return Json{{"url", url}};
  });

  server.on_document_change([previews](const std::string& uri, const TextDocument& text) {
    const auto found = previews->by_uri.find(uri);
    if (found != previews->by_uri.end()) found->second->update(text.text());
  });

  // A closed document's preview ends: its page is no longer served and its
  // threads and sockets are released.
  server.on_document_close([previews](const std::string& uri) {
    previews->forget(uri);
    previews->cursors.erase(uri);
  });

  // {"textDocument": {"uri": ...}, "position": {"line", "character"}}: the
  // preview of that document shows what the cursor is on.
  server.register_notification("tarnvel/cursor", [previews, lsp](const Json& params) {
    if (!params.is_object() || !params.contains("textDocument") || !params.contains("position"))
      return;
    const Json& document = params["textDocument"];
    const Json& position = params["position"];
    if (!document.is_object() || !document.contains("uri") || !document["uri"].is_string()) return;
    if (!position.is_object() || !position.contains("line") ||
        !position["line"].is_number_unsigned() || !position.contains("character") ||
        !position["character"].is_number_unsigned())
      return;
    const std::string uri = document["uri"].get<std::string>();
    const TextDocument* text = lsp->document(uri);
    if (text == nullptr) return;
    const TextPosition at{position["line"].get<uint64_t>(), position["character"].get<uint64_t>()};
    previews->cursors[uri] = at;
    const auto found = previews->by_uri.find(uri);
    if (found == previews->by_uri.end()) return;
    found->second->reveal(text->offset_of(at, lsp->encoding()));
  });
}

}  // namespace tarnvel::lsp

#else

namespace tarnvel::lsp {

void install_preview(Server&) {}

}  // namespace tarnvel::lsp

#endif
