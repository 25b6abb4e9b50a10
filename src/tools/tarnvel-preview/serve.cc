#include "tools/tarnvel-preview/serve.h"

#ifdef TARNVEL_HAVE_PREVIEW_SERVER

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "preview_server/preview_server.h"

namespace tarnvel {
namespace {

// The largest source the live preview reads: the language server's largest
// message, so that both doors of the preview take the same documents.
constexpr uint64_t kLargestSource = uint64_t{256} << 20;

uint64_t largest_source(std::string_view) { return kLargestSource; }

// The bytes of the source file, or false with why not. Only a regular file
// is read, and only up to kLargestSource: a FIFO saved at the name would
// hold open() and read() for good, and a device or a huge sparse file
// never ends. It is opened without blocking, then looked at.
bool read_source_file(const std::string& file, std::string& bytes, std::string& why,
                      std::string& opened) {
  FileCloser input{open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  // Where the file read is, whatever the path leads to by the time it is
  // looked at again.
  opened.clear();
  if (input.fd >= 0) {
    if (char* real = realpath(("/proc/self/fd/" + std::to_string(input.fd)).c_str(), nullptr)) {
      opened = real;
      std::free(real);
    }
  }
  struct stat info {};
  if (input.fd < 0 || fstat(input.fd, &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    why = "not a regular file";
    return false;
  }
  bytes.clear();
  if (!read_whole_file(input.fd, bytes, &largest_source)) {
    why = errno == EFBIG ? "larger than the 256 MiB the live preview reads" : std::strerror(errno);
    bytes.clear();
    return false;
  }
  return true;
}

// The folder and the name of a path: editors save by writing a new file and
// renaming it over the old one, so the folder is watched for the name.
std::pair<std::string, std::string> split_path(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {".", file};
  return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

// What the page shows instead of the assembler's message for a source
// read from `opened`, outside the folder that holds the name `file` (a
// symbolic link to elsewhere): the path and the reason, never a quote of a
// file the designer did not put there. Empty for a file inside.
std::string withheld_for(const std::string& file, const std::string& opened) {
  char* real_folder = realpath(split_path(file).first.c_str(), nullptr);
  if (real_folder != nullptr && !opened.empty()) {
    std::string folder = real_folder;
    if (folder.back() != '/') folder += '/';
    std::free(real_folder);
    if (opened.rfind(folder, 0) == 0) return {};
  } else {
    std::free(real_folder);
  }
  return file +
         " does not assemble; the message is not shown, since the file it leads to is outside "
         "its folder (tarnvel-check " +
         file + " gives it)";
}

// The folders that hold the source: the folder of its path, for the name
// (a symbolic link there may be replaced), and the folder of what the path
// resolves to, for the file an editor saves through the link.
class SourceWatch {
 public:
  explicit SourceWatch(std::string file) : file_(std::move(file)) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  }
  ~SourceWatch() {
    if (fd_ >= 0) close(fd_);
  }
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;

  int fd() const { return fd_; }
  bool watching() const { return !watched_.empty(); }

  // Watches the folders as the path resolves now; false with errno set
  // when a folder cannot be watched (it is gone).
  bool watch() {
    forget();
    if (fd_ < 0) return false;
    std::vector<std::string> paths = {file_};
    if (char* real = realpath(file_.c_str(), nullptr)) {
      if (file_ != real) paths.emplace_back(real);
      std::free(real);
    }
    for (const std::string& path : paths) {
      const auto [folder, name] = split_path(path);
      const int wd = inotify_add_watch(
          fd_, folder.c_str(),
          IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
      if (wd < 0) {
        const int error = errno;
        forget();
        errno = error;
        return false;
      }
      watched_.push_back({wd, name});
    }
    return true;
  }

  // Takes the waiting events: `changed` when one may have changed the
  // source, `lost` when a watched folder was moved or removed.
  void take(bool& changed, bool& lost) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) changed = lost = true;
        for (const Watched& w : watched_) {
          if (w.wd != event->wd) continue;
          if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0)
            lost = true;
          else if (event->len > 0 && w.name == event->name)
            changed = true;
        }
      }
    }
  }

 private:
  struct Watched {
    int wd;
    std::string name;
  };

  void forget() {
    for (const Watched& w : watched_) inotify_rm_watch(fd_, w.wd);
    watched_.clear();
  }

