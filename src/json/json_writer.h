// A small streaming JSON writer: values are appended to a string as they
// come, with no document tree in between.
#ifndef TARNVEL_JSON_JSON_WRITER_H_
#define TARNVEL_JSON_JSON_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// Writes `bytes` as a JSON string, quotes included. Each byte becomes the
// character of the same code (0 to 255), so the string reads back as exactly
// those bytes whatever they are. The output is printable ASCII without `<`,
// `>` or `&`, so it can also stand inside an HTML script element: no
// `</script>`, `<!--` or character reference can form in it.
void append_json_string(std::string& out, std::string_view bytes);

// Writes `text` as a JSON string of the Unicode characters it holds in
// UTF-8, quotes included; a byte that is no part of well-formed UTF-8 becomes
// U+FFFD. Quotes, backslashes and control characters are escaped.
void append_json_text(std::string& out, std::string_view text);

// Values are written one after another as they come; the caller may take
// what `out` holds (and empty it) at any time between two of them, so a
// document of any size is written in pieces. With `indent` above 0 every
// member stands on a line of its own, indented by that many spaces a level.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out, int indent = 0) : out_(out), indent_(indent) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // The key of the next member of the object being written.
  void key(std::string_view name);
  void number(long value);
  // A finite number that may have a fraction, in its shortest form.
  void decimal(double value);
  void unsigned_number(uint64_t value);
  void boolean(bool value);
  void string(std::string_view bytes);
  // A string of UTF-8 text (append_json_text).
  void text(std::string_view utf8);
  // An array of `count` numbers, written in one go.
  void number_array(const int16_t* values, std::size_t count);

 private:
  void separate();
  void open(char bracket);
  void close(char bracket);

  void new_line(std::size_t depth);

  std::string& out_;
  int indent_ = 0;
  // One entry per open object or array: whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// Bytes as the characters 0 to 255 in UTF-8, one character a byte, as the
// pages and editors that hold a source as Latin-1 text take it.
std::string bytes_as_utf8(std::string_view bytes);

}  // namespace tarnvel

#endif  // TARNVEL_JSON_JSON_WRITER_H_
