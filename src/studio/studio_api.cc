/*
 * Runs the assembler, the checker, the editor features, the picture gestures and the disassembler
 * on bytes in memory, behind plain C functions. A call wraps the caller's pointer and size in a
 * view, asks the core, and stores the answer through set_results or set_json for the caller to
 * read before the next such call. Editor queries share one cached analysis through analysis_of,
 * while the preview, reveal and gesture calls assemble the source afresh. The results and the
 * cache are shared state kept without a lock, so calls must come one at a time.
 */
#include "studio/studio_api.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assemble.h"
#include "briefing_file/briefing_reader.h"
#include "briefing_file/byte_diff.h"
#include "check/check.h"
#include "check/fix.h"
#include "check/position.h"
#include "check/report.h"
#include "json/json_writer.h"
#include "language/feature_json.h"
#include "language/features.h"
#include "language/gesture_json.h"
#include "language/live_document.h"
#include "language/picture_edits.h"
#include "source/source_writer.h"

namespace tarnvel {
namespace {

using Json = nlohmann::json;

// These strings own the bytes tv_result points into, so storing a new answer ends the life of
// pointers handed out earlier.
std::string g_results[2];

// Both slots are replaced together: a caller that gives one string empties slot 1, so a file or
// message from an earlier call cannot be taken for part of this answer.
void set_results(std::string first, std::string second = std::string()) {
  g_results[0] = std::move(first);
  g_results[1] = std::move(second);
}

// Indent -1 writes the JSON on one line and false leaves non-ASCII characters unescaped. With the
// replace handler, a string that is not valid UTF-8 gets U+FFFD for its bad bytes, where the
// default handler would throw.
void set_json(const Json& json) {
  set_results(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The view copies nothing, so the caller's memory must stay in place while the call runs. A size
// of 0 gives an empty view without using the pointer, which may then be null.
std::string_view bytes_of(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view()
                   : std::string_view(reinterpret_cast<const char*>(data), size);
}

// The analysis of the last source asked about: the editor asks several
// things of one version in a row.
std::shared_ptr<const Analysis> analysis_of(std::string_view source) {
  static std::shared_ptr<const Analysis> last;
  // The whole text is compared, not its address, because the caller may reuse one buffer for
  // different sources. A hover and then a completion on the same bytes analyse once; changing one
  // byte between them analyses twice.
  if (!last || last->source != source) last = analyse(std::string(source), CheckOptions{});
  return last;
}

// The studio's style: byte offsets, with the checker's lines and columns.
struct StudioStyle {
  explicit StudioStyle(std::string_view source)
      : offsets(source), style{FeatureHost::kStudio, offsets, &offsets} {}
  // A copied style would still point at the offsets of the object it was copied from, so copying
  // is ruled out.
  StudioStyle(const StudioStyle&) = delete;
  StudioStyle& operator=(const StudioStyle&) = delete;
  // Must stay declared before style: members are built in declaration order, and style is given
  // the address of offsets.
  ByteOffsets offsets;
  FeatureJsonStyle style;
};

// The messages tarnvel-dis prints for a file named `name`.
void dis_report(std::string& out, std::string_view name, const Diagnostic& diagnostic) {
  out.append(name).append(": ");
  // A diagnostic without a place in the file carries kNoOffset, and its message then goes straight
  // from the name to the severity.
  if (diagnostic.offset != kNoOffset) out += "offset " + offset_text(diagnostic.offset) + ": ";
  out += severity_name(diagnostic.severity);
  out += ": ";
  out += diagnostic.message;
  out += '\n';
}

void dis_error(std::string& out, std::string_view name, std::string_view message) {
  out.append(name).append(": error: ").append(message).append("\n");
}

// The banner tarnvel prints before it reads a source.
constexpr const char* kBanner =
    "**\n"
    "** X-Wing briefing file assembler.\n"
    "** Written by the tarnvel developers\n"
    "** 8/30/93 Version 1.0b\n"
    "**\n";

// The answer to a gesture made on the picture of `seen` when the source is
// now `current`: its edits as ranges of the source's bytes with the
// characters 0 to 255 to put there, and its notes; or why there are none.
int answer_gesture(std::string_view seen, std::string_view current, const PictureRequest& request) {
  // The gesture refers to the picture of the older text, but its edits must fit the newer one, so
  // both are assembled and either failing refuses the gesture.
  const LiveAssembly before = assemble_live(std::string(seen));
  const LiveAssembly now = assemble_live(std::string(current));
  if (!before.document || !now.document) {
    set_json(Json{{"error", "the source is not the one shown; try again once it assembles"}});
    return 1;
  }
  const PictureEdit made = picture_edit_since(*before.document, *now.document, request);
  if (!made.error.empty()) {
    set_json(Json{{"error", made.error}});
    return 1;
  }
  // Made an array from the start, so that a gesture without edits gives [] and not null.
  Json edits = Json::array();
  for (const SourceEdit& edit : made.edits) {
    // bytes_as_utf8 turns each byte into one character: byte 0xE9 becomes U+00E9, two bytes of
    // UTF-8. Put in raw, it would be invalid UTF-8 and set_json would replace it.
    edits.push_back(
        Json{{"from", edit.start}, {"to", edit.end}, {"insert", bytes_as_utf8(edit.text)}});
  }
  set_json(Json{{"edits", std::move(edits)}, {"notes", made.notes}});
  return 0;
}

}  // namespace
}  // namespace tarnvel

using namespace tarnvel;

extern "C" {

// malloc may give null for a size of 0; asking for one byte instead leaves null to mean that
// memory ran out.
uint8_t* tv_alloc(size_t size) { return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size)); }

void tv_free(uint8_t* bytes) { std::free(bytes); }

const uint8_t* tv_result(int slot) {
  // Any slot number but 1 reads slot 0, here and in tv_result_size, so a pointer and a size asked
  // for with the same number belong together.
  return reinterpret_cast<const uint8_t*>(g_results[slot == 1 ? 1 : 0].data());
}

size_t tv_result_size(int slot) { return g_results[slot == 1 ? 1 : 0].size(); }

int tv_assemble(const uint8_t* source, size_t size) {
  std::ostringstream printed;
  // The banner, whatever assemble prints and the closing line or failure message go to one stream,
  // which keeps them in order in slot 0.
  printed << kBanner;
  Assembly assembly = assemble(bytes_of(source, size), printed);
  if (assembly.failure) {
    printed << assembly.failure->message;
    set_results(printed.str());
    return assembly.failure->status;
  }
  printed << "\n\nAssembly finished!";
  set_results(printed.str(), std::move(assembly.file));
  return 0;
}

int tv_check(const char* name, const uint8_t* source, size_t size) {
  const std::string_view text = bytes_of(source, size);
  const CheckResult result = check_source(text, CheckOptions{});
  std::ostringstream out;
  JsonReport report(out);
  report.begin();
  report.add(name, text, result.diagnostics);
  report.end();
  set_results(out.str());
  for (const Diagnostic& diagnostic : result.diagnostics) {
    // Warnings and notes alone leave the status at 0.
    if (diagnostic.severity == Severity::kError) return 1;
  }
  return 0;
}

int tv_diagnostics(const uint8_t* source, size_t size) {
  const std::string_view text = bytes_of(source, size);
  const StudioStyle studio(text);
  set_json(diagnostics_json(diagnostics_of(*analysis_of(text)), studio.style));
  return 0;
}

int tv_fix_all(const uint8_t* source, size_t size) {
  const std::string_view text = bytes_of(source, size);
  FixOutcome outcome = fix_source(text, CheckOptions{});
  Json changes = Json::array();
  for (const FixChange& change : outcome.changes) {
    changes.push_back(Json{
        {"line", change.place.line}, {"column", change.place.column}, {"label", change.label}});
  }
  // Built before outcome.fixed is moved into slot 0, since "changed" compares that text with the
  // one given. The status is 0 even when something stays unmended; the caller learns that from the
  // summary.
  const Json summary{{"changed", outcome.fixed != text},
                     {"settled", outcome.settled},
                     {"unmended", outcome.unmended},
                     {"changes", std::move(changes)}};
  set_results(std::move(outcome.fixed),
              summary.dump(-1, ' ', false, Json::error_handler_t::replace));
  return 0;
}

int tv_hover(const uint8_t* source, size_t size, size_t offset) {
  const std::string_view text = bytes_of(source, size);
  const auto hover = hover_at(*analysis_of(text), offset);
  // The temporary StudioStyle lives until the end of the full statement, so the style passed by
  // its member stays valid while the JSON is made. The calls below rely on the same.
  set_json(hover ? hover_json(*hover, StudioStyle(text).style) : Json(nullptr));
  return 0;
}

int tv_complete(const uint8_t* source, size_t size, size_t offset) {
  const std::string_view text = bytes_of(source, size);
  set_json(completion_json(complete_at(*analysis_of(text), offset), StudioStyle(text).style));
  return 0;
}

int tv_definition(const uint8_t* source, size_t size, size_t offset) {
  const std::string_view text = bytes_of(source, size);
  const auto found = definition_at(*analysis_of(text), offset);
  set_json(found ? location_json(*found, StudioStyle(text).style) : Json(nullptr));
  return 0;
}

int tv_references(const uint8_t* source, size_t size, size_t offset, int include_definition) {
  const std::string_view text = bytes_of(source, size);
  const StudioStyle studio(text);
  Json list = Json::array();
  // The pointer analysis_of returns here may be gone before the loop body runs; the copy it keeps
  // in its static holds the analysis alive.
  for (const ByteRange& range :
       references_at(*analysis_of(text), offset, include_definition != 0)) {
    list.push_back(location_json(range, studio.style));
  }
  set_json(list);
  return 0;
}

int tv_symbols(const uint8_t* source, size_t size) {
  const std::string_view text = bytes_of(source, size);
  set_json(symbols_json(document_symbols(*analysis_of(text)), StudioStyle(text).style));
  return 0;
}

int tv_highlights(const uint8_t* source, size_t size) {
  const std::string_view text = bytes_of(source, size);
  set_json(highlights_json(highlighted_runs(*analysis_of(text)), StudioStyle(text).style));
  return 0;
}

int tv_preview(const uint8_t* source, size_t size) {
  const LiveAssembly live = assemble_live(std::string(bytes_of(source, size)));
  // Put together by hand around the append functions and stored by set_results as it is, so the
  // replacement of bad UTF-8 in set_json does not apply. Both members are written in either case,
  // with null for the one that is absent.
  std::string out = "{\"briefing\":";
  if (live.document) {
    append_live_json(out, *live.document);
  } else {
    out += "null";
  }
  out += ",\"error\":";
  if (live.error) {
    append_error_json(out, *live.error);
  } else {
    out += "null";
  }
  out += '}';
  set_results(std::move(out));
  return live.document ? 0 : 1;
}

int tv_reveal(const uint8_t* source, size_t size, size_t offset) {
  const LiveAssembly live = assemble_live(std::string(bytes_of(source, size)));
  std::optional<RevealTarget> target;
  // A source that does not assemble leaves target empty, and so gives the same null and status 0
  // as an offset with nothing to show.
  if (live.document) target = reveal_target(*live.document, offset);
  set_json(target ? Json{{"page", target->page}, {"tick", target->tick}} : Json(nullptr));
  return 0;
}

int tv_picture_edit(const uint8_t* seen, size_t seen_size, const uint8_t* current,
                    size_t current_size, const char* kind, int page, int tick, int object, int slot,
                    int text, double x, double y, double zoom, const char* command,
                    const double* args, size_t arg_count, const uint8_t* chars, size_t char_count,
                    const uint8_t* highlight) {
  // The kinds whose fields these arguments carry; the others come as JSON.
  using Kind = PictureRequest::Kind;
  const auto found = gesture_kind(std::string_view(kind));
  // Testing found first guards the dereferences, and past the check below *found is known to hold
  // a kind.
  const bool carried = found && (*found == Kind::kMoveObject || *found == Kind::kSetView ||
                                 *found == Kind::kMoveTag || *found == Kind::kSetText ||
                                 *found == Kind::kInsertEvent);
  // Refused before args is read, so a count above 3 does not touch the array.
  if (!carried || arg_count > 3) {
    set_json(Json{{"error", "not a gesture"}});
    return 1;
  }
  PictureRequest request;
  request.kind = *found;
  request.page = page;
  request.tick = tick;
  request.object = object;
  request.slot = slot;
  request.text = text;
  request.x = x;
  request.y = y;
  request.zoom = zoom;
  request.command = command;
  request.args.assign(args, args + arg_count);
  request.chars = std::string(bytes_of(chars, char_count));
  // Reads char_count bytes, the count used for chars, so characters and highlight bytes stay
  // paired: 5 characters need 5 highlight bytes.
  request.highlight.assign(highlight, highlight + char_count);
  return answer_gesture(bytes_of(seen, seen_size), bytes_of(current, current_size), request);
}

int tv_gesture_edit(const uint8_t* seen, size_t seen_size, const uint8_t* current,
                    size_t current_size, const uint8_t* gesture, size_t gesture_size) {
  // With exceptions switched off by the last argument, malformed text gives a discarded value,
  // which is left to read_gesture_json to judge.
  const Json json = Json::parse(bytes_of(gesture, gesture_size), nullptr, false);
  PictureRequest request;
  if (!read_gesture_json(json, request)) {
    set_json(Json{{"error", "not a gesture"}});
    return 1;
  }
  return answer_gesture(bytes_of(seen, seen_size), bytes_of(current, current_size), request);
}

int tv_new_document() {
  set_results(new_document_source());
  return 0;
}

int tv_disassemble(const char* name, const uint8_t* bytes, size_t size) {
  const std::string_view file = bytes_of(bytes, size);
  std::string messages;
  // As tarnvel-dis reads a file: past the most bytes its head allows, it
  // stops with an error; a head that holds a refused count (a bound of 0)
  // is read, and refused, as it is.
  const uint64_t bound = briefing_size_bound(file);
  // The bound itself is still accepted: with a bound of 1000, a file of 1000 bytes is read and one
  // of 1001 is refused.
  if (bound != 0 && file.size() > bound) {
    dis_error(messages, name, kPastLargestBriefing);
    set_results(std::string(), std::move(messages));
    return 1;
  }
  BriefingRead read = read_briefing(file);
  // Reported before the test for a briefing, so that a failed read still explains itself in slot
  // 1.
  for (const Diagnostic& diagnostic : read.diagnostics) dis_report(messages, name, diagnostic);
  if (!read.briefing) {
    set_results(std::string(), std::move(messages));
    return 1;
  }
  const uint64_t read_missing = read.text_entries_missing;
  SourceText written = write_source(*read.briefing);
  // Releases the briefing before the self-check assembles its own copy; nothing below may use
  // read.briefing.
  read.briefing.reset();
  for (const Diagnostic& warning : written.warnings) dis_report(messages, name, warning);

  // The self-check: the source must assemble to the very bytes read.
  std::ostream discarded(nullptr);
  // A stream without a buffer starts in a failed state, so what assemble prints is dropped and
  // stays out of the messages.
  const Assembly assembly = assemble(written.source, discarded);
  int status = 0;
  if (assembly.failure) {
    // dis_error ends the line itself, so trailing newlines are cut first: "bad\n\n" becomes "bad".
    std::string message = assembly.failure->message;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    dis_error(messages, name, "the source written does not assemble: " + message);
    status = 3;
  } else {
    // A file of the older form is reproduced by a source whose briefing
    // file is the same with the empty entries it lacks appended.
    const std::size_t appended = 2 * read_missing;
    // Three missing entries make appended 6. The note's offset is the file's size, the place just
    // past its last byte where those entries would go.
    if (appended != 0) {
      Diagnostic note;
      note.severity = Severity::kNote;
      note.offset = file.size();
      note.message = kWrittenWithAllTextEntries;
      dis_report(messages, name, note);
    }
    for (const std::string& range : differing_ranges(file, assembly.file, appended)) {
      // An entry starting with "... " is not a range but a remark of its own, and is printed
      // without the sentence around it.
      dis_error(messages, name,
                range.rfind("... ", 0) == 0
                    ? range
                    : "the source written assembles to other bytes at " + range);
      status = 3;
    }
  }
  // The source is handed over even with status 3, so the caller must look at the status to know
  // whether it reproduces the file.
  set_results(std::move(written.source), std::move(messages));
  return status;
}

}  // extern "C"
