#include "tools/tarnvel-check/diff.h"

#include <algorithm>
#include <vector>

namespace tarnvel {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

enum class Op { kSame, kRemoved, kAdded };

struct Edit {
  Op op;
  std::string_view line;
};

// An edit script from `a` to `b`. The mends of --fix change a few lines far
// apart, so after a difference the two sides are brought back in step at
// the nearest pair of equal lines a few lines ahead; any script is a valid
// diff, and this one is short for such changes.
std::vector<Edit> edits_of(const std::vector<std::string_view>& a,
                           const std::vector<std::string_view>& b) {
  constexpr std::size_t kLookAhead = 8;
  std::vector<Edit> edits;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      edits.push_back({Op::kSame, a[i++]});
      ++j;
      continue;
    }
    std::size_t skip_a = a.size() - i;
    std::size_t skip_b = b.size() - j;
    bool found = false;
    for (std::size_t total = 1; total <= 2 * kLookAhead && !found; ++total) {
      for (std::size_t da = 0; da <= total && !found; ++da) {
        const std::size_t db = total - da;
        if (i + da < a.size() && j + db < b.size() && a[i + da] == b[j + db]) {
          skip_a = da;
          skip_b = db;
          found = true;
        }
      }
    }
    for (std::size_t k = 0; k < skip_a; ++k) edits.push_back({Op::kRemoved, a[i++]});
    for (std::size_t k = 0; k < skip_b; ++k) edits.push_back({Op::kAdded, b[j++]});
  }
  return edits;
}

void print_line(char sign, std::string_view line, std::ostream& out) {
  out << sign << line;
  if (line.empty() || line.back() != '\n') out << "\n\\ No newline at end of file\n";
}

}  // namespace

void print_unified_diff(const std::string& path, std::string_view before, std::string_view after,
                        std::ostream& out) {
  constexpr std::size_t kContext = 3;
  const std::vector<Edit> edits = edits_of(lines_of(before), lines_of(after));
  out << "--- a/" << path << "\n+++ b/" << path << '\n';
  std::size_t at = 0;
  // Line numbers (from 1) in each side of the edit at `at`.
  std::size_t old_line = 1;
  std::size_t new_line = 1;
  while (at < edits.size()) {
    if (edits[at].op == Op::kSame) {
      ++at;
      ++old_line;
      ++new_line;
      continue;
    }
    // A hunk: context before, then changes until more than twice the
    // context of unchanged lines follows.
    const std::size_t context_before = std::min<std::size_t>(kContext, old_line - 1);
    const std::size_t first = at - context_before;
    std::size_t last = at;
    std::size_t same_run = 0;
    for (std::size_t k = at; k < edits.size(); ++k) {
      if (edits[k].op == Op::kSame) {
        if (++same_run > 2 * kContext) break;
      } else {
        same_run = 0;
        last = k;
      }
    }
    const std::size_t end = std::min(edits.size(), last + 1 + kContext);
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    for (std::size_t k = first; k < end; ++k) {
      if (edits[k].op != Op::kAdded) ++old_count;
      if (edits[k].op != Op::kRemoved) ++new_count;
    }
    const std::size_t old_start = old_line - context_before;
    const std::size_t new_start = new_line - context_before;
    out << "@@ -" << (old_count == 0 ? old_start - 1 : old_start) << ',' << old_count << " +"
        << (new_count == 0 ? new_start - 1 : new_start) << ',' << new_count << " @@\n";
    for (std::size_t k = first; k < end; ++k) {
      const char sign = edits[k].op == Op::kSame ? ' ' : edits[k].op == Op::kAdded ? '+' : '-';
      print_line(sign, edits[k].line, out);
    }
    for (std::size_t k = at; k < end; ++k) {
      if (edits[k].op != Op::kAdded) ++old_line;
      if (edits[k].op != Op::kRemoved) ++new_line;
    }
    at = end;
  }
}

}  // namespace tarnvel
