#include "tools/tarnvel-preview/serve.h"

#ifdef TARNVEL_HAVE_PREVIEW_SERVER

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "preview_server/preview_server.h"

namespace tarnvel {
namespace {

std::optional<std::string> read_source_file(const std::string& file) {
  FileCloser input{open_for_reading(file.c_str())};
  if (input.fd < 0) return std::nullopt;
  std::string bytes;
  if (!read_whole_file(input.fd, bytes)) return std::nullopt;
  return bytes;
}

// The folder and the name of a path: editors save by writing a new file and
// renaming it over the old one, so the folder is watched for the name.
std::pair<std::string, std::string> split_path(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {".", file};
  return {slash == 0 ? "/" : file.substr(0, slash), file.substr(slash + 1)};
}

}  // namespace

bool preview_server_built() { return true; }

int serve_preview(const std::string& file, int port, std::ostream& out, std::ostream& err) {
  std::optional<std::string> source = read_source_file(file);
  if (!source) {
    err << file << ": error: cannot read: " << std::strerror(errno) << "\n";
    return 1;
  }
  const auto [folder, name] = split_path(file);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 ||
      inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
    err << file << ": error: cannot watch the file: " << std::strerror(errno) << "\n";
    if (watch >= 0) close(watch);
    return 1;
  }
  // The signals that end the server are taken from a descriptor, in the
  // same wait as the file's changes; the server's threads inherit the mask.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const int signals = signalfd(-1, &ending, SFD_CLOEXEC);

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
    close(watch);
    if (signals >= 0) close(signals);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return 1;
  }
  server.update(std::move(*source));
  {
    std::lock_guard<std::mutex> lock(printing);
    out << server.url() << std::endl;
  }

  pollfd waits[2] = {{watch, POLLIN, 0}, {signals, POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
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
    if ((waits[0].revents & POLLIN) == 0) continue;
    bool ours = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(watch, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name == event->name) ours = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (!ours) continue;
    // A file caught between its removal and its new copy is read at the
    // next event.
    if (std::optional<std::string> saved = read_source_file(file)) server.update(std::move(*saved));
  }
  server.stop();
  close(watch);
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