  std::string file_;
  int fd_ = -1;
  std::vector<Watched> watched_;
};

// How often a source whose folder went away is looked for again.
constexpr int kLookAgainMs = 1000;

// Blocks SIGINT and SIGTERM, keeping the mask before in `before`, and
// returns the descriptor they are then read from (negative when none could
// be made). The signals that end the server are taken from it in the same
// wait as the file's changes; the server's threads inherit the mask.
int take_ending_signals(sigset_t& before) {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  return signalfd(-1, &ending, SFD_CLOEXEC);
}

// Waits on the watched source and the ending signals until a signal comes,
// calling `read_again` for each save of the source; a folder that went away
// is followed again once it is back. `tell` tells the designer (the page
// too) what went wrong, `note` prints a line about the file.
template <typename ReadAgain, typename Tell, typename Note>
void follow_saves(SourceWatch& watch, int signals, const ReadAgain& read_again, const Tell& tell,
                  const Note& note) {
  pollfd waits[2] = {{watch.fd(), POLLIN, 0}, {signals, POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, watch.watching() ? -1 : kLookAgainMs) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waits[1].revents != 0) {
      // Taken, so that it is no longer pending when the mask is restored.
      signalfd_siginfo taken;
      if (read(signals, &taken, sizeof taken) < 0) {
        // Nothing more to take: the signal is gone either way.
      }
      break;
    }
    if (!watch.watching()) {
      // The folder went away: follow the path again once it is back.
      if (!watch.watch()) continue;
      note("watched again");
      read_again();
      continue;
    }
    if ((waits[0].revents & POLLIN) == 0) continue;
    bool changed = false;
    bool lost = false;
    watch.take(changed, lost);
    if (!changed && !lost) continue;
    // The path may resolve elsewhere now (a link replaced, a folder made
    // again): watch what it resolves to.
    if (!watch.watch()) {
      tell("no longer watched: its folder was moved or removed; saves show again once it is back");
      continue;
    }
    read_again();
  }
}

}  // namespace

bool preview_server_built() { return true; }

int serve_preview(const std::string& file, int port, std::ostream& out, std::ostream& err) {
  std::string source;
  std::string why;
  std::string opened;
  if (!read_source_file(file, source, why, opened)) {
    err << file << ": error: cannot read: " << why << "\n";
    return 1;
  }
  SourceWatch watch(file);
  if (!watch.watch()) {
    err << file << ": error: cannot watch the file: " << std::strerror(errno) << "\n";
    return 1;
  }
  sigset_t before;
  const int signals = take_ending_signals(before);

  std::mutex printing;
  PreviewServerOptions options;
  options.port = port;
  options.document_name = file;
  PreviewServer server(options);
  server.on_show_line([&](uint64_t line) {
    std::lock_guard<std::mutex> lock(printing);
    out << file << ":" << line << std::endl;
  });
  std::string error;
  if (signals < 0 || !server.start(error)) {
    err << "tarnvel-preview: error: " << (signals < 0 ? std::strerror(errno) : error) << "\n";
    if (signals >= 0) close(signals);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return 1;
  }
  server.update(std::move(source), withheld_for(file, opened));
  {
    std::lock_guard<std::mutex> lock(printing);
    out << server.url() << std::endl;
  }
  // A line about the file on standard error.
  const auto note = [&](const std::string& message) {
    std::lock_guard<std::mutex> lock(printing);
    err << file << ": " << message << std::endl;
  };
  const auto tell = [&](const std::string& message) {
    note(message);
    server.show_error(message);
  };
  const auto read_again = [&] {
    std::string saved;
    if (read_source_file(file, saved, why, opened)) {
      server.update(std::move(saved), withheld_for(file, opened));
    } else if (errno != ENOENT) {
      // A file caught between its removal and its new copy is read at the
      // next event; anything else is told, and the page keeps its briefing.
      tell("cannot read: " + why);
    }
  };

  follow_saves(watch, signals, read_again, tell, note);
  server.stop();
  close(signals);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return 0;
}

}  // namespace tarnvel

#else

namespace tarnvel {

bool preview_server_built() { return false; }

int serve_preview(const std::string&, int, std::ostream&, std::ostream& err) {
  err << "tarnvel-preview: error: this build has no live preview server (--serve needs "
         "cpp-httplib)\n";
  return 1;
}

}  // namespace tarnvel

#endif
