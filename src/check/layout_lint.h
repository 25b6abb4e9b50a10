// The lint rules that lay the briefing out on the screen, with the same
// table the preview draws with: titles and captions too long for their box,
// labels and tags drawn partly outside the map box.
#ifndef TARNVEL_CHECK_LAYOUT_LINT_H_
#define TARNVEL_CHECK_LAYOUT_LINT_H_

#include <vector>

#include "check/lint.h"
#include "model/diagnostic.h"

namespace tarnvel {

// Appends the findings of `text-too-long` and `label-clipped` to `out`.
void lint_screen_layout(const LintInput& input, std::vector<Diagnostic>& out);

}  // namespace tarnvel

#endif  // TARNVEL_CHECK_LAYOUT_LINT_H_
