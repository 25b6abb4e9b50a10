// Reading on after an error, for the checker: where a refused keyword
// stands (its level, what that level accepts, the blocks it leaves open)
// and the place where reading resumes, so that one check reports every
// error of a source, each at its own position.
#ifndef TARNVEL_CHECK_RECOVERY_H_
#define TARNVEL_CHECK_RECOVERY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/briefing.h"
#include "model/diagnostic.h"
#include "source/source_reader.h"

namespace tarnvel {

// The keywords `level` accepts, its block's end among them.
std::vector<std::string_view> keywords_of(ReadLevel level);

// The level around `level`; none around the top.
std::optional<ReadLevel> enclosing(ReadLevel level);

// The keyword that opens `level`'s block or section, and the one that ends
// it (empty for the top level).
std::string_view opener_of(ReadLevel level);
std::string_view closer_of(ReadLevel level);

// One keyword a parser refused, as the reader told it.
struct Refusal {
  // The assembler's message, at the offset where the keyword's read began.
  Diagnostic error;
  ReadLevel level = ReadLevel::kTop;
  std::string token;
  // The marks and warnings recorded before it.
  std::size_t marks_before = 0;
  std::size_t warnings_before = 0;
  // At :tag_data: the tag before it filled the 254 characters a tag holds.
  bool after_full_tag = false;
  // When a level around `level` accepts the keyword: the blocks it found
  // still open, innermost first (their ends are missing before it).
  std::vector<ReadLevel> unclosed;
};

// Records each refusal and moves the reader to where reading goes on: the
// next line whose first keyword the refusing level or one around it
// accepts (or, for the refusing level, a word near one of its keys: a
// misspelling of its own), with the blocks inside that level closed; or, for a keyword
// that a level around the refusing one accepts (a block left without its
// end), that keyword itself, read by that level. Every refusal moves the
// reading forward or closes a block, so reading always ends, and every
// error of the source is recorded; finding where reading goes on costs a
// look at each line once over the whole reading.
class CheckRecovery final : public ReadRecovery {
 public:
  CheckRecovery(std::string_view source, std::vector<Mark>& marks, const Briefing& briefing,
                const std::vector<Diagnostic>& warnings)
      : source_(source), marks_(marks), briefing_(briefing), warnings_(warnings) {}

  bool refused(SourceReader& reader, ReadLevel level, std::string_view token,
               std::string message) override;

  std::vector<Refusal>& refusals() { return refusals_; }
  // Reading stopped before the end: the reader could not be moved (it
  // reads a stream, not the whole source in memory).
  bool stopped() const { return stopped_; }

 private:
  void move_to(SourceReader& reader, uint64_t offset);
  bool stop(SourceReader& reader);
  bool leave(ReadLevel level, ReadLevel target, uint64_t offset);
  // Where the input ends for a refusal at `at`: the first Ctrl-Z from
  // there on, or the source's end.
  uint64_t input_end(uint64_t at);

  std::string_view source_;
  std::vector<Mark>& marks_;
  const Briefing& briefing_;
  const std::vector<Diagnostic>& warnings_;
  std::vector<Refusal> refusals_;
  bool stopped_ = false;
  // Closing blocks on the way to `unwind_to_`: the levels between refuse the
  // keyword at `unwind_offset_` once more, and end too.
  bool unwinding_ = false;
  ReadLevel unwind_to_ = ReadLevel::kTop;
  uint64_t unwind_offset_ = 0;
  // The first Ctrl-Z at or after `ctrl_z_from_` (the source's size when
  // none), kept so that the source is searched once as refusals move on.
  uint64_t ctrl_z_from_ = 0;
  uint64_t ctrl_z_ = 0;
  bool ctrl_z_known_ = false;
};

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_RECOVERY_H_
