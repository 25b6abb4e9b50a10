// The parts of the checker its driver (check.cc) shares with the rule
// registry (rules.cc) and the explanations of the assembler's diagnostics
// (explanations.cc).
#ifndef TARNVEL_CHECK_CHECK_INTERNAL_H_
#define TARNVEL_CHECK_CHECK_INTERNAL_H_

#include <string_view>

#include "check/check.h"

namespace tarnvel {
namespace check_detail {

// True when the diagnostics of `rule` are kept under `options`; a
// diagnostic without a rule always is.
bool rule_on(std::string_view rule, const CheckOptions& options);

}  // namespace check_detail
}  // namespace tarnvel

#endif  // TARNVEL_CHECK_CHECK_INTERNAL_H_
