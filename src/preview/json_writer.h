// A small streaming JSON writer: values are appended to a string as they
// come, with no document tree in between.
#ifndef TARNVEL_PREVIEW_JSON_WRITER_H_
#define TARNVEL_PREVIEW_JSON_WRITER_H_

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

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // The key of the next member of the object being written.
  void key(std::string_view name);
  void number(long value);
  // A finite number that may have a fraction, in its shortest form.
  void decimal(double value);
  void string(std::string_view bytes);
  // An array of `count` numbers, written in one go.
  void number_array(const int16_t* values, std::size_t count);

 private:
  void separate();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  // One entry per open object or array: whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

}  // namespace tarnvel

#endif  // TARNVEL_PREVIEW_JSON_WRITER_H_
