// The highlighted characters of the texts, as runs for the editor.
#include <algorithm>

#include "language/features.h"
#include "language/features_internal.h"

namespace tarnvel {

using namespace language_detail;

std::vector<ByteRange> highlighted_runs(const Analysis& analysis) {
  const std::string_view source = analysis.source;
  std::vector<ByteRange> runs;
  bool highlighted = false;
  for (const TextPlace& text : analysis.check.map.texts) {
    // The text's lines begin after the line of its keyword.
    const std::size_t keyword_end = source.find('\n', token_start(source, text.keyword));
    if (keyword_end == std::string_view::npos) continue;
    const uint64_t end = std::min<uint64_t>(text.end, source.size());
    bool after_mark = false;
    uint64_t run_start = kNoOffset;
    auto close_run = [&](uint64_t at) {
      while (run_start != kNoOffset && at > run_start && source[at - 1] == '\r') --at;
      if (run_start != kNoOffset && at > run_start) runs.push_back({run_start, at});
      run_start = kNoOffset;
    };
    for (uint64_t at = keyword_end + 1; at < end; ++at) {
      const char c = source[at];
      if (c == '\r') continue;
      if (c == '^' && !after_mark) {
        // A mark: removed, and it flips the highlight.
        close_run(at);
        highlighted = !highlighted;
        after_mark = true;
        continue;
      }
      after_mark = false;
      if (c == '\n') {
        close_run(at);
        continue;
      }
      if (highlighted && run_start == kNoOffset) run_start = at;
      if (!highlighted) close_run(at);
    }
    close_run(end);
  }
  return runs;
}

}  // namespace tarnvel
