// Publishing an output file whole. The platform's part is kept to a few
// pieces: open_unnamed, close_would_succeed and link_unnamed for a file
// without a name; NamedTemporary, SignalsHeld and SignalCleanup for one
// under a temporary name. publish_unnamed and publish_named only put them
// together. On Windows the file always has a temporary name: NamedTemporary
// and a console handler there, put together by publish_windows.
#include "platform/publish.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "platform/mixed_bits.h"

namespace tarnvel {
namespace {

// The first state of this process's temporary names: the clock and the
// process id, so that names differ between processes and attempts. They need
// not be secret; creating the file exclusively settles any collision.
uint64_t first_name_state() {
#ifdef _WIN32
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 40);
#else
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
         (static_cast<uint64_t>(::getpid()) << 40);
#endif
}

// Bits for the next temporary name of this process.
uint64_t fresh_bits() {
  static uint64_t state = first_name_state();
  return next_mixed_bits(state);
}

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

// Runs `produce` into a sink on `fd` and hands the last pending bytes to the
// file. False when any write failed.
bool produce_into(int fd, const std::function<void(ByteSink&)>& produce) {
  ByteSink sink;
  sink.fd = fd;
  produce(sink);
  return flush_sink(sink);
}

#ifdef _WIN32

// ---- Windows ----------------------------------------------------------------
//
// The file is written under a fresh name in the output's folder and then
// moved to the output name by MoveFileExW without MOVEFILE_REPLACE_EXISTING,
// which fails when anything stands there. A failure, an exception, or a
// Ctrl-C, Ctrl-Break or closed console window meanwhile removes the
// temporary name.

// The temporary name the console handler removes, or null.
std::atomic<const wchar_t*> g_temporary_name{nullptr};
// Set while a temporary file is being created and its name is not yet in
// g_temporary_name: the console handler waits for it to be there.
std::atomic<bool> g_creating{false};
static_assert(std::atomic<const wchar_t*>::is_always_lock_free);

// Runs on a thread of its own when the console asks the process to end:
// removes the temporary file and ends the process with the status of an
// interrupted program. The file was opened with FILE_SHARE_DELETE, so the
// removal takes hold although the main thread may still be writing to it.
// The process is ended here rather than by the default handler, which would
// flush the C runtime's streams while the main thread may hold their locks.
BOOL WINAPI remove_temporary_on_console_event(DWORD) {
  while (g_creating.load()) Sleep(1);
  const wchar_t* name = g_temporary_name.exchange(nullptr);
  if (name != nullptr) DeleteFileW(name);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

// The part of `path` that names its folder, separator included: empty for a
// name in the current folder, `C:` for one in a drive's current folder. Both
// `\` and `/` separate; the path is split as wide characters, so a byte of a
// double-byte character is never taken for a separator.
std::wstring folder_prefix(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return {};
}

// A file being written under a temporary name.
class NamedTemporary {
 public:
  // Creates the file in the folder of `path`; `fd` stays -1 when that fails.
  explicit NamedTemporary(const std::wstring& path) {
    static bool handler_installed = false;
    if (!handler_installed) {
      handler_installed = SetConsoleCtrlHandler(remove_temporary_on_console_event, TRUE) != 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring name = fresh_temporary_name(folder_prefix(path));
      // A Ctrl-C between the creation and the handler learning the name
      // would leave the file behind: the handler waits while it is made.
      g_creating.store(true);
      const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        g_creating.store(false);
        if (GetLastError() == ERROR_FILE_EXISTS) continue;
        return;
      }
      fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(name.c_str());
        g_creating.store(false);
        return;
      }
      name_ = std::move(name);
      g_temporary_name.store(name_.c_str());
      g_creating.store(false);
      return;
    }
  }
  // Removes the temporary name, unless the file has been moved to its output
  // name or the console handler has already removed it.
  ~NamedTemporary() {
    if (fd >= 0) _close(fd);
    if (name_.empty()) return;
    if (g_temporary_name.exchange(nullptr) == nullptr) {
      // The console handler holds the name and the process is ending: the
      // name must outlive the handler's use of it.
      Sleep(INFINITE);
    }
    if (!moved_) DeleteFileW(name_.c_str());
  }
  NamedTemporary(const NamedTemporary&) = delete;
  NamedTemporary& operator=(const NamedTemporary&) = delete;

