#include "tools/tarnvel-lsp/lsp_tool.h"

#include <charconv>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "model/version.h"
#include "tools/tarnvel-lsp/preview_command.h"
#include "tools/tarnvel-lsp/transport.h"

namespace tarnvel::lsp {
namespace {

constexpr std::string_view kUsage = "usage: tarnvel-lsp [--stdio] [--debounce=MS]\n";

// What the reading thread hands over: frames, and the end of the input.
struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::pair<FrameStatus, std::string>> frames;
  bool ended = false;
  bool posted = false;  // another thread posted a task to the server
};

}  // namespace

int serve(std::istream& in, std::ostream& out, ServerOptions options,
          const std::function<void(Server&)>& setup) {
  Server server(
      [&out](const Json& message) {
        // Texts of a document may hold bytes that are not UTF-8 where a
        // message quotes part of a character; they are replaced.
        out << frame(message.dump(-1, ' ', false, Json::error_handler_t::replace));
        out.flush();
      },
      options);
  if (setup) setup(server);

  // Reading std::cin would flush the stream tied to it (std::cout) from the
  // reading thread while this one writes to it: untied, only this thread
  // touches `out`.
  in.tie(nullptr);
  // The inbox outlives this call when the reader is still blocked in a read
  // as the server exits: the thread is detached and owns a share of it.
  auto inbox = std::make_shared<Inbox>();
  server.set_waker([inbox] {
    std::lock_guard<std::mutex> lock(inbox->mutex);
    inbox->posted = true;
    inbox->arrived.notify_one();
  });
  std::thread reader([inbox, &in] {
    std::string body;
    for (;;) {
      const FrameStatus status = read_frame(in, body);
      std::lock_guard<std::mutex> lock(inbox->mutex);
      if (status == FrameStatus::kEnd) {
        inbox->ended = true;
        inbox->arrived.notify_one();
        return;
      }
      inbox->frames.emplace_back(status, std::move(body));
      body.clear();
      inbox->arrived.notify_one();
    }
  });

  bool ended = false;
  while (!server.exited() && !ended) {
    std::deque<std::pair<FrameStatus, std::string>> frames;
    {
      std::unique_lock<std::mutex> lock(inbox->mutex);
      const auto ready = [&] { return !inbox->frames.empty() || inbox->ended || inbox->posted; };
      const std::optional<Clock::time_point> due = server.next_due();
      if (due) {
        inbox->arrived.wait_until(lock, *due, ready);
      } else {
        inbox->arrived.wait(lock, ready);
      }
      frames.swap(inbox->frames);
      ended = inbox->ended;
      inbox->posted = false;
    }
    server.run_posted();
    std::vector<std::string> bodies;
    for (auto& [status, body] : frames) {
      if (status == FrameStatus::kBadFrame) {
        server.receive_all(bodies);
        bodies.clear();
        server.receive_bad_frame();
      } else {
        bodies.push_back(std::move(body));
      }
    }
    server.receive_all(bodies);
    if (server.exited()) break;
    // A change that arrived while the last check ran replaces that check's
    // document before it is checked: messages are taken first.
    bool more = false;
    {
      std::lock_guard<std::mutex> lock(inbox->mutex);
      more = !inbox->frames.empty();
    }
    if (!more) server.run_due(Clock::now());
  }
  if (ended && !server.exited()) {
    reader.join();
    return 1;
  }
  // The client may keep its end open after exit; the reader stays blocked
  // in its read until the process ends.
  reader.detach();
  server.set_waker({});
  return server.exit_status();
}

int run_lsp(int argc, const char* const* argv, std::istream& in, std::ostream& out,
            std::ostream& err) {
  ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      out << kUsage
          << "A language server for briefing sources: the Language Server Protocol\n"
             "over standard input and output.\n\n"
             "Options:\n"
             "  --stdio         talk over standard input and output (the default)\n"
             "  --debounce=MS   check a document MS milliseconds after its last change\n"
             "                  (by default, at once for a document checked in a few\n"
             "                  milliseconds; half its last checks' time for a larger one)\n"
             "  --help          show this help\n"
             "  --version       show the version\n"
             "  --              end the options (no argument may follow)\n\n"
             "Exit status:\n"
             "  0  the editor sent shutdown and then exit\n"
             "  1  the editor sent exit without shutdown, or the input ended without exit\n"
             "  2  a usage error\n";
      return 0;
    }
    if (arg == "--version") {
      out << "tarnvel-lsp " << TARNVEL_VERSION << '\n';
      return 0;
    }
    if (arg == "--stdio") continue;
    if (arg == "--") {
      if (i + 1 == argc) break;
      err << "tarnvel-lsp: takes no argument, not '" << argv[i + 1] << "'\n" << kUsage;
      return 2;
    }
    if (arg.rfind("--debounce=", 0) == 0) {
      const std::string_view value = arg.substr(11);
      unsigned milliseconds = 0;
      const auto result = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
      if (result.ec != std::errc() || result.ptr != value.data() + value.size() || value.empty()) {
        err << "tarnvel-lsp: --debounce takes a number of milliseconds, not '" << value << "'\n"
            << kUsage;
        return 2;
      }
      options.debounce = std::chrono::milliseconds(milliseconds);
      continue;
    }
    err << "tarnvel-lsp: unknown option '" << arg << "'\n" << kUsage;
    return 2;
  }
  return serve(in, out, options, install_preview);
}

}  // namespace tarnvel::lsp
