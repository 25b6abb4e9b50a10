// The change --fix --diff shows: a unified diff of a source and its mended
// form.
#ifndef TARNVEL_TOOLS_TARNVEL_CHECK_DIFF_H_
#define TARNVEL_TOOLS_TARNVEL_CHECK_DIFF_H_

#include <ostream>
#include <string>
#include <string_view>

namespace tarnvel {

// Prints the lines that differ between `before` and `after` as a unified
// diff (`--- a/PATH`, `+++ b/PATH`, hunks with three lines of context),
// which `patch -p1` applies.
void print_unified_diff(const std::string& path, std::string_view before, std::string_view after,
                        std::ostream& out);

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_CHECK_DIFF_H_
