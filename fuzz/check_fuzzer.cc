// Feeds arbitrary bytes to the checker and to the assembler, and checks on
// every input that they agree: the same verdict, and the assembler's own
// messages (warnings, listing, error) in the same order with the same text.
// Every diagnostic of the checker points inside the source, and the lint
// rules (all of them switched on) run without fault on whatever assembled,
// and the fix-its applied never make a source worse.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "assembler/assemble.h"
#include "assembler/listing.h"
#include "check/check.h"
#include "check/fix.h"
#include "check/position.h"
#include "property.h"
#include "source/source_reader.h"

namespace {

// The assembler's output rebuilt from the checker's result: its warnings as
// they arose, the listing when asked for and reading finished, its error.
// What the checker found by reading on past the first error is not the
// assembler's.
std::string assembler_text_of(const tarnvel::CheckResult& result) {
  using tarnvel::Severity;
  std::ostringstream out;
  const tarnvel::Diagnostic* error = nullptr;
  for (const tarnvel::Diagnostic& diagnostic : result.diagnostics) {
    if (diagnostic.after_recovery) continue;
    if (diagnostic.severity == Severity::kError) error = &diagnostic;
    // The assembler's warnings are its printed lines; the lint rules' are not.
    if (diagnostic.severity == Severity::kWarning && !diagnostic.message.empty() &&
        diagnostic.message.back() == '\n') {
      out << diagnostic.message;
    }
  }
  if (result.dump_requested && (error == nullptr || error->rule == "unfit-briefing")) {
    tarnvel::print_dump(result.briefing, out);
  }
  if (error != nullptr) out << error->message;
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  std::ostringstream printed;
  const tarnvel::Assembly assembly = tarnvel::assemble(source, printed);

  tarnvel::CheckOptions options;
  options.max_per_rule = 0;
  for (const tarnvel::CheckRule& rule : tarnvel::check_rules()) {
    options.enabled.insert(std::string(rule.name));
  }
  const tarnvel::CheckResult result = tarnvel::check_source(source, options);

  REQUIRE(result.failed == assembly.failure.has_value());
  std::string expected = printed.str();
  if (assembly.failure) expected += assembly.failure->message;
  REQUIRE(assembler_text_of(result) == expected);

  // One error is the assembler's, and it comes first; every later one was
  // found by reading on.
  int errors = 0;
  const tarnvel::LineIndex lines(source);
  for (const tarnvel::Diagnostic& diagnostic : result.diagnostics) {
    REQUIRE(diagnostic.offset <= size);
    REQUIRE(!diagnostic.message.empty());
    if (diagnostic.severity == tarnvel::Severity::kError) {
      REQUIRE(diagnostic.after_recovery == (errors > 0));
      ++errors;
    }
    const tarnvel::LineColumn place = lines.locate(diagnostic.offset);
    REQUIRE(place.line >= 1 && place.column >= 1);
    REQUIRE(place.column <= lines.line_text(diagnostic.offset).size() + 1);
  }
  REQUIRE((errors > 0) == result.failed);
  if (assembly.failure && assembly.failure->offset != tarnvel::kNoOffset) {
    // At the place the assembler stops.
    for (const tarnvel::Diagnostic& diagnostic : result.diagnostics) {
      if (diagnostic.severity != tarnvel::Severity::kError) continue;
      REQUIRE(diagnostic.offset == tarnvel::token_start(source, assembly.failure->offset));
      break;
    }
  }

  // The fix-its, applied as --fix applies them, never make the source
  // worse, and a source they mended to the end offers nothing more to mend.
  const tarnvel::FixOutcome fixed = tarnvel::fix_source(source, options);
  REQUIRE(tarnvel::no_worse(tarnvel::count_check(result),
                            tarnvel::count_check(tarnvel::check_source(fixed.fixed, options))));
  if (fixed.settled && fixed.fixed != source)
    REQUIRE(tarnvel::fix_source(fixed.fixed, options).fixed == fixed.fixed);

  // A few fix-its, each applied alone to a source that assembled: it still
  // assembles with as many objects, pages and tags (a text split in two is
  // the one part whose count may change).
  int tried = 0;
  for (const tarnvel::Diagnostic& diagnostic : result.diagnostics) {
    for (const tarnvel::FixIt& fix : diagnostic.fixes) {
      if (result.failed || ++tried > 8) break;
      tarnvel::Diagnostic alone = diagnostic;
      alone.fixes = {fix};
      const tarnvel::CheckResult after =
          tarnvel::check_source(tarnvel::apply_fixes(source, {alone}), options);
      REQUIRE(!after.failed);
      REQUIRE(after.briefing.objects.size() == result.briefing.objects.size());
      REQUIRE(after.briefing.pages.size() == result.briefing.pages.size());
      REQUIRE(after.briefing.tags.size() == result.briefing.tags.size());
    }
  }
  return 0;
}
