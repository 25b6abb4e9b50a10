// Publishing an output file whole. The platform's part is kept to a few
// pieces: open_unnamed, close_would_succeed and link_unnamed for a file
// without a name; NamedTemporary, SignalsHeld and SignalCleanup for one
// under a temporary name. publish_unnamed, publish_named and replace_named
// only put them together. On Windows the file always has a temporary name:
// NamedTemporary and a console handler there, put together by
// publish_windows.
//
// Every way that fails notes the reason (an errno value) in `error`, taken
// where the failure happened, before destructors and cleanup could change
// errno; the public functions hand it on in errno.
#include "platform/publish.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

// A close the unit tests asked to fail (fail_next_close_for_testing), or 0.
std::atomic<int> g_close_failure{0};

// `closed`, what a close of a finished file reported, unless the unit tests
// asked that close to fail; then false with errno set.
bool close_reported(bool closed) {
  const int error = g_close_failure.exchange(0);
  if (error == 0) return closed;
  errno = error;
  return false;
}

// Runs `produce` into a sink on `fd` and hands the last pending bytes to the
// file. False, with the reason in `error`, when any write failed.
bool produce_into(int fd, const std::function<void(ByteSink&)>& produce, int& error) {
  ByteSink sink;
  sink.fd = fd;
  produce(sink);
  if (flush_sink(sink)) return true;
  error = sink.error != 0 ? sink.error : EIO;
  return false;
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

// The errno value nearest to a Windows error, for the tools' messages.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    default:
      return EIO;
  }
}

// A file being written under a temporary name.
class NamedTemporary {
 public:
  // Creates the file in the folder of `path`; `fd` stays -1 when that fails,
  // with the reason in `error`.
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
        error = errno_of(GetLastError());
        if (error == EEXIST) continue;
        return;
      }
      fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (fd < 0) {
        error = errno;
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
      // The console handler (or an uncaught exception) holds the name and
      // the process is ending: the name must outlive the handler's use of it.
      Sleep(INFINITE);
    }
    if (!moved_) DeleteFileW(name_.c_str());
  }
  NamedTemporary(const NamedTemporary&) = delete;
  NamedTemporary& operator=(const NamedTemporary&) = delete;

  // Hands what the file holds to the disk; false with errno set.
  bool flush_to_disk() const { return _commit(fd) == 0; }
  // Closes the file; false, with errno set, when the close reports a failed
  // write.
  bool close() {
    const int closing = fd;
    fd = -1;
    return close_reported(_close(closing) == 0);
  }
  // Moves the file to `path` with MoveFileExW's `flags`; without
  // MOVEFILE_REPLACE_EXISTING it fails when anything stands there. False
  // with the reason in `error`.
  bool move_to(const std::wstring& path, DWORD flags) {
    moved_ = MoveFileExW(name_.c_str(), path.c_str(), flags) != 0;
    if (!moved_) error = errno_of(GetLastError());
    return moved_;
  }

  int fd = -1;
  int error = 0;

 private:
  std::wstring name_;
  bool moved_ = false;
};

PublishResult publish_windows(const std::string& path,
                              const std::function<void(ByteSink&)>& produce, int& error) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) {
    error = EINVAL;
    return PublishResult::kCouldNotCreate;
  }
  NamedTemporary file(wide);
  if (file.fd < 0) {
    error = file.error;
    return PublishResult::kCouldNotCreate;
  }
  bool written = produce_into(file.fd, produce, error);
  if (!file.close() && written) {
    error = errno;
    written = false;
  }
  if (!written) return PublishResult::kCouldNotWrite;
  if (!file.move_to(wide, 0)) {
    error = file.error;
    return PublishResult::kCouldNotCreate;
  }
  return PublishResult::kPublished;
}

