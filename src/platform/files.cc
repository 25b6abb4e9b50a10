/*
 * Gives the rest of the program one set of file, pipe, terminal and process functions, written
 * once for Windows and once for POSIX. Opening functions return a descriptor or -1, and the caller
 * closes it with close_file. read_some and write_some may move fewer bytes than asked, so callers
 * loop, as the read_whole_file functions at the end do on top of either half.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarnvel {

#ifdef _WIN32

namespace {

// The C runtime counts bytes in an unsigned int; larger requests are split
// by the callers' loops.
unsigned int clamp_count(std::size_t size) {
  // The runtime's read and write return an int, so a larger count could not be reported back.
  return static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
}

}  // namespace

// Converts a UTF-8 path for the wide Windows calls. An empty result means failure, which covers an
// empty path, one too long for an int length and malformed UTF-8; callers must test for it before
// using the path.
std::wstring wide_path(const std::string& path) {
  if (path.empty() || path.size() > INT_MAX) return {};
  const int length = static_cast<int>(path.size());
  // The first call only measures and the second fills the string. The length is passed explicitly,
  // so no closing zero is counted; the string adds its own.
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, wide.data(), needed);
  return wide;
}

int open_for_reading(const char* path) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return -1;
  // Binary mode keeps CR-LF pairs and Ctrl-Z bytes as they are in the file, and the no-inherit
  // flag keeps the descriptor out of child processes.
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    // Windows refuses to open a folder as "access denied"; say what it is.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
    return -1;
  }
  struct _stat64 status;
  const bool stated = _fstat64(fd, &status) == 0;
  if (!stated || (status.st_mode & _S_IFMT) == _S_IFDIR) {
    // Saved first, because closing may change errno before the caller reads it.
    const int saved = stated ? EISDIR : errno;
    _close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Returns -1 for pipes, devices and failures, which is different from the 0 of an empty regular
// file.
long long file_size(int fd) {
  struct _stat64 status;
  if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return -1;
  return status.st_size;
}

bool output_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

bool error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

int create_new_file(const std::string& path) {
  const std::wstring wide = wide_path(path);
  if (wide.empty()) return -1;
  // Creating with the exclusive flag fails when the name exists, so nothing is overwritten.
  return _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

long read_some(int fd, void* into, std::size_t size) { return _read(fd, into, clamp_count(size)); }

long write_some(int fd, const void* from, std::size_t size) {
  return _write(fd, from, clamp_count(size));
}

// Moves the descriptor's position and then reads, in two steps. Don't mix it with sequential reads
// or call it from two threads on one descriptor; the POSIX version leaves the position alone.
long read_at(int fd, void* into, std::size_t size, unsigned long long offset) {
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return read_some(fd, into, size);
}

bool make_pipe(int fds[2]) { return _pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT) == 0; }

bool close_file(int fd) { return _close(fd) == 0; }

bool remove_file(const std::string& path) {
  const std::wstring wide = wide_path(path);
  return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

// False also covers a path that could not be looked up, so it is a hint; the exclusive flag in
// create_new_file is what decides.
bool path_taken(const std::string& path) {
  const std::wstring wide = wide_path(path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

PathKind path_kind(const std::string& path) {
  const std::wstring wide = wide_path(path);
  const DWORD attributes =
      wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNothing;
  // Folders, links and junctions (reparse points) and devices are not files.
  const DWORD not_a_file =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  return (attributes & not_a_file) == 0 ? PathKind::kRegularFile : PathKind::kOther;
}

// Windows threads have no signal mask, so there is nothing to block or restore.
SignalsBlockedInNewThreads::SignalsBlockedInNewThreads() = default;
SignalsBlockedInNewThreads::~SignalsBlockedInNewThreads() = default;

void prepare_process() {
  // Without this the C runtime would turn every "\n" of the listing and of
  // the messages into CR-LF, and the bytes printed would differ from those
  // on other systems.
  std::fflush(stdout);
  // The flush comes first so that text already buffered still goes out in the mode it was written
  // for.
  _setmode(_fileno(stdout), _O_BINARY);
  std::fflush(stderr);
  _setmode(_fileno(stderr), _O_BINARY);
}

// In text mode a Ctrl-Z byte would end the input early and CR-LF would shrink to a newline.
void prepare_binary_input() { _setmode(_fileno(stdin), _O_BINARY); }

#else  // POSIX

int open_for_reading(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  // Opening a folder for reading succeeds on POSIX, so it has to be recognised here and turned
  // into EISDIR.
  const bool stated = ::fstat(fd, &status) == 0;
  if (!stated || S_ISDIR(status.st_mode)) {
    const int saved = stated ? EISDIR : errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

long long file_size(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size;
}

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

bool error_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

int create_new_file(const std::string& path) {
  // O_EXCL: never truncate or replace anything, even a file that appeared
  // after an earlier existence check.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long read_some(int fd, void* into, std::size_t size) { return ::read(fd, into, size); }

long write_some(int fd, const void* from, std::size_t size) { return ::write(fd, from, size); }

long read_at(int fd, void* into, std::size_t size, unsigned long long offset) {
  // Fails on a pipe, which has no offsets to read at.
  return ::pread(fd, into, size, static_cast<off_t>(offset));
}

bool make_pipe(int fds[2]) {
  // Sets close-on-exec as the pipe is made, so a child started by another thread in between can't
  // inherit it.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
#if defined(F_SETPIPE_SZ)
  // A megabyte in the pipe lets the writer run further ahead of the reader,
  // with fewer switches between them; where the system refuses, the default
  // size serves.
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
  return true;
}

bool close_file(int fd) { return ::close(fd) == 0; }

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool path_taken(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a link whose target is gone still counts as taken.
  return ::lstat(path.c_str(), &status) == 0;
}

PathKind path_kind(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return PathKind::kNothing;
  // A symbolic link is kOther even when it leads to a regular file.
  return S_ISREG(status.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
}

// With the signal ignored, a write past the file size limit fails with EFBIG instead of ending the
// process.
void prepare_process() { std::signal(SIGXFSZ, SIG_IGN); }

void prepare_binary_input() {}

// A new thread inherits the mask of the thread that creates it. The object must therefore live
// while the threads are started, and be destroyed on the thread that made it, whose old mask it
// puts back.
SignalsBlockedInNewThreads::SignalsBlockedInNewThreads() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsBlockedInNewThreads::~SignalsBlockedInNewThreads() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

#endif

bool read_whole_file(int fd, std::string& bytes) {
  const long long size = file_size(fd);
  // The size is only a hint for the reservation. The loop reads until the end, so pipes and files
  // that grow meanwhile work as well.
  if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  for (;;) {
    const long got = read_some(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Appends to what the string already holds; on a failed read the part read so far stays in it.
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool read_file_at(const std::string& path, std::string& bytes) {
  const int fd = open_for_reading(path.c_str());
  if (fd < 0) return false;
  const bool read = read_whole_file(fd, bytes);
  close_file(fd);
  return read;
}

// Reads to the end under a bound that the caller's function works out from the bytes so far. A
// bound of 0 stops the reading with success, and going past any other bound fails with EFBIG.
bool read_whole_file(int fd, std::string& bytes, ReadLimit limit) {
  std::uint64_t most = limit(bytes);
  const long long size = file_size(fd);
  // Refuses by size before reading: with 4 bytes held, a file of 100 and a bound of 50, 104 is too
  // much.
  if (most != 0 && size > 0 && bytes.size() + static_cast<std::uint64_t>(size) > most) {
    errno = EFBIG;
    return false;
  }
  if (size > 0) bytes.reserve(bytes.size() + static_cast<std::size_t>(size));
  char buffer[1 << 16];
  // The bound is asked for again once the bytes have more than doubled, not at each block: from
  // empty, at 65536 bytes and then not before 196608.
  std::size_t next_ask = 2 * bytes.size() + sizeof buffer;
  for (;;) {
    if (most == 0) return true;
    // Exactly the bound is allowed. One block may overshoot it, and is caught here before the end
    // of the input can count as success.
    if (bytes.size() > most) {
      errno = EFBIG;
      return false;
    }
    if (bytes.size() >= next_ask) {
      most = limit(bytes);
      next_ask = 2 * bytes.size() + sizeof buffer;
      // Goes back so that the new bound is tested before another read.
      continue;
    }
    const long got = read_some(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Grown by doubling, but never past the bound and a block: an input cut
    // off at the bound holds no more memory than it.
    const std::size_t needed = bytes.size() + static_cast<std::size_t>(got);
    if (needed > bytes.capacity()) {
      // The bytes held are within the bound here and a read adds at most one block, so the cap is
      // never below what is needed.
      bytes.reserve(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max(2 * bytes.capacity(), needed), most + sizeof buffer)));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace tarnvel
