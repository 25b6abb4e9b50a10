#include "platform/tool_main.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include "platform/files.h"
#include "platform/memory_reserve.h"
#include "platform/publish.h"

namespace tarnvel {
namespace {

// std::cout's buffer: bytes for descriptor 1, handed on in blocks. The first
// failed write is remembered with its reason, and every later byte dropped.
class StandardOutput : public std::streambuf {
 public:
  StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }

  // Hands on what is pending; false once any write has failed.
  bool flush() {
    const char* from = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    if (left > 0) written_ = true;
    while (left > 0 && error_ == 0) {
      const long wrote = write_some(1, from, left);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        error_ = wrote < 0 ? errno : EIO;
        break;
      }
      from += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  // Flushes and closes descriptor 1. The reason of the first failure, or 0.
  int close() {
    flush();
    if (closed_) return error_;
    closed_ = true;
    errno = 0;
    if (!close_file(1) && error_ == 0 && (written_ || errno != EBADF)) {
      error_ = errno != 0 ? errno : EIO;
    }
    return error_;
  }

  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!flush() || closed_) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* from, std::streamsize count) override {
    std::streamsize done = 0;
    while (done < count) {
      if (pptr() == epptr() && !flush()) return done;
      if (closed_) return done;
      const std::streamsize room = epptr() - pptr();
      const std::streamsize take = count - done < room ? count - done : room;
      std::memcpy(pptr(), from + done, static_cast<std::size_t>(take));
      pbump(static_cast<int>(take));
      done += take;
    }
    return done;
  }

  int sync() override { return flush() ? 0 : -1; }

 private:
  char buffer_[1 << 16];
  int error_ = 0;
  bool written_ = false;
  bool closed_ = false;
};

const ToolInfo* g_tool = nullptr;
// Never destroyed: std::cout may be flushed while the process ends.
StandardOutput* g_standard_output = nullptr;

// Writes the pieces one after the other, without allocating.
void write_all(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const long wrote = write_some(fd, text, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
}

// "Out of memory." where the tool's messages go, without allocating.
void print_out_of_memory() {
  if (g_tool == nullptr || g_tool->messages_on_standard_output) {
    report_out_of_memory();
    return;
  }
  write_all(2, g_tool->name);
  write_all(2, ": Out of memory.\n");
}

#ifdef _WIN32
// The console's output code page before the tool set it to UTF-8, or 0.
UINT g_console_code_page = 0;

void restore_console() {
  if (g_console_code_page != 0) SetConsoleOutputCP(g_console_code_page);
  g_console_code_page = 0;
}

// While standard output is a console, it shows UTF-8.
void console_shows_utf8() {
  DWORD mode;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return;
  const UINT before = GetConsoleOutputCP();
  if (before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_console_code_page = before;
}

std::string narrow_utf8(const wchar_t* wide) {
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 1) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), needed, nullptr, nullptr);
  text.pop_back();  // the terminator
  return text;
}
#else
void restore_console() {}
#endif

// Taken by the first thread that ends the process on an uncaught
// exception; another that follows (two threads may run out of memory at
// once) waits for that end instead of reporting too.
std::atomic_flag g_ending = ATOMIC_FLAG_INIT;

// Ends the process on an exception that nothing caught: std::bad_alloc is
// running out of memory, reported as such; anything else aborts as it would
// have. Either way a publication's temporary file goes first.
[[noreturn]] void end_on_uncaught_exception() {
  if (g_ending.test_and_set()) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  abandon_temporary_file();
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      print_out_of_memory();
      restore_console();
      std::_Exit(1);
    } catch (...) {
    }
  }
  restore_console();
  std::abort();
}

#ifndef _WIN32
// A closed standard descriptor gets /dev/null, read-only, in its place.
void fill_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) {
      // Lower numbers are open, so this one took the lowest free number: it
      // can only be `fd` unless something raced; then it is given up.
      ::close(opened);
    }
  }
}
#endif

// The arguments as UTF-8: on Windows from the UTF-16 command line, elsewhere
// as given.
class Arguments {
 public:
  Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
      for (int i = 0; i < count; ++i) strings_.push_back(narrow_utf8(wide[i]));
      LocalFree(wide);
      for (const std::string& text : strings_) pointers_.push_back(text.c_str());
      pointers_.push_back(nullptr);
      return;
    }
#endif
    pointers_.assign(argv, argv + argc);
    pointers_.push_back(nullptr);
  }
  int count() const { return static_cast<int>(pointers_.size()) - 1; }
  const char* const* values() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<const char*> pointers_;
};

// Flushes and closes standard output and looks at standard error: the
// status the process ends with.
int finish(int status) {
  const int error = g_standard_output->close();
  if (error != 0) {
    write_all(2, g_tool->name);
    write_all(2, ": cannot write standard output: ");
    write_all(2, std::strerror(error));
    write_all(2, "\n");
    status = 1;
  }
  std::cerr.flush();
  if (!std::cerr && status == 0) status = 1;
  restore_console();
  return status;
}

}  // namespace

bool flushed_intact(std::ostream& out) {
  out.flush();
  if (!out) return false;
  return out.rdbuf() != g_standard_output || g_standard_output->error() == 0;
}

int run_tool_main(int argc, char** argv, const ToolInfo& tool, ToolBody body) {
  g_tool = &tool;
  if (!reserve_memory_for_failure()) {
    print_out_of_memory();
    return 1;
  }
  std::set_terminate(end_on_uncaught_exception);
#ifndef _WIN32
  fill_closed_standard_descriptors();
#endif
  prepare_process();
  int status;
  try {
    std::ios::sync_with_stdio(false);
    g_standard_output = new StandardOutput;
    std::cout.rdbuf(g_standard_output);
#ifdef _WIN32
    console_shows_utf8();
#endif
    const Arguments arguments(argc, argv);
    status = body(arguments.count(), arguments.values());
  } catch (const std::bad_alloc&) {
    if (g_standard_output != nullptr) g_standard_output->flush();
    print_out_of_memory();
    status = 1;
  }
  if (g_standard_output == nullptr) return status;
  return finish(status);
}

}  // namespace tarnvel
