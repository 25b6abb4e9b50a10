// Reading the members of the protocol's messages, shared by the units of
// the language server: a missing member, or a member of something that is
// not an object, reads as null, so that a malformed message is refused by
// the checks of its reader rather than by an exception thrown in passing.
#ifndef TARNVEL_TOOLS_TARNVEL_LSP_PROTOCOL_JSON_H_
#define TARNVEL_TOOLS_TARNVEL_LSP_PROTOCOL_JSON_H_

#include <string>

#include "tools/tarnvel-lsp/server.h"

namespace tarnvel::lsp {

inline const Json& member(const Json& object, const char* name) {
  static const Json null;
  if (!object.is_object()) return null;
  const auto found = object.find(name);
  return found == object.end() ? null : *found;
}

// The text of a document's URI member; a request without one is refused.
inline std::string uri_of(const Json& params) {
  const Json& uri = member(member(params, "textDocument"), "uri");
  if (!uri.is_string()) throw RequestError{kInvalidParams, "textDocument.uri is missing"};
  return uri.get<std::string>();
}

}  // namespace tarnvel::lsp

#endif  // TARNVEL_TOOLS_TARNVEL_LSP_PROTOCOL_JSON_H_
