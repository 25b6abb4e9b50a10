// Output files that appear whole or not at all.
#ifndef TARNVEL_PLATFORM_PUBLISH_H_
#define TARNVEL_PLATFORM_PUBLISH_H_

#include <functional>
#include <string>
#include <string_view>

#include "briefing_file/byte_sink.h"

namespace tarnvel {

// kNotRegularFile is given only by replace_file.
enum class PublishResult { kPublished, kCouldNotCreate, kCouldNotWrite, kNotRegularFile };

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
// close failed. Either way errno tells why (ENOENT for a missing folder,
// EACCES for one that cannot be written to, EEXIST for a taken name, ENOSPC
// or EFBIG for a write), and, as when `produce` throws (the exception goes
// on to the caller, std::bad_alloc included), the temporary file is gone. So
// it is when a signal whose action is to end the process ends it meanwhile
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS, the real-time
// signals, and those of faults and abort()), on whichever thread it
// arrives: the file is removed, then the signal takes the action it had
// before. A signal the process ignores stays ignored. After SIGKILL at most
// the temporary file remains.
PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce);

// publish_file with `bytes` as the whole content.
PublishResult publish_bytes(const std::string& path, std::string_view bytes);

// Where publish_file keeps the file until it is complete. The unit tests use
// kNamedTemporary to exercise the way taken on filesystems that cannot hold
// a file without a name.
enum class PublishTemporary { kUnnamedWherePossible, kNamedTemporary };

PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           PublishTemporary temporary);

// Whether replace_file gives the new file the permission bits of the one it
// replaces, or those of a new file.
enum class ReplacePermissions { kKeep, kNew };

// Puts a file holding exactly the bytes `produce` puts into the sink at
// `path` in one step, replacing the regular file that stands there, if any:
// readers of `path` see the old file whole or the new one whole, never a
// mixture, and a failure or a signal leaves the old file as it was.
//
// The new file is written under a temporary name in the directory of `path`
// (as publish_file writes it, signals and exceptions removing it alike),
// flushed to the disk, and then renamed over `path` (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING on Windows). With kKeep the new file takes the
// permission bits of the old one (on POSIX; the owner is the caller's);
// with kNew, or when nothing stood at `path`, those of a new file.
//
// kNotRegularFile: a directory, a symbolic link (even to a regular file), a
// FIFO or anything else but a regular file stands at `path`; it is left
// alone and no temporary file is made (or it is removed, when such a thing
// took the name while the file was written). The other results and errno
// as for publish_file.
PublishResult replace_file(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           ReplacePermissions permissions = ReplacePermissions::kKeep);

// replace_file with `bytes` as the whole content.
PublishResult replace_bytes(const std::string& path, std::string_view bytes,
                            ReplacePermissions permissions = ReplacePermissions::kKeep);

// For the unit tests: the close of the next finished file reports `error`
// (after the file has been closed), as the close on a network filesystem
// reports a write it could not make.
void fail_next_close_for_testing(int error);

// Removes the temporary file of a publication under way in this process, if
// one has a name, without allocating; the publication then cannot complete.
// For a process about to end otherwise than by a return or a signal (an
// uncaught exception).
void abandon_temporary_file();

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_PUBLISH_H_
