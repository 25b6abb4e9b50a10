// The language server's latency, in-process: the time from a didChange to
// its publishDiagnostics for sources of about 5 KB (the bundled example),
// 100 KB and 1 MB, and the time of a hover and of a completion on the
// 100 KB one. The debounce is 0, so what is timed is the server's own work:
// applying the edit, checking the source and writing the diagnostics.
//
//   tarnvel_bench_lsp EXAMPLE.B [RUNS]
//
// Prints one line per measurement: the median, the fastest and the slowest
// of RUNS runs (default 21), in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check/check.h"
#include "tools/tarnvel-lsp/server.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarnvel_bench_lsp EXAMPLE.B [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string example(std::istreambuf_iterator<char>(in), {});
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;

  for (const std::size_t size : {std::size_t{0}, std::size_t{100} << 10, std::size_t{1} << 20}) {
    const std::string source = size == 0 ? example : grown(example, size);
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
  return 0;
}