  // Closes the file; false when the close reports a failed write.
  bool close() {
    const int closing = fd;
    fd = -1;
    return _close(closing) == 0;
  }
  // Moves the file to `path`; fails when anything stands there, unless
  // `replace` lets it replace a file.
  bool move_to(const std::wstring& path, bool replace) {
    moved_ = MoveFileExW(name_.c_str(), path.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
    return moved_;
  }

  int fd = -1;

 private:
  std::wstring name_;
  bool moved_ = false;
};

PublishResult publish_windows(const std::string& path,
                              const std::function<void(ByteSink&)>& produce, bool replace) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return PublishResult::kCouldNotCreate;
  NamedTemporary file(wide);
  if (file.fd < 0) return PublishResult::kCouldNotCreate;
  bool written = produce_into(file.fd, produce);
  if (!file.close()) written = false;
  if (!written) return PublishResult::kCouldNotWrite;
  if (replace && path_kind(path) == PathKind::kOther) return PublishResult::kCouldNotCreate;
  if (!file.move_to(wide, replace)) return PublishResult::kCouldNotCreate;
  return PublishResult::kPublished;
}

#else  // POSIX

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
// network filesystem reports the writes it could not make.
bool close_would_succeed(int fd) {
  const int copy = ::dup(fd);
  return copy >= 0 && ::close(copy) == 0;
}

// Gives the file open on `fd` the name `path`; fails when anything stands
// there.
bool link_unnamed(int fd, const std::string& path) {
  return ::linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, path.c_str(),
                  AT_SYMLINK_FOLLOW) == 0;
}

PublishResult publish_unnamed(int fd, const std::string& path,
                              const std::function<void(ByteSink&)>& produce) {
  // Once linked the file is complete under `path`; the close after that
  // has nothing left to report (close_would_succeed asked it first).
  FileCloser file{fd};
  if (!produce_into(fd, produce) || !close_would_succeed(fd)) {
    return PublishResult::kCouldNotWrite;
  }
  if (!link_unnamed(fd, path)) return PublishResult::kCouldNotCreate;
  return PublishResult::kPublished;
}

// ---- A file under a temporary name -----------------------------------------
//
// Where the filesystem cannot hold a file without a name, the file is made
// under a fresh name nobody else uses. That name is removed however the
// publication ends: on return, on an exception, and from a handler of the
// signals that end a process.

constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGXFSZ};
constexpr int kCleanupSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0];

// The temporary name the handler removes, or null. Read by the handler, so
// it must be lock-free.
std::atomic<const char*> g_temporary_name{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
// What each cleanup signal did before; the handler hands the signal back to
// it.
struct sigaction g_previous_actions[kCleanupSignalCount];

extern "C" void remove_temporary_and_reraise(int signal_number) {
  const int saved_errno = errno;
  const char* name = g_temporary_name.exchange(nullptr);
  if (name != nullptr) ::unlink(name);
  for (int i = 0; i < kCleanupSignalCount; ++i) {
    if (kCleanupSignals[i] == signal_number) {
      ::sigaction(signal_number, &g_previous_actions[i], nullptr);
    }
  }
  // The signal is blocked while its handler runs: it takes its previous
  // action (by default, ending the process) as soon as the handler returns.
  ::raise(signal_number);
  errno = saved_errno;
}

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kCleanupSignals) sigaddset(&set, signal_number);
  return set;
}

