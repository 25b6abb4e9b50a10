// The language server's latency, in-process: the time from a didChange to
// its publishDiagnostics for sources of about 5 KB (the bundled example),
// 100 KB and 1 MB, and the time of a hover and of a completion on the
// 100 KB one. The debounce is 0, so what is timed is the server's own work:
// applying the edit, checking the source and writing the diagnostics.
// Then the same edits as an editor sees them: frames written to the
// server's loop over a pipe, with its default wait before a check, until
// the publishDiagnostics of that version is read back.
//
//   tarnvel_bench_lsp EXAMPLE.B [RUNS [WAIT_MS]]
//
// WAIT_MS gives the loop a fixed wait instead (as --debounce does), for
// comparison with the fixed 50 ms of earlier versions.
//
// Then a didChange of K changes (K = 1, 1,000 and 16,000) on the 1 MB
// source: the notification taken by the server (its JSON read and the
// changes made, no check), the changes made by TextDocument::apply alone,
// and the same changes made one at a time with replace (a whole re-index
// each), as the server made them before.
//
// Prints one line per measurement: the median, the fastest and the slowest
// of RUNS runs (default 21), in milliseconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "check/check.h"
#include "tools/tarnvel-lsp/lsp_tool.h"
#include "tools/tarnvel-lsp/server.h"
#include "tools/tarnvel-lsp/transport.h"

using tarnvel::lsp::Clock;
using tarnvel::lsp::Json;
using tarnvel::lsp::Server;

namespace {

// The example grown to about `bytes`: its pages given again and again (each
// a copy of the example's first page), then its tags and texts.
std::string grown(const std::string& example, std::size_t bytes) {
  const std::size_t pages = example.find(":page_data");
  const std::size_t first_page = example.find(":page\n", pages);
  const std::size_t page_end = example.find(":epage\n", first_page) + 7;
  const std::size_t pages_end = example.find(":epage_data");
  const std::string head = example.substr(0, first_page);
  const std::string page = example.substr(first_page, page_end - first_page);
  const std::string tail = example.substr(pages_end);
  std::string source = head + example.substr(first_page, pages_end - first_page);
  while (source.size() + tail.size() < bytes) source += page;
  return source + tail;
}

struct Figures {
  double median, fastest, slowest;
};

Figures figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One end of a pipe as a stream buffer, for the server's loop as a client
// talks to it.
class PipeBuffer : public std::streambuf {
 public:
  explicit PipeBuffer(int fd) : fd_(fd) { setg(buffer_, buffer_, buffer_); }

