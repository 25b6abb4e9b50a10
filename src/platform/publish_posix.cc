// Publication on POSIX systems: a file without a name (O_TMPFILE) linked
// to the output name once whole where the filesystem allows, else a file
// under a temporary name that every signal ending the process removes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/publish_parts.h"

namespace tarnvel::publish_parts {
namespace {

// Directory of `path`, for creating a file beside it.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ---- A file without a name ------------------------------------------------
//
// The kernel removes such a file when its last descriptor closes, so no
// failure, signal or kill can leave it behind; only linking it under `path`
// makes it visible.

// The name under which the process reaches the file open on `fd`.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A new file without a name in `directory`, or -1 when the filesystem cannot
// hold one or it could not be named later.
int open_unnamed(const std::string& directory) {
#if defined(O_TMPFILE)
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // It is named through its /proc entry; without one, a named file is taken.
  struct stat status;
  if (::stat(descriptor_path(fd).c_str(), &status) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)directory;
  return -1;
#endif
}

// What the close of `fd` would report, asked before the file gets its name:
// every close of a descriptor runs the filesystem's flush, which is where a
// network filesystem reports the writes it could not make. False with errno
// set.
bool close_would_succeed(int fd) {
  const int copy = ::dup(fd);
  return copy >= 0 && close_reported(::close(copy) == 0);
}

// Gives the file open on `fd` the name `path`; fails when anything stands
// there.
bool link_unnamed(int fd, const std::string& path) {
  return ::linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, path.c_str(),
                  AT_SYMLINK_FOLLOW) == 0;
}

PublishResult publish_unnamed(int fd, const std::string& path,
                              const std::function<void(ByteSink&)>& produce, int& error) {
  // Once linked the file is complete under `path`; the close after that
  // has nothing left to report (close_would_succeed asked it first).
  FileCloser file{fd};
  if (!produce_into(fd, produce, error)) return PublishResult::kCouldNotWrite;
  if (!close_would_succeed(fd)) {
    error = errno;
    return PublishResult::kCouldNotWrite;
  }
  if (!link_unnamed(fd, path)) {
    error = errno;
    return PublishResult::kCouldNotCreate;
  }
  return PublishResult::kPublished;
}

// ---- A file under a temporary name -----------------------------------------
//
// Where the filesystem cannot hold a file without a name, and for a
// replacement, the file is made under a fresh name nobody else uses. That
// name is removed however the publication ends: on return, on an exception,
// and from a handler of every signal whose action is to end the process,
// on whichever thread it arrives.

// The signals whose default action ends the process and that a handler can
// catch: those sent by people and programs, those of limits and timers, the
// real-time ones, and those of faults and abort() (a fault ends the process
// as before, once the name is gone).
struct SignalList {
  int numbers[128];
  int count = 0;
  void add(int signal_number) {
    if (count < static_cast<int>(sizeof numbers / sizeof numbers[0]))
      numbers[count++] = signal_number;
  }
};

const SignalList& cleanup_signals() {
  static const SignalList list = [] {
    SignalList signals;
    for (const int signal_number :
         {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
          SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS}) {
      signals.add(signal_number);
    }
#if defined(SIGPOLL)
    signals.add(SIGPOLL);
#endif
#if defined(SIGSTKFLT)
    signals.add(SIGSTKFLT);
#endif
#if defined(SIGPWR)
    signals.add(SIGPWR);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      signals.add(signal_number);
    }
#endif
    return signals;
  }();
  return list;
}

// The temporary name the handler removes, or null. Read by the handler, so
// it must be lock-free.
std::atomic<const char*> g_temporary_name{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
// What each cleanup signal did before, by its number; the handler hands the
// signal back to it.
struct sigaction g_previous_actions[NSIG];

// A fault of the running code itself, which comes again when the handler
// returns, since the faulting instruction runs again: it then takes its
// previous action as it would have, with what it tells about the fault.
bool fault_comes_again(int signal_number, const siginfo_t* info) {
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                     signal_number == SIGFPE || signal_number == SIGILL;
  return fault && info != nullptr && info->si_code > 0;
}

extern "C" void remove_temporary_and_reraise(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const char* name = g_temporary_name.exchange(nullptr);
  if (name != nullptr) ::unlink(name);
  if (signal_number > 0 && signal_number < NSIG) {
    ::sigaction(signal_number, &g_previous_actions[signal_number], nullptr);
  }
  // The signal is blocked while its handler runs: it takes its previous
  // action (by default, ending the process) as soon as the handler returns.
  // raise() sends it to this thread, which is where the handler runs.
  if (!fault_comes_again(signal_number, info)) ::raise(signal_number);
  errno = saved_errno;
}

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  const SignalList& signals = cleanup_signals();
  for (int i = 0; i < signals.count; ++i) sigaddset(&set, signals.numbers[i]);
  return set;
}

// Holds the cleanup signals back, on this thread, while the temporary name
// and the handler's view of it must change together. Every other thread
// that may run meanwhile blocks them for good (SignalsBlockedInNewThreads),
// so that none of them takes such a signal in that moment.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = cleanup_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// While alive, a cleanup signal removes the temporary name before taking
// its previous action. A signal the process ignores stays ignored.
class SignalCleanup {
 public:
  SignalCleanup() {
    struct sigaction action = {};
    action.sa_sigaction = remove_temporary_and_reraise;
    action.sa_mask = cleanup_signal_set();
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    const SignalList& signals = cleanup_signals();
    for (int i = 0; i < signals.count; ++i) {
      const int signal_number = signals.numbers[i];
      struct sigaction current;
      installed_[i] = ::sigaction(signal_number, nullptr, &current) == 0 &&
                      current.sa_handler != SIG_IGN &&
                      ::sigaction(signal_number, &action, &g_previous_actions[signal_number]) == 0;
    }
  }
  ~SignalCleanup() {
    const SignalList& signals = cleanup_signals();
    for (int i = 0; i < signals.count; ++i) {
      const int signal_number = signals.numbers[i];
      if (installed_[i]) ::sigaction(signal_number, &g_previous_actions[signal_number], nullptr);
    }
  }
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

