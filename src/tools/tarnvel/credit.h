// The credit line of the banner, and its integrity check.
#ifndef TARNVEL_TOOLS_TARNVEL_CREDIT_H_
#define TARNVEL_TOOLS_TARNVEL_CREDIT_H_

namespace tarnvel {

// The credit line printed in the banner.
const char* credit_text();

// True when the credit line still matches the checksum taken of it when the
// program was built: a patched binary assembles nothing.
bool credit_text_intact();

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_CREDIT_H_
