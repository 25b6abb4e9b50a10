// The dump listing: a plain-text report of everything the source gave.
#ifndef TARNVEL_ASSEMBLER_LISTING_H_
#define TARNVEL_ASSEMBLER_LISTING_H_

#include <ostream>

#include "model/briefing.h"

namespace tarnvel {

// Prints every object, tag, text and page in list order, then the scalar
// fields of the briefing.
void print_dump(const Briefing& briefing, std::ostream& out);

}  // namespace tarnvel

#endif  // TARNVEL_ASSEMBLER_LISTING_H_