 private:
  bool installed_[sizeof SignalList::numbers / sizeof SignalList::numbers[0]] = {};
};

// A file being written under a temporary name.
class NamedTemporary {
 public:
  // Creates the file in `directory`; `fd` stays -1 when that fails, with the
  // reason in `error`.
  explicit NamedTemporary(const std::string& directory) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = fresh_temporary_name(directory + "/");
      // A signal between the creation and the handler learning the name
      // would leave the file behind.
      SignalsHeld held;
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        name_ = std::move(name);
        g_temporary_name.store(name_.c_str());
        return;
      }
      error = errno;
      if (error != EEXIST) return;
    }
  }
  // Removes the temporary name; a file already linked under its output
  // name keeps that name.
  ~NamedTemporary() {
    if (fd >= 0) ::close(fd);
    if (name_.empty()) return;
    SignalsHeld held;
    if (g_temporary_name.exchange(nullptr) != nullptr) ::unlink(name_.c_str());
  }
  NamedTemporary(const NamedTemporary&) = delete;
  NamedTemporary& operator=(const NamedTemporary&) = delete;

  // Closes the file; false, with errno set, when the close reports a failed
  // write.
  bool close() {
    const int closing = fd;
    fd = -1;
    return close_reported(::close(closing) == 0);
  }
  // Gives the file the name `path` too; fails when anything stands there.
  bool link_as(const std::string& path) const {
    return ::linkat(AT_FDCWD, name_.c_str(), AT_FDCWD, path.c_str(), 0) == 0;
  }
  // Moves the file to `path`, replacing what stands there in one step.
  // False with errno set.
  bool rename_to(const std::string& path) {
    SignalsHeld held;
    if (::rename(name_.c_str(), path.c_str()) != 0) return false;
    // The temporary name is gone; nothing may remove it any more.
    g_temporary_name.store(nullptr);
    name_.clear();
    return true;
  }

  int fd = -1;
  int error = 0;

 private:
  std::string name_;
};

PublishResult publish_named(const std::string& directory, const std::string& path,
                            const std::function<void(ByteSink&)>& produce, int& error) {
  SignalCleanup cleanup;
  NamedTemporary file(directory);
  if (const auto failure = write_temporary(file, produce, error)) return *failure;
  if (!file.link_as(path)) {
    error = errno;
    return PublishResult::kCouldNotCreate;
  }
  return PublishResult::kPublished;
}

// What stands at a name, for a replacement.
enum class Standing { kNothing, kRegularFile, kOther, kUnknown };

// What stands at `path`, and the permission bits of a regular file there;
// kUnknown, with errno set, when the name cannot be looked up.
Standing standing_at(const std::string& path, mode_t& permissions) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? Standing::kNothing : Standing::kUnknown;
  }
  permissions = status.st_mode & 07777;
  return S_ISREG(status.st_mode) ? Standing::kRegularFile : Standing::kOther;
}

PublishResult replace_named(const std::string& directory, const std::string& path,
                            const std::function<void(ByteSink&)>& produce,
                            ReplacePermissions permissions, int& error) {
  mode_t old_permissions = 0;
  const Standing before = standing_at(path, old_permissions);
  if (before == Standing::kOther) {
    error = EEXIST;
    return PublishResult::kNotRegularFile;
  }
  if (before == Standing::kUnknown) {
    error = errno;
    return PublishResult::kCouldNotCreate;
  }
  const bool keep = before == Standing::kRegularFile && permissions == ReplacePermissions::kKeep;
  // The new bytes reach the disk before the name does, so that a crash
  // leaves the old file or the new one, never an empty file at the name.
  // A filesystem that cannot sync (EINVAL) keeps its files in memory anyway.
  const auto keep_and_sync = [keep, old_permissions](int fd) {
    if (keep && ::fchmod(fd, old_permissions) != 0) return false;
    return ::fsync(fd) == 0 || errno == EINVAL;
  };
  SignalCleanup cleanup;
  NamedTemporary file(directory);
  if (const auto failure = write_temporary(file, produce, keep_and_sync, error)) return *failure;
  mode_t ignored = 0;
  if (standing_at(path, ignored) == Standing::kOther) {
    error = EEXIST;
    return PublishResult::kNotRegularFile;
  }
  if (!file.rename_to(path)) {
    error = errno;
    return PublishResult::kCouldNotCreate;
  }
  return PublishResult::kPublished;
}

}  // namespace

uint64_t first_name_state() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
         (static_cast<uint64_t>(::getpid()) << 40);
}

PublishResult publish(const std::string& path, const std::function<void(ByteSink&)>& produce,
                      PublishTemporary temporary, int& error) {
  const std::string directory = directory_of(path);
  const int fd =
      temporary == PublishTemporary::kUnnamedWherePossible ? open_unnamed(directory) : -1;
  return fd >= 0 ? publish_unnamed(fd, path, produce, error)
                 : publish_named(directory, path, produce, error);
}

PublishResult replace(const std::string& path, const std::function<void(ByteSink&)>& produce,
                      ReplacePermissions permissions, int& error) {
  return replace_named(directory_of(path), path, produce, permissions, error);
}

void remove_temporary() {
  const char* name = g_temporary_name.exchange(nullptr);
  if (name != nullptr) ::unlink(name);
}

}  // namespace tarnvel::publish_parts
