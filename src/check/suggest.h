// "Did you mean": the known name nearest to a word that matched none.
#ifndef TARNVEL_CHECK_SUGGEST_H_
#define TARNVEL_CHECK_SUGGEST_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarnvel {

// The number of single-byte insertions, deletions and replacements that
// turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The candidate nearest to `word`, compared without regard to case and to
// spaces at either end, when it is near enough to be what was meant; else
// an empty view. `tied`, when given, is set when another candidate is just
// as near: the word then names no one of them plainly enough to be replaced
// without asking.
std::string_view nearest_name(std::string_view word, const std::vector<std::string_view>& names,
                              bool* tied = nullptr);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_SUGGEST_H_
