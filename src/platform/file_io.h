// The file ends of the core's byte streams: a source read from an open file
// a block at a time, and a sink whose blocks are written to an open file.
// The core reads and writes bytes only; these adapters are where the bytes
// meet the system.
#ifndef TARNVEL_PLATFORM_FILE_IO_H_
#define TARNVEL_PLATFORM_FILE_IO_H_

#include <cstddef>
#include <string>

#include "briefing_file/byte_sink.h"
#include "source/source_reader.h"

namespace tarnvel {

// The bytes of a file open on `fd` (not owned), read as they are needed.
// Before each block it keeps the heap's growth ahead of the briefing's
// (keep_heap_ahead). A failing read ends the assembly with "Cannot read
// file NAME\n".
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  std::size_t read(unsigned char* into, std::size_t size) override;

 private:
  int fd_;
  std::string name_;
};

// A file open for writing, as a sink's drain: every full block is written
// to it whole; the first failed write marks the sink failed with its errno
// and later blocks are dropped.
struct FileDrain {
  int fd = -1;
};

// Makes `sink` hand its blocks to `file`, which must outlive the sink's use.
void drain_into(ByteSink& sink, FileDrain& file);

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_FILE_IO_H_