 protected:
  int_type underflow() override {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    std::streamsize written = 0;
    while (written < size) {
      const ssize_t n = ::write(fd_, data + written, static_cast<std::size_t>(size - written));
      if (n <= 0) break;
      written += n;
    }
    return written;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  int fd_;
  char buffer_[65536];
};

// The edit of one digit on the line `minutes=12`, as a didChange.
Json digit_change(const std::string& uri, int version) {
  Json change;
  change["jsonrpc"] = "2.0";
  change["method"] = "textDocument/didChange";
  change["params"]["textDocument"] = {{"uri", uri}, {"version", version}};
  Json range;
  range["start"] = {{"line", 2}, {"character", 9}};
  range["end"] = {{"line", 2}, {"character", 10}};
  change["params"]["contentChanges"] =
      Json::array({{{"range", range}, {"text", version % 2 == 0 ? "3" : "2"}}});
  return change;
}

// didChange sent to publishDiagnostics of its version read, through the
// server's own loop and its default wait, for each source in turn.
int time_as_the_editor_sees_it(const std::vector<std::string>& sources, int runs,
                               tarnvel::lsp::ServerOptions options) {
  int to_server[2];
  int from_server[2];
  if (pipe(to_server) != 0 || pipe(from_server) != 0) return 1;
  // The loop's reading thread is left reading after exit: its stream lives
  // as long as the process.
  auto* server_in_buffer = new PipeBuffer(to_server[0]);
  auto* server_in = new std::istream(server_in_buffer);
  PipeBuffer server_out_buffer(from_server[1]);
  std::ostream server_out(&server_out_buffer);
  std::thread loop([&] {
    tarnvel::lsp::serve(*server_in, server_out, options);
    ::close(from_server[1]);
  });
  PipeBuffer client_in_buffer(from_server[0]);
  std::istream client_in(&client_in_buffer);
  const auto send = [&](const Json& message) {
    const std::string framed = tarnvel::lsp::frame(message.dump());
    return ::write(to_server[1], framed.data(), framed.size()) ==
           static_cast<ssize_t>(framed.size());
  };
  // Reads until the publishDiagnostics of `uri` at `version`.
  const auto published = [&](const std::string& uri, int version) {
    std::string body;
    while (tarnvel::lsp::read_frame(client_in, body) != tarnvel::lsp::FrameStatus::kEnd) {
      const Json message = Json::parse(body, nullptr, false);
      if (message.value("method", "") == "textDocument/publishDiagnostics" &&
          message["params"]["uri"] == uri && message["params"].value("version", -1) == version) {
        return true;
      }
    }
    return false;
  };
  send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", Json::object()}});
  int status = 0;
  for (std::size_t n = 0; n < sources.size() && status == 0; ++n) {
    const std::string uri = "file:///E" + std::to_string(n) + ".B";
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", sources[n]}}}}}});
    if (!published(uri, 1)) return 1;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      const int version = run + 2;
      const Clock::time_point start = Clock::now();
      send(digit_change(uri, version));
      if (!published(uri, version)) {
        status = 1;
        break;
      }
      times.push_back(since(start));
    }
    if (times.empty()) break;
    const Figures f = figures(times);
    std::printf("as the editor sees it        %7zu bytes: median %.2f ms (%.2f–%.2f), %s\n",
                sources[n].size(), f.median, f.fastest, f.slowest,
                options.debounce ? "fixed wait" : "adaptive wait");
  }
  send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shutdown"}});
  send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  ::close(to_server[1]);
  std::string rest;
  while (tarnvel::lsp::read_frame(client_in, rest) != tarnvel::lsp::FrameStatus::kEnd) {
  }
  loop.join();
  ::close(from_server[0]);
  return status;
}

// K one-character changes spread over `source`'s lines, each replacing
// the first character of a line by itself again, so that every position
// stays where it was for the changes after it.
std::vector<tarnvel::TextChange> spread_changes(const tarnvel::TextDocument& text, std::size_t k,
                                                std::vector<std::string>& texts) {
  std::vector<tarnvel::TextChange> changes;
  texts.clear();
  texts.reserve(k);
  const std::size_t lines = text.line_count() - 1;
  for (std::size_t i = 0; i < k; ++i) {
    const uint64_t line = (i * 7919) % lines;
    uint64_t start = 0;
    const std::string_view content =
        text.line_at(text.offset_of({line, 0}, tarnvel::PositionEncoding::kUtf8), &start);
    texts.emplace_back(content.substr(0, 1));
    tarnvel::TextChange change;
    change.text = texts.back();
    change.range.emplace(tarnvel::TextPosition{line, 0}, tarnvel::TextPosition{line, 1});
    changes.push_back(change);
  }
  return changes;
}

int time_batches(const std::string& source, int runs) {
  const tarnvel::TextDocument document(source);
  for (const std::size_t k : {std::size_t{1}, std::size_t{1000}, std::size_t{16000}}) {
    std::vector<std::string> texts;
    const std::vector<tarnvel::TextChange> changes = spread_changes(document, k, texts);
    Json body = {{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}};
    body["params"]["textDocument"] = {{"uri", "file:///B.B"}, {"version", 2}};
    Json& entries = body["params"]["contentChanges"] = Json::array();
    for (const tarnvel::TextChange& change : changes) {
      entries.push_back({{"range",
                          {{"start", {{"line", change.range->first.line}, {"character", 0}}},
                           {"end", {{"line", change.range->second.line}, {"character", 1}}}}},
                         {"text", change.text}});
    }
    const std::string message = body.dump();
    std::vector<double> received;
    std::vector<double> applied;
    std::vector<double> one_at_a_time;
    // The slow way is timed fewer times: at K = 16,000 a run takes seconds.
    const int slow_runs = k > 1000 ? std::min(runs, 3) : runs;
    for (int run = 0; run < runs; ++run) {
      Server server([](const Json&) {}, tarnvel::lsp::ServerOptions{std::chrono::hours(1)});
      server.receive(
          R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}}}})");
      Json open = {
          {"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params",
           {{"textDocument", {{"uri", "file:///B.B"}, {"version", 1}, {"text", source}}}}}};
      server.receive(open.dump());
      Clock::time_point start = Clock::now();
      server.receive(message, start);
      received.push_back(since(start));
      if (server.document("file:///B.B")->text() != source) return 1;

      tarnvel::TextDocument batch = document;
      start = Clock::now();
      batch.apply(changes, tarnvel::PositionEncoding::kUtf8);
      applied.push_back(since(start));
      if (batch.text() != source) return 1;

      if (run >= slow_runs) continue;
      tarnvel::TextDocument single = document;
      start = Clock::now();
      for (const tarnvel::TextChange& change : changes) {
        const uint64_t from =
            single.offset_of(change.range->first, tarnvel::PositionEncoding::kUtf8);
        single.replace(from,
                       single.offset_of(change.range->second, tarnvel::PositionEncoding::kUtf8),
                       change.text);
      }
      one_at_a_time.push_back(since(start));
      if (single.text() != source) return 1;
    }
    const Figures r = figures(received);
    const Figures a = figures(applied);
    const Figures o = figures(one_at_a_time);
    std::printf(
        "didChange of %5zu changes, %zu bytes: received %.2f ms (%.2f–%.2f), apply %.2f ms "
        "(%.2f–%.2f), one at a time %.2f ms (%.2f–%.2f, %zu runs)\n",
        k, source.size(), r.median, r.fastest, r.slowest, a.median, a.fastest, a.slowest, o.median,
        o.fastest, o.slowest, one_at_a_time.size());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarnvel_bench_lsp EXAMPLE.B [RUNS [WAIT_MS]]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string example(std::istreambuf_iterator<char>(in), {});
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;

  std::vector<std::string> sources;
  for (const std::size_t size : {std::size_t{0}, std::size_t{100} << 10, std::size_t{1} << 20}) {
    const std::string source = size == 0 ? example : grown(example, size);
    sources.push_back(source);
    std::size_t published = 0;
    std::size_t diagnostics = 0;
    std::size_t answered = 0;
    Server server(
        [&](const Json& message) {
          // Written out as the transport would.
          const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
          if (message.value("method", "") == "textDocument/publishDiagnostics") {
            ++published;
            diagnostics = message["params"]["diagnostics"].size();
          } else if (message.contains("id")) {
            answered += text.size() > 0;
          }
        },
        tarnvel::lsp::ServerOptions{std::chrono::milliseconds(0)});
    server.receive(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    Json open = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params", {{"textDocument", {{"uri", "file:///B.B"}, {"version", 1}, {"text", source}}}}}};
    server.receive(open.dump());
    server.run_due(Clock::now());

    // An edit of one digit on the line `minutes=12`, back and forth.
    std::vector<double> change_times;
    for (int run = 0; run < runs; ++run) {
      Json change;
      change["jsonrpc"] = "2.0";
      change["method"] = "textDocument/didChange";
      change["params"]["textDocument"] = {{"uri", "file:///B.B"}, {"version", run + 2}};
      Json range;
      range["start"] = {{"line", 2}, {"character", 9}};
      range["end"] = {{"line", 2}, {"character", 10}};
      change["params"]["contentChanges"] =
          Json::array({{{"range", range}, {"text", run % 2 == 0 ? "3" : "2"}}});
      const std::string body = change.dump();
      const std::size_t before = published;
      const Clock::time_point start = Clock::now();
      server.receive(body, start);
      server.run_due(start);
      change_times.push_back(since(start));
      if (published != before + 1) {
        std::fprintf(stderr, "no diagnostics published\n");
        return 1;
      }
    }
    // What bounds it: the checker alone on the same source.
    std::vector<double> check_times;
    for (int run = 0; run < runs; ++run) {
      const Clock::time_point start = Clock::now();
      const tarnvel::CheckResult result = tarnvel::check_source(source, {});
      check_times.push_back(since(start));
      if (result.failed) return 1;
    }
    const Figures check = figures(check_times);
    const Figures change = figures(change_times);
    std::printf(
        "didChange→publishDiagnostics %7zu bytes: median %.2f ms (%.2f–%.2f), %zu diagnostics\n",
        source.size(), change.median, change.fastest, change.slowest, diagnostics);
    std::printf("check_source alone           %7zu bytes: median %.2f ms (%.2f–%.2f)\n",
                source.size(), check.median, check.fastest, check.slowest);

    if (size == (std::size_t{100} << 10)) {
      // A hover on the text number of the last page's `header`, and a
      // completion at the start of a command line in it.
      const std::size_t header = source.rfind("header=0, 1");
      const std::size_t line = std::count(source.begin(), source.begin() + header, '\n');
      for (const char* method : {"textDocument/hover", "textDocument/completion"}) {
        std::vector<double> times;
        const int character = std::string(method) == "textDocument/hover" ? 10 : 0;
        for (int run = 0; run < runs; ++run) {
          Json request = {{"jsonrpc", "2.0"},
                          {"id", run + 1},
                          {"method", method},
                          {"params",
                           {{"textDocument", {{"uri", "file:///B.B"}}},
                            {"position", {{"line", line}, {"character", character}}}}}};
          const std::string body = request.dump();
          const std::size_t before = answered;
          const Clock::time_point start = Clock::now();
          server.receive(body, start);
          times.push_back(since(start));
          if (answered != before + 1) return 1;
        }
        const Figures f = figures(times);
        std::printf("%-28s %7zu bytes: median %.2f ms (%.2f–%.2f)\n", method, source.size(),
                    f.median, f.fastest, f.slowest);
      }
    }
  }
  if (const int status = time_batches(sources.back(), runs); status != 0) return status;
  tarnvel::lsp::ServerOptions options;
  if (argc > 3) options.debounce = std::chrono::milliseconds(std::atoi(argv[3]));
  return time_as_the_editor_sees_it(sources, runs, options);
}
