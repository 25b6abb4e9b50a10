// The floor of the one-pass design: reads a source through the same stream
// machinery as the assembler (make_stream_reader over a FileSource and next_byte, so carriage
// returns are dropped and a Ctrl-Z ends the input) and does the least work
// per byte, folding the digits into one number. It writes no file; the
// number is printed so that the loop cannot be left out.
//
//   tarnvel_bench_baseline SOURCE
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "model/diagnostic.h"
#include "platform/file_io.h"
#include "source/source_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tarnvel_bench_baseline SOURCE\n", stderr);
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  uint32_t digits = 0;
  try {
    tarnvel::FileSource source(fd, argv[1]);
    tarnvel::SourceReader reader = tarnvel::make_stream_reader(source);
    for (int c; (c = tarnvel::next_byte(reader)) != tarnvel::kEndOfInput;) {
      if (c >= '0' && c <= '9') digits = digits * 10 + static_cast<uint32_t>(c - '0');
    }
  } catch (const tarnvel::AssemblyError& error) {
    std::fputs(error.diagnostic.message.c_str(), stderr);
    return 1;
  }
  ::close(fd);
  std::printf("%u\n", static_cast<unsigned>(digits));
  return 0;
}
