// The studio's C interface, built natively: what the page's worker calls,
// called the same way (bytes handed over in memory from tv_alloc, results
// read from the two slots), against the tools it stands for, run
// in-process on the same bytes: tarnvel on every golden source,
// tarnvel-check (its JSON, its --fix) on every golden source, tarnvel-dis
// on every golden briefing file. The language features' results are held
// to the checker's diagnostics and to the JSON the page parses.
#include "studio/studio_api.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "language/live_document.h"
#include "language/picture_edits.h"
#include "support/file_bytes.h"
#include "tools/tarnvel-check/check_tool.h"
#include "tools/tarnvel-dis/dis.h"
#include "tools/tarnvel/driver.h"

namespace tarnvel {
namespace {

using test_support::file_bytes;

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::vector<fs::path> golden_files(const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(TARNVEL_SOURCE_DIR "/tests/golden")) {
    if (entry.is_regular_file() && entry.path().extension() == extension) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> golden_sources() {
  std::vector<fs::path> sources = golden_files(".B");
  sources.emplace_back(TARNVEL_SOURCE_DIR "/examples/DEMO.B");
  return sources;
}

// Bytes in memory the interface gave (tv_alloc), as the page hands them over.
class Handed {
 public:
  explicit Handed(const std::string& bytes) : size_(bytes.size()), data_(tv_alloc(size_)) {
    std::copy(bytes.begin(), bytes.end(), data_);
  }
  ~Handed() { tv_free(data_); }
  Handed(const Handed&) = delete;
  Handed& operator=(const Handed&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  uint8_t* data_;
};

struct Result {
  int status;
  std::string first;
  std::string second;
};

Result results(int status) {
  auto slot = [](int n) {
    return std::string(reinterpret_cast<const char*>(tv_result(n)), tv_result_size(n));
  };
  return {status, slot(0), slot(1)};
}

// A tool run in-process in a fresh folder holding `bytes` as `name`.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
  std::string file;  // what stands at `name` afterwards
  std::string made;  // the file made beside it (`name` + "RF"), if any
};

template <typename Run>
ToolRun in_folder(const std::string& name, const std::string& bytes, Run run) {
  char pattern[] = "/tmp/tarnvel-studio-api-XXXXXX";
  if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "no scratch folder";
  const fs::path dir = pattern;
  const fs::path back = fs::current_path();
  std::ofstream(dir / name, std::ios::binary) << bytes;
  fs::current_path(dir);
  std::ostringstream out;
  std::ostringstream err;
  ToolRun result;
  result.status = run(out, err);
  fs::current_path(back);
  result.out = out.str();
  result.err = err.str();
  result.file = file_bytes(dir / name);
  if (fs::exists(dir / (name + "RF"))) result.made = file_bytes(dir / (name + "RF"));
  fs::remove_all(dir);
  return result;
}

ToolRun run_tool(const std::string& name, const std::string& bytes, std::vector<const char*> argv) {
  argv.push_back(name.c_str());
  const int argc = static_cast<int>(argv.size());
  const std::string tool = argv[0];
  return in_folder(name, bytes, [&](std::ostringstream& out, std::ostringstream& err) {
    if (tool == "tarnvel") return run_tarnvel(argc, argv.data(), out);
    if (tool == "tarnvel-dis") return run_dis(argc, argv.data(), out, err);
    return run_check(argc, argv.data(), out, err, false);
  });
}

TEST(StudioApiTest, AssemblesAsTarnvelDoes) {
  const std::vector<fs::path> sources = golden_sources();
  ASSERT_GT(sources.size(), 50u);
  for (const fs::path& path : sources) {
    SCOPED_TRACE(path.string());
    const std::string source = file_bytes(path);
    const ToolRun want = run_tool("MISSION.B", source, {"tarnvel"});
    const Handed handed(source);
    const Result got = results(tv_assemble(handed.data(), handed.size()));
    EXPECT_EQ(got.first, want.out);
    EXPECT_EQ(got.status, want.status);
    EXPECT_TRUE(got.second == want.made) << "the briefing file differs";
  }
}

TEST(StudioApiTest, ChecksAndFixesAsTarnvelCheckDoes) {
  for (const fs::path& path : golden_sources()) {
    SCOPED_TRACE(path.string());
    const std::string source = file_bytes(path);
    const Handed handed(source);
    const ToolRun want = run_tool("MISSION.B", source, {"tarnvel-check", "--format=json"});
    const Result got = results(tv_check("MISSION.B", handed.data(), handed.size()));
    EXPECT_EQ(got.first, want.out);
    EXPECT_EQ(got.status, want.status);
    // --fix replaces the source with the mended one when it is no worse.
    const ToolRun fixed = run_tool("MISSION.B", source, {"tarnvel-check", "--fix"});
    const Result mended = results(tv_fix_all(handed.data(), handed.size()));
    EXPECT_EQ(mended.first, fixed.file);
    EXPECT_EQ(Json::parse(mended.second).at("changed").get<bool>(), fixed.file != source);
  }
}

TEST(StudioApiTest, DisassemblesAsTarnvelDisDoes) {
  const std::vector<fs::path> files = golden_files(".BRF");
  ASSERT_GT(files.size(), 30u);
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    const std::string bytes = file_bytes(path);
    const ToolRun want = run_tool("IN.BRF", bytes, {"tarnvel-dis"});
    const Handed handed(bytes);
    const Result got = results(tv_disassemble("IN.BRF", handed.data(), handed.size()));
    EXPECT_EQ(got.first, want.out);
    EXPECT_EQ(got.second, want.err);
    EXPECT_EQ(got.status, want.status);
  }
}

// A diagnostic or note as a line: its place, severity, rule and message. A
// note's rule is left out: the editor's notes carry none of their own.
std::string placed(const Json& at, const std::string& severity, const std::string& rule,
                   const Json& message) {
  return std::to_string(at.at("offset").get<uint64_t>()) + " " +
         std::to_string(at.at("line").get<int>()) + ":" +
         std::to_string(at.at("column").get<int>()) + " " + severity +
         (severity == "note" ? "" : " [" + rule + "]") + " " + message.get<std::string>();
}

// The editor's diagnostics are tarnvel-check's, in its order, at the same
// offsets, lines and columns, with the same rules, severities and
// messages; the notes tarnvel-check lists after a diagnostic are the
// editor's notes of it.
TEST(StudioApiTest, DiagnosticsStandWhereTheCheckerPutsThem) {
  int notes = 0;
  for (const fs::path& path : golden_sources()) {
    SCOPED_TRACE(path.string());
    const std::string source = file_bytes(path);
    const Handed handed(source);
    const Json checked =
        Json::parse(results(tv_check("MISSION.B", handed.data(), handed.size())).first);
    const Json editor = Json::parse(results(tv_diagnostics(handed.data(), handed.size())).first);
    std::vector<std::string> want;
    for (const Json& d : checked.at("diagnostics")) {
      want.push_back(placed(d, d.at("severity"), d.at("rule"), d.at("message")));
    }
    std::vector<std::string> got;
    for (const Json& d : editor) {
      Json at = d;
      at["offset"] = d.at("from");
      got.push_back(placed(at, d.at("severity"), d.at("rule"), d.at("message")));
      for (const Json& note : d.at("notes")) {
        got.push_back(placed(note, "note", d.at("rule"), note.at("message")));
        ++notes;
      }
    }
    EXPECT_EQ(got, want);
  }
  EXPECT_GT(notes, 20);
}

// Every range a feature gives lies within the source.
void expect_ranges_within(const Json& json, std::size_t size) {
  if (json.is_object()) {
    if (json.contains("from") && json.contains("to")) {
      EXPECT_LE(json.at("from").get<uint64_t>(), json.at("to").get<uint64_t>()) << json;
      EXPECT_LE(json.at("to").get<uint64_t>(), size) << json;
    }
    for (const auto& member : json.items()) expect_ranges_within(member.value(), size);
  } else if (json.is_array()) {
    for (const Json& item : json) expect_ranges_within(item, size);
  }
}

// The language features at offsets all over a source, each result read as
// the page reads it: JSON (which nlohmann's parser holds to UTF-8) whose
// ranges lie within the source. The preview's JSON has a briefing exactly
// when tarnvel assembles the source, else the error tarnvel-check places
// first, and its pages are those tv_reveal names.
TEST(StudioApiTest, FeaturesGiveJsonThePageCanRead) {
  int hovers = 0;
  int reveals = 0;
  int failed = 0;
  for (const char* name : {"/examples/DEMO.B", "/tests/golden/check/lint_high_bytes/MISSION.B",
                           "/tests/golden/check/error_repeated_pages/MISSION.B"}) {
    SCOPED_TRACE(name);
    const std::string source = file_bytes(std::string(TARNVEL_SOURCE_DIR) + name);
    ASSERT_FALSE(source.empty());
    const Handed handed(source);
    const int assembled = tv_assemble(handed.data(), handed.size());
    const Result preview = results(tv_preview(handed.data(), handed.size()));
    const Json page = Json::parse(preview.first);
    EXPECT_EQ(page.at("briefing").is_null(), assembled != 0);
    EXPECT_EQ(preview.status, assembled == 0 ? 0 : 1);
    const Json checked =
        Json::parse(results(tv_check("MISSION.B", handed.data(), handed.size())).first);
    if (assembled != 0) {
      ++failed;
      const Json& first = checked.at("diagnostics").at(0);
      EXPECT_EQ(page.at("error").at("line"), first.at("line"));
      EXPECT_EQ(page.at("error").at("column"), first.at("column"));
    } else {
      EXPECT_TRUE(page.at("error").is_null());
    }
    for (const auto call : {tv_symbols, tv_highlights}) {
      expect_ranges_within(Json::parse(results(call(handed.data(), handed.size())).first),
                           source.size());
    }
    for (std::size_t offset = 0; offset <= source.size(); offset += 3) {
      SCOPED_TRACE(offset);
      const Json hover = Json::parse(results(tv_hover(handed.data(), handed.size(), offset)).first);
      hovers += hover.is_null() ? 0 : 1;
      for (const Json& json :
           {hover, Json::parse(results(tv_complete(handed.data(), handed.size(), offset)).first),
            Json::parse(results(tv_definition(handed.data(), handed.size(), offset)).first),
            Json::parse(results(tv_references(handed.data(), handed.size(), offset, 1)).first)}) {
        expect_ranges_within(json, source.size());
      }
      const Json reveal =
          Json::parse(results(tv_reveal(handed.data(), handed.size(), offset)).first);
      if (!reveal.is_null()) {
        ++reveals;
        ASSERT_FALSE(page.at("briefing").is_null());
        EXPECT_LT(reveal.at("page").get<std::size_t>(), page.at("briefing").at("pages").size());
      }
    }
  }
  EXPECT_GT(hovers, 100);
  EXPECT_GT(reveals, 100);
  EXPECT_EQ(failed, 1);
}

// The event list's gestures come as the JSON the page posts: a retime with
// the later events gives the edits the core makes for it, and the edited
// source assembles as tarnvel assembles it. A new document is a source
// tarnvel assembles and tarnvel-check finds clean.
TEST(StudioApiTest, EventListGesturesArriveAsTheCoresEdits) {
  const std::string source = file_bytes(TARNVEL_SOURCE_DIR "/examples/DEMO.B");
  const Handed handed(source);
  PictureRequest request;
  request.kind = PictureRequest::Kind::kSetEventTime;
  request.page = 0;
  request.event = 13;
  request.tick = 75;
  request.shift = true;
  const PictureEdit wanted = picture_edit(*assemble_live(source).document, request);
  ASSERT_EQ(wanted.error, "");
  const std::string gesture =
      R"({"version":3,"kind":"set_event_time","page":0,"event":13,"tick":75,"shift":true})";
  const Handed handed_gesture(gesture);
  const Result got =
      results(tv_gesture_edit(handed.data(), handed.size(), handed.data(), handed.size(),
                              handed_gesture.data(), handed_gesture.size()));
  ASSERT_EQ(got.status, 0) << got.first;
  const Json answer = Json::parse(got.first);
  ASSERT_EQ(answer["edits"].size(), wanted.edits.size());
  std::string edited = source;
  for (std::size_t i = answer["edits"].size(); i-- > 0;) {
    const Json& edit = answer["edits"][i];
    EXPECT_EQ(edit["from"], wanted.edits[i].start);
    EXPECT_EQ(edit["to"], wanted.edits[i].end);
    EXPECT_EQ(edit["insert"], wanted.edits[i].text);
    edited.replace(edit["from"].get<std::size_t>(),
                   edit["to"].get<std::size_t>() - edit["from"].get<std::size_t>(),
                   edit["insert"].get<std::string>());
  }
  EXPECT_EQ(run_tool("MISSION.B", edited, {"tarnvel"}).status, 0);

  const Handed bad(R"({"kind":"set_event_time","shift":"yes"})");
  EXPECT_EQ(tv_gesture_edit(handed.data(), handed.size(), handed.data(), handed.size(), bad.data(),
                            bad.size()),
            1);
  EXPECT_EQ(Json::parse(results(1).first)["error"], "not a gesture");

  // The picture's call carries no event or page: those kinds come as JSON.
  const uint8_t none = 0;
  EXPECT_EQ(
      tv_picture_edit(handed.data(), handed.size(), handed.data(), handed.size(), "delete_event", 0,
                      0, 0, 0, 0, 0, 0, 0, "", nullptr, 0, &none, 0, &none),
      1);
  EXPECT_EQ(Json::parse(results(1).first)["error"], "not a gesture");

  const Result fresh = results(tv_new_document());
  ASSERT_EQ(fresh.status, 0);
  const ToolRun assembled = run_tool("UNTITLED.B", fresh.first, {"tarnvel"});
  EXPECT_EQ(assembled.status, 0) << assembled.out << assembled.err;
  EXPECT_FALSE(assembled.made.empty());
  // A template that the checker finds nothing to say of.
  const ToolRun checked = run_tool("UNTITLED.B", fresh.first, {"tarnvel-check"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out + checked.err, "");
}

}  // namespace
}  // namespace tarnvel
