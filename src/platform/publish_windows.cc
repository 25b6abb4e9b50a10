// Publication on Windows: the file is always written under a temporary
// name beside the output (Windows filesystems cannot hold a file without a
// name) and moved to the output name once whole.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/publish_parts.h"

namespace tarnvel::publish_parts {
namespace {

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
  if (const auto failure = write_temporary(file, produce, error)) return *failure;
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
  // The new bytes reach the disk before the name does.
  const auto flush_to_disk = [](int fd) { return _commit(fd) == 0; };
  if (const auto failure = write_temporary(file, produce, flush_to_disk, error)) return *failure;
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

}  // namespace

uint64_t first_name_state() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 40);
}

PublishResult publish(const std::string& path, const std::function<void(ByteSink&)>& produce,
                      PublishTemporary, int& error) {
  return publish_windows(path, produce, error);
}

// The new file takes the folder's default security, whatever `permissions`.
PublishResult replace(const std::string& path, const std::function<void(ByteSink&)>& produce,
                      ReplacePermissions, int& error) {
  return replace_windows(path, produce, error);
}

void remove_temporary() {
  const wchar_t* name = g_temporary_name.exchange(nullptr);
  if (name != nullptr) DeleteFileW(name);
}

}  // namespace tarnvel::publish_parts