// Holds the cleanup signals back while the temporary name and the handler's
// view of it must change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = cleanup_signal_set();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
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
    action.sa_handler = remove_temporary_and_reraise;
    action.sa_mask = cleanup_signal_set();
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kCleanupSignalCount; ++i) {
      struct sigaction current;
      installed_[i] = ::sigaction(kCleanupSignals[i], nullptr, &current) == 0 &&
                      current.sa_handler != SIG_IGN &&
                      ::sigaction(kCleanupSignals[i], &action, &g_previous_actions[i]) == 0;
    }
  }
  ~SignalCleanup() {
    for (int i = 0; i < kCleanupSignalCount; ++i) {
      if (installed_[i]) ::sigaction(kCleanupSignals[i], &g_previous_actions[i], nullptr);
    }
  }
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

 private:
  bool installed_[kCleanupSignalCount] = {};
};

// A file being written under a temporary name.
class NamedTemporary {
 public:
  // Creates the file in `directory`; `fd` stays -1 when that fails.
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
      if (errno != EEXIST) return;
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

  // Closes the file; false when the close reports a failed write.
  bool close() {
    const int closing = fd;
    fd = -1;
    return ::close(closing) == 0;
  }
  // Gives the file the name `path` too; fails when anything stands there.
  bool link_as(const std::string& path) const {
    return ::linkat(AT_FDCWD, name_.c_str(), AT_FDCWD, path.c_str(), 0) == 0;
  }
  // Moves the file to `path` in one step, replacing a regular file there;
  // fails, leaving it alone, when anything else stands there.
  bool move_over(const std::string& path) {
    SignalsHeld held;
    if (path_kind(path) == PathKind::kOther) return false;
    if (::rename(name_.c_str(), path.c_str()) != 0) return false;
    // The name is gone: nothing is left for the handler or the destructor.
    g_temporary_name.store(nullptr);
    return true;
  }

  int fd = -1;

 private:
  std::string name_;
};

PublishResult publish_named(const std::string& directory, const std::string& path,
                            const std::function<void(ByteSink&)>& produce, bool replace) {
  SignalCleanup cleanup;
  NamedTemporary file(directory);
  if (file.fd < 0) return PublishResult::kCouldNotCreate;
  bool written = produce_into(file.fd, produce);
  if (!file.close()) written = false;
  if (!written) return PublishResult::kCouldNotWrite;
  if (!(replace ? file.move_over(path) : file.link_as(path))) return PublishResult::kCouldNotCreate;
  return PublishResult::kPublished;
}

#endif

}  // namespace

PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           PublishTemporary temporary) {
#ifdef _WIN32
  // Windows filesystems cannot hold a file without a name.
  (void)temporary;
  return publish_windows(path, produce, false);
#else
  const std::string directory = directory_of(path);
  if (temporary == PublishTemporary::kUnnamedWherePossible) {
    const int fd = open_unnamed(directory);
    if (fd >= 0) return publish_unnamed(fd, path, produce);
  }
  return publish_named(directory, path, produce, false);
#endif
}

PublishResult replace_file(const std::string& path, const std::function<void(ByteSink&)>& produce) {
#ifdef _WIN32
  return publish_windows(path, produce, true);
#else
  // A file without a name cannot be moved over another: it has a name here.
  return publish_named(directory_of(path), path, produce, true);
#endif
}

void abandon_temporary_file() {
  const auto name = g_temporary_name.exchange(nullptr);
#ifdef _WIN32
  if (name != nullptr) DeleteFileW(name);
#else
  if (name != nullptr) ::unlink(name);
#endif
}

PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce) {
  return publish_file(path, produce, PublishTemporary::kUnnamedWherePossible);
}

PublishResult publish_bytes(const std::string& path, std::string_view bytes) {
  return publish_file(path,
                      [bytes](ByteSink& sink) { put_bytes(sink, bytes.data(), bytes.size()); });
}

}  // namespace tarnvel
