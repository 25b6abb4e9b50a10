// Runs one section parser over a source held in memory, for the section
// tests.
#ifndef TARNVEL_TESTS_UNIT_RUN_SECTION_H_
#define TARNVEL_TESTS_UNIT_RUN_SECTION_H_

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/diagnostic.h"
#include "source/sections.h"

namespace tarnvel {

using SectionParser = void (*)(SourceReader&, Briefing&, DiagnosticSink&);

struct SectionOutcome {
  std::string messages;
  std::string failure;  // empty when the section ended without an error
  std::string rest;     // what the section left unread
};

// Runs `parse` over `source`, which starts just after the section keyword.
inline SectionOutcome run_section(SectionParser parse, const std::string& source,
                                  Briefing& briefing) {
  SectionOutcome outcome;
  SourceReader reader = make_memory_reader(source);
  std::ostringstream messages;
  DiagnosticSink warnings(messages);
  try {
    parse(reader, briefing, warnings);
  } catch (const AssemblyError& error) {
    outcome.failure = error.diagnostic.message;
    EXPECT_EQ(error.diagnostic.status, 1);
  }
  outcome.messages = messages.str();
  outcome.rest.assign(reinterpret_cast<const char*>(reader.next),
                      static_cast<std::size_t>(reader.limit - reader.next));
  return outcome;
}

}  // namespace tarnvel

#endif  // TARNVEL_TESTS_UNIT_RUN_SECTION_H_
