// The few file and process operations that differ between POSIX systems and
// Windows. Everything else in tarnvel_core reads and writes through these, so
// a briefing file, a source and the listing are the same bytes everywhere:
// files are always opened in binary mode and nothing translates line ends.
//
// Paths are byte strings, used as the command line gave them. On Windows
// they are UTF-8 (the tools' entry point takes the command line as UTF-16
// and converts it, see tool_main.h), so that any name a Windows filesystem
// holds gets through, and they are widened to UTF-16 for every system call
// (wide_path); the narrow, code-page functions are never used for a path.
#ifndef TARNVEL_PLATFORM_FILES_H_
#define TARNVEL_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <signal.h>
#endif

namespace tarnvel {

// Opens an existing file for reading. -1 with errno set when it cannot be
// opened or is a directory (EISDIR).
int open_for_reading(const char* path);

// The size of the regular file open on `fd`, or -1 for anything else.
long long file_size(int fd);

// Reads the rest of the file open on `fd` onto `bytes`, sized by the file's
// length first so that the bytes are stored once. False with errno set when
// a read fails.
bool read_whole_file(int fd, std::string& bytes);

// The whole file at `path` onto `bytes`; false when it cannot be opened (a
// directory cannot) or read.
bool read_file_at(const std::string& path, std::string& bytes);

// The most bytes worth reading from an input that begins with `head`, for a
// format whose counts and lengths bound its size; 0 when `head` already
// decides what the input is, so that nothing after it matters.
using ReadLimit = std::uint64_t (*)(std::string_view head);

// read_whole_file bounded by `limit`, asked on the empty head, then again
// each time the bytes have doubled: true once the file ends or `limit`
// gives 0; false with errno EFBIG, without reading to the end, once the
// bytes pass what it gives (a regular file whose size does, before reading
// anything). An endless input (a device, a pipe) is read no further than
// twice the bound, plus a block.
bool read_whole_file(int fd, std::string& bytes, ReadLimit limit);

// True when standard output is a terminal.
bool output_is_terminal();

// True when standard error is a terminal.
bool error_is_terminal();

// Creates a new, empty file for writing. -1 when it cannot be created,
// including when anything at all already stands at `path`: nothing is ever
// truncated or replaced.
int create_new_file(const std::string& path);

// One read of at most `size` bytes: the count read, 0 at the end of the
// file, or -1 with errno set.
long read_some(int fd, void* into, std::size_t size);

// One read of at most `size` bytes at `offset` of the file, leaving where
// other reads of `fd` go untouched on POSIX (on Windows, only one thread may
// read `fd`): the count read, 0 at the end, or -1 with errno set.
long read_at(int fd, void* into, std::size_t size, unsigned long long offset);

// A pipe, both ends kept from child processes: fds[0] to read, fds[1] to
// write, both binary. False with errno set.
bool make_pipe(int fds[2]);

// One write of at most `size` bytes: the count written, or -1 with errno set.
long write_some(int fd, const void* from, std::size_t size);

// False when closing reports a failure (a write that did not reach the file).
bool close_file(int fd);

// Closes a descriptor however the scope that holds it ends, unless `fd` is
// -1 by then.
struct FileCloser {
  explicit FileCloser(int descriptor) : fd(descriptor) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() {
    if (fd >= 0) close_file(fd);
  }
  int fd;
};

// Removes a file; false when it could not be removed.
bool remove_file(const std::string& path);

// True when anything at all stands at `path`: a file of any kind, one that
// cannot be read, a directory or a dangling link. A name that cannot even be
// looked up names nothing.
bool path_taken(const std::string& path);

// What stands at `path`, the name itself and not what a link there leads to.
enum class PathKind { kNothing, kRegularFile, kOther };
PathKind path_kind(const std::string& path);

// Prepares the process before anything is printed: standard output and
// error carry their bytes unchanged (binary mode on Windows), and on POSIX a
// file-size limit makes a write fail instead of killing the program midway
// through an output file.
void prepare_process();

// Reads standard input as bytes: on Windows the C runtime would otherwise
// drop the carriage returns of the protocol's CR-LF header lines and count
// a body's CR-LF as one byte.
void prepare_binary_input();

// While alive, the threads this thread starts block every signal, for their
// whole life: a signal sent to the process is then taken by the main thread,
// which may hold it back while it creates or renames a temporary file (see
// publish.h), and never by a helper thread in that moment. Does nothing on
// Windows, whose console events run on a thread of their own.
class SignalsBlockedInNewThreads {
 public:
  SignalsBlockedInNewThreads();
  ~SignalsBlockedInNewThreads();
  SignalsBlockedInNewThreads(const SignalsBlockedInNewThreads&) = delete;
  SignalsBlockedInNewThreads& operator=(const SignalsBlockedInNewThreads&) = delete;

 private:
#ifndef _WIN32
  sigset_t previous_;
#endif
};

#ifdef _WIN32
// `path`, UTF-8, widened to UTF-16 for the system's wide-character calls.
// Empty when it is not valid UTF-8.
std::wstring wide_path(const std::string& path);
#endif

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_FILES_H_
