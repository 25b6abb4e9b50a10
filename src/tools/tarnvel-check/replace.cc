/*
 * Writes the new bytes to a randomly named file in the target's own directory, then moves that
 * file over the target, which is not touched before that last step. Each platform has its own
 * replace_file: the POSIX one also copies the target's mode and blocks signals around the work,
 * the Windows one does neither.
 */
#include "tools/tarnvel-check/replace.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "platform/publish.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#endif

namespace tarnvel {
namespace {

// The directory part of `path`, with its separator, or "".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  // "a/b.txt" gives "a/", while "b.txt" gives "", so the new name is then relative to the current
  // directory too. Staying in one directory matters because rename cannot cross file systems.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name beside `path` that nothing stands at yet.
std::string fresh_name_beside(const std::string& path) {
  std::random_device random;
  std::mt19937_64 bits((static_cast<uint64_t>(random()) << 32) ^ random());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (;;) {
    std::string name = directory_of(path) + "tarnvel-";
    for (int i = 0; i < 12; ++i) name.push_back(kDigits[bits() % 36]);
    name += ".tmp";
    if (!path_taken(name)) return name;
  }
}

}  // namespace

#ifdef _WIN32

bool replace_file(const std::string& path, std::string_view bytes, std::string* why) {
  const std::string fresh = fresh_name_beside(path);
  if (publish_bytes(fresh, bytes) != PublishResult::kPublished) {
    *why = "the mended source could not be written beside it";
    return false;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the target exists;
  // MOVEFILE_WRITE_THROUGH makes the call wait until the move has reached the disk.
  if (!MoveFileExW(wide_path(fresh).c_str(), wide_path(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    remove_file(fresh);
    *why = "the mended source could not be moved over it";
    return false;
  }
  return true;
}

#else

bool replace_file(const std::string& path, std::string_view bytes, std::string* why) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    *why = "it is not a regular file";
    return false;
  }
  // Held back from here to the move, so that the source is either replaced
  // whole or left alone; the publication's own removal on a signal is not
  // needed while they are.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
    sigaddset(&ending, signal_number);
  }
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  const std::string fresh = fresh_name_beside(path);
  bool replaced = false;
  const PublishResult published = publish_bytes(fresh, bytes);
  if (published != PublishResult::kPublished) {
    *why = published == PublishResult::kCouldNotWrite
               ? "the mended source could not be written (is the disk full?)"
               : "no file could be made beside it";
  } else if (chmod(fresh.c_str(), status.st_mode & 07777) != 0) {
    *why = std::string("its permissions could not be kept: ") + std::strerror(errno);
    // Removal comes after the message is built, since it may change errno.
    remove_file(fresh);
  } else {
    sigset_t pending;
    sigpending(&pending);
    bool interrupted = false;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      // Counts a signal only if it was blocked here and is now pending. One the caller had already
      // blocked is left out, because restoring the old mask would not deliver it. Comparing with 1
      // also rules out the -1 that sigismember gives for an invalid number.
      interrupted = interrupted || (sigismember(&ending, signal_number) == 1 &&
                                    sigismember(&pending, signal_number) == 1 &&
                                    sigismember(&before, signal_number) == 0);
    }
    if (interrupted) {
      *why = "a signal arrived";
      remove_file(fresh);
    } else if (rename(fresh.c_str(), path.c_str()) != 0) {
      *why = std::string("the mended source could not be moved over it: ") + std::strerror(errno);
      remove_file(fresh);
    } else {
      // A signal arriving after the pending check no longer cancels anything: it waits for the
      // mask to be restored, with the move already done.
      replaced = true;
    }
  }
  // A signal held back now takes effect.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return replaced;
}

#endif

}  // namespace tarnvel
