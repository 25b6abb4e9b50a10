// A gesture as the hosts receive it, a JSON object (its members are listed
// beside PictureRequest), read into a PictureRequest. Every host reads it
// here, over the JSON library it already links, so that a new kind or field
// reaches the studio, the preview server and the language server at once.
#ifndef TARNVEL_LANGUAGE_GESTURE_JSON_H_
#define TARNVEL_LANGUAGE_GESTURE_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "language/picture_edits.h"

namespace tarnvel {

// The bytes of a text sent as the characters 0 to 255 in UTF-8, or false
// when it holds any other character.
inline bool bytes_of_characters(std::string_view utf8, std::string& bytes) {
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

// Reads `json` (an object of a JSON library with nlohmann::json's
// interface) into `request`; false when it is not a gesture: an unknown
// kind, a member of the wrong type, or an integer outside 16 bits.
template <class Json>
bool read_gesture_json(const Json& json, PictureRequest& request) {
  if (!json.is_object() || !json.contains("kind") || !json["kind"].is_string()) return false;
  const auto kind = gesture_kind(json["kind"].template get<std::string>());
  if (!kind) return false;
  request.kind = *kind;
  const auto integer = [&](const char* name, int& out) {
    if (!json.contains(name)) return true;
    if (!json[name].is_number_integer()) return false;
    const auto value = json[name].template get<int64_t>();
    if (value < -32768 || value > 32767) return false;
    out = static_cast<int>(value);
    return true;
  };
  const auto number = [&](const char* name, double& out) {
    if (!json.contains(name)) return true;
    if (!json[name].is_number()) return false;
    out = json[name].template get<double>();
    return true;
  };
  const auto text = [&](const char* name, std::string& out) {
    if (!json.contains(name)) return true;
    if (!json[name].is_string()) return false;
    out = json[name].template get<std::string>();
    return true;
  };
  if (!integer("page", request.page) || !integer("tick", request.tick) ||
      !integer("object", request.object) || !integer("slot", request.slot) ||
      !integer("text", request.text) || !integer("event", request.event) ||
      !integer("arg", request.arg) || !integer("value", request.value) ||
      !integer("by", request.by) || !number("x", request.x) || !number("y", request.y) ||
      !number("zoom", request.zoom) || !text("command", request.command) ||
      !text("page_kind", request.page_kind))
    return false;
  if (json.contains("shift")) {
    if (!json["shift"].is_boolean()) return false;
    request.shift = json["shift"].template get<bool>();
  }
  if (json.contains("args")) {
    if (!json["args"].is_array() || json["args"].size() > 3) return false;
    for (const auto& arg : json["args"]) {
      if (!arg.is_number()) return false;
      request.args.push_back(arg.template get<double>());
    }
  }
  if (json.contains("chars")) {
    if (!json["chars"].is_string() ||
        !bytes_of_characters(json["chars"].template get<std::string>(), request.chars))
      return false;
    if (!json.contains("highlight") || !json["highlight"].is_string()) return false;
    for (const char on : json["highlight"].template get<std::string>()) {
      if (on != '0' && on != '1') return false;
      request.highlight.push_back(on == '1' ? 1 : 0);
    }
  }
  return true;
}

}  // namespace tarnvel

#endif  // TARNVEL_LANGUAGE_GESTURE_JSON_H_
