// Replacing a source with its mended form, whole or not at all.
#ifndef TARNVEL_TOOLS_TARNVEL_CHECK_REPLACE_H_
#define TARNVEL_TOOLS_TARNVEL_CHECK_REPLACE_H_

#include <string>
#include <string_view>

namespace tarnvel {

// Puts `bytes` in place of the file at `path`, keeping its permissions: a
// new file is published whole beside it, then moved over it in one step.
// The signals that end the process are held back meanwhile; one that arrives
// before the move cancels it (the new file is removed, the source stays as
// it was) and then takes effect. False, with the reason in `why`, when the
// file stays as it was.
bool replace_file(const std::string& path, std::string_view bytes, std::string* why);

}  // namespace tarnvel

#endif  // TARNVEL_TOOLS_TARNVEL_CHECK_REPLACE_H_
