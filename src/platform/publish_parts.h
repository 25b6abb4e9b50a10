// The pieces of publication shared by the two systems' halves
// (publish_posix.cc, publish_windows.cc), and what each half offers
// publish.cc. Not for use outside src/platform.
#ifndef TARNVEL_PLATFORM_PUBLISH_PARTS_H_
#define TARNVEL_PLATFORM_PUBLISH_PARTS_H_

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "briefing_file/byte_sink.h"
#include "platform/publish.h"

namespace tarnvel::publish_parts {

// Bits for the next temporary name of this process.
uint64_t fresh_bits();

// `prefix` followed by a fresh name of the form tarnvel-XXXXXXXXXXXX.tmp, in
// narrow or wide characters; the name itself is ASCII.
template <typename Char>
std::basic_string<Char> fresh_temporary_name(std::basic_string<Char> prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const auto append = [&prefix](std::string_view ascii) {
    for (const char c : ascii) prefix.push_back(static_cast<Char>(c));
  };
  uint64_t bits = fresh_bits();
  append("tarnvel-");
  for (int i = 0; i < 12; ++i, bits /= 36) prefix.push_back(static_cast<Char>(kLetters[bits % 36]));
  append(".tmp");
  return prefix;
}

// `closed`, what a close of a finished file reported, unless the unit tests
// asked that close to fail; then false with errno set.
bool close_reported(bool closed);

// Runs `produce` into a sink on `fd` and hands the last pending bytes to the
// file. False, with the reason in `error`, when any write failed.
bool produce_into(int fd, const std::function<void(ByteSink&)>& produce, int& error);

// Writes what `produce` puts into the sink to `file`, a system's temporary
// file (its `fd`, -1 with the reason in `error` when it could not be made,
// and a `close()` that is false with errno set when the close reports a
// failed write), runs `finish` on the descriptor once every byte is written
// (false with errno set when it fails), and closes the file. Nothing when
// the file is complete and closed, ready to be given its name; otherwise
// kCouldNotCreate or kCouldNotWrite, with the reason in `error`.
template <typename Temporary, typename Finish>
std::optional<PublishResult> write_temporary(Temporary& file,
                                             const std::function<void(ByteSink&)>& produce,
                                             Finish finish, int& error) {
  if (file.fd < 0) {
    error = file.error;
    return PublishResult::kCouldNotCreate;
  }
  bool written = produce_into(file.fd, produce, error);
  if (written && !finish(file.fd)) {
    error = errno;
    written = false;
  }
  if (!file.close() && written) {
    error = errno;
    written = false;
  }
  if (!written) return PublishResult::kCouldNotWrite;
  return std::nullopt;
}

// write_temporary with nothing to do between the writes and the close.
template <typename Temporary>
std::optional<PublishResult> write_temporary(Temporary& file,
                                             const std::function<void(ByteSink&)>& produce,
                                             int& error) {
  return write_temporary(
      file, produce, [](int) { return true; }, error);
}

// Each system's half: the first state of the temporary names, publication,
// replacement and the removal of a temporary file still standing. `error`
// takes the reason of a failure.
uint64_t first_name_state();
PublishResult publish(const std::string& path, const std::function<void(ByteSink&)>& produce,
                      PublishTemporary temporary, int& error);
PublishResult replace(const std::string& path, const std::function<void(ByteSink&)>& produce,
                      ReplacePermissions permissions, int& error);
void remove_temporary();

}  // namespace tarnvel::publish_parts

#endif  // TARNVEL_PLATFORM_PUBLISH_PARTS_H_