// Something other than a regular file stands at `path`: a folder, or a
// reparse point (a symbolic link or a junction).
bool other_than_file_at(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

PublishResult replace_windows(const std::string& path,
                              const std::function<void(ByteSink&)>& produce, int& error) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) {
    error = EINVAL;
    return PublishResult::kCouldNotCreate;
  }
  if (other_than_file_at(wide)) {
    error = EEXIST;
    return PublishResult::kNotRegularFile;
  }
  NamedTemporary file(wide);
  if (file.fd < 0) {
    error = file.error;
    return PublishResult::kCouldNotCreate;
  }
  bool written = produce_into(file.fd, produce, error);
  if (written && !file.flush_to_disk()) {
    error = errno;
    written = false;
  }
  if (!file.close() && written) {
    error = errno;
    written = false;
  }
  if (!written) return PublishResult::kCouldNotWrite;
  if (other_than_file_at(wide)) {
    error = EEXIST;
    return PublishResult::kNotRegularFile;
  }
  if (!file.move_to(wide, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = file.error;
    return PublishResult::kCouldNotCreate;
  }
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

extern "C" void remove_temporary_and_reraise(int signal_number) {
  const int saved_errno = errno;
  const char* name = g_temporary_name.exchange(nullptr);
  if (name != nullptr) ::unlink(name);
  if (signal_number > 0 && signal_number < NSIG) {
    ::sigaction(signal_number, &g_previous_actions[signal_number], nullptr);
  }
  // The signal is blocked while its handler runs: it takes its previous
  // action (by default, ending the process) as soon as the handler returns.
  // raise() sends it to this thread, which is where the handler runs.
  ::raise(signal_number);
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
    action.sa_handler = remove_temporary_and_reraise;
    action.sa_mask = cleanup_signal_set();
    action.sa_flags = SA_RESTART;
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
  if (file.fd < 0) {
    error = file.error;
    return PublishResult::kCouldNotCreate;
  }
  bool written = produce_into(file.fd, produce, error);
  if (!file.close() && written) {
    error = errno;
    written = false;
  }
  if (!written) return PublishResult::kCouldNotWrite;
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
  SignalCleanup cleanup;
  NamedTemporary file(directory);
  if (file.fd < 0) {
    error = file.error;
    return PublishResult::kCouldNotCreate;
  }
  bool written = produce_into(file.fd, produce, error);
  if (written && before == Standing::kRegularFile && permissions == ReplacePermissions::kKeep &&
      ::fchmod(file.fd, old_permissions) != 0) {
    error = errno;
    written = false;
  }
  // The new bytes reach the disk before the name does, so that a crash
  // leaves the old file or the new one, never an empty file at the name.
  // A filesystem that cannot sync (EINVAL) keeps its files in memory anyway.
  if (written && ::fsync(file.fd) != 0 && errno != EINVAL) {
    error = errno;
    written = false;
  }
  if (!file.close() && written) {
    error = errno;
    written = false;
  }
  if (!written) return PublishResult::kCouldNotWrite;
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

#endif

}  // namespace

PublishResult publish_file(const std::string& path, const std::function<void(ByteSink&)>& produce,
                           PublishTemporary temporary) {
  int error = 0;
  PublishResult result;
#ifdef _WIN32
  // Windows filesystems cannot hold a file without a name.
  (void)temporary;
  result = publish_windows(path, produce, error);
#else
  const std::string directory = directory_of(path);
  const int fd =
      temporary == PublishTemporary::kUnnamedWherePossible ? open_unnamed(directory) : -1;
  result = fd >= 0 ? publish_unnamed(fd, path, produce, error)
                   : publish_named(directory, path, produce, error);
#endif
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
  PublishResult result;
#ifdef _WIN32
  // The new file takes the folder's default security, whatever `permissions`.
  (void)permissions;
  result = replace_windows(path, produce, error);
#else
  result = replace_named(directory_of(path), path, produce, permissions, error);
#endif
  if (result != PublishResult::kPublished) errno = error != 0 ? error : EIO;
  return result;
}

PublishResult replace_bytes(const std::string& path, std::string_view bytes,
                            ReplacePermissions permissions) {
  return replace_file(
      path, [bytes](ByteSink& sink) { put_bytes(sink, bytes.data(), bytes.size()); }, permissions);
}

void abandon_temporary_file() {
  const auto name = g_temporary_name.exchange(nullptr);
#ifdef _WIN32
  if (name != nullptr) DeleteFileW(name);
#else
  if (name != nullptr) ::unlink(name);
#endif
}

void fail_next_close_for_testing(int error) { g_close_failure.store(error); }

}  // namespace tarnvel
