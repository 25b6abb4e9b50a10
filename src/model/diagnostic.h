// How a failed assembly reaches its caller.
#ifndef TARNVEL_MODEL_DIAGNOSTIC_H_
#define TARNVEL_MODEL_DIAGNOSTIC_H_

#include <string>

namespace tarnvel {

// A failure that ends the run: the exact text to print on standard output
// and the exit status. The library never prints it nor exits by itself.
struct Diagnostic {
  std::string message;
  int status = 1;
};

// Thrown from deep inside the reader and the parsers; caught where the
// library hands its result to a caller (assemble, run_tarnvel), which turns
// it back into a value.
struct AssemblyError {
  Diagnostic diagnostic;
};

// Ends the assembly with `message` and exit status 1.
[[noreturn]] inline void fail(std::string message) { throw AssemblyError{{std::move(message), 1}}; }

}  // namespace tarnvel

#endif  // TARNVEL_MODEL_DIAGNOSTIC_H_
