// Publishing an output file whole: what both systems share. Each system's
// part lives in a file of its own and is kept to a few pieces:
// publish_posix.cc puts open_unnamed, close_would_succeed and link_unnamed
// together for a file without a name, and NamedTemporary, SignalsHeld and
// SignalCleanup for one under a temporary name; publish_windows.cc puts
// NamedTemporary and a console handler together.
//
// Every way that fails notes the reason (an errno value) in `error`, taken
// where the failure happened, before destructors and cleanup could change
// errno; the public functions hand it on in errno.
#include "platform/publish.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/mixed_bits.h"
#include "platform/publish_parts.h"

namespace tarnvel {
namespace publish_parts {
namespace {

// A close the unit tests asked to fail (fail_next_close_for_testing), or 0.
std::atomic<int> g_close_failure{0};

}  // namespace

// The first state comes from the clock and the process id, so that names
// differ between processes and attempts. They need not be secret; creating
// the file exclusively settles any collision.
uint64_t fresh_bits() {
  static uint64_t state = first_name_state();
  return next_mixed_bits(state);
}

bool close_reported(bool closed) {
  const int error = g_close_failure.exchange(0);
  if (error == 0) return closed;
  errno = error;
  return false;
}

bool produce_into(int fd, const std::function<void(ByteSink&)>& produce, int& error) {
  ByteSink sink;
  FileDrain file{fd};
  drain_into(sink, file);
  produce(sink);
  if (flush_sink(sink)) return true;
  error = sink.error != 0 ? sink.error : EIO;
  return false;
}

}  // namespace publish_parts

PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           PublishTemporary temporary) {
  int error = 0;
  const PublishResult result = publish_parts::publish(path, produce, temporary, error);
  if (result != PublishResult::kPublished) errno = error != 0 ? error : EIO;
  return result;
}

PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce) {
  return publish_file(path, produce, PublishTemporary::kUnnamedWherePossible);
}

PublishResult publish_bytes(const std::string& path, std::string_view bytes) {
  return publish_file(path,
                      [bytes](ByteSink& sink) { put_bytes(sink, bytes.data(), bytes.size()); });
}

PublishResult replace_file(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           ReplacePermissions permissions) {
  int error = 0;
  const PublishResult result = publish_parts::replace(path, produce, permissions, error);
  if (result != PublishResult::kPublished) errno = error != 0 ? error : EIO;
  return result;
}

PublishResult replace_bytes(const std::string& path, std::string_view bytes,
                            ReplacePermissions permissions) {
  return replace_file(
      path, [bytes](ByteSink& sink) { put_bytes(sink, bytes.data(), bytes.size()); }, permissions);
}

void abandon_temporary_file() { publish_parts::remove_temporary(); }

void fail_next_close_for_testing(int error) { publish_parts::g_close_failure.store(error); }

}  // namespace tarnvel
