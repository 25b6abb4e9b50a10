// Output files that appear whole or not at all.
#ifndef TARNVEL_PLATFORM_PUBLISH_H_
#define TARNVEL_PLATFORM_PUBLISH_H_

#include <functional>
#include <string>
#include <string_view>

#include "briefing_file/byte_sink.h"

namespace tarnvel {

enum class PublishResult { kPublished, kCouldNotCreate, kCouldNotWrite };

// Creates a new file at `path` holding exactly the bytes `produce` puts
// into the sink, whole or not at all; never replaces anything.
//
// The bytes go to a file in the directory of `path` that nobody else can
// reach: one without a name where the filesystem allows it, else one under a
// fresh name of the form `tarnvel-XXXXXXXXXXXX.tmp`. Only once every write
// and the close have succeeded is the file given the name `path`, by an
// operation that fails when anything stands there; nothing is ever removed
// at `path`.
//
// kCouldNotCreate: no file could be made in the directory, or `path` was
// taken by the time the file was complete. kCouldNotWrite: a write or the
// close failed. Either way, and when `produce` throws (the exception goes on
// to the caller, std::bad_alloc included), the temporary file is gone. So it
// is when SIGHUP, SIGINT, SIGPIPE, SIGTERM or SIGXFSZ ends the process
// meanwhile: the file is removed, then the signal takes the action it had
// before. After SIGKILL at most the temporary file remains.
PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce);

// publish_file with `bytes` as the whole content.
PublishResult publish_bytes(const std::string& path, std::string_view bytes);

// Like publish_file, but a regular file already at `path` is replaced: the
// new file is complete under its temporary name before it is moved over the
// old one in one step, so that `path` always holds the old file or the new
// one whole. Anything else at `path` (a directory, a link, a device) is left
// alone: kCouldNotCreate.
PublishResult replace_file(const std::string& path, const std::function<void(ByteSink&)>& produce);

// Where publish_file keeps the file until it is complete. The unit tests use
// kNamedTemporary to exercise the way taken on filesystems that cannot hold
// a file without a name.
enum class PublishTemporary { kUnnamedWherePossible, kNamedTemporary };

PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           PublishTemporary temporary);

// Removes the temporary file of a publication under way in this process, if
// one has a name, without allocating; the publication then cannot complete.
// For a process about to end otherwise than by a return or a signal (an
// uncaught exception).
void abandon_temporary_file();

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_PUBLISH_H_
