// Memory for large inputs and the briefings read from them.
//
// The first write to a fresh page of memory costs a fault, and on some
// machines (virtual ones above all) a briefing file of tens of megabytes
// costs more in faults than in reading. Where the system has huge pages, the
// functions below ask for them (and fault a file's bytes in at once); elsewhere
// they do what plain allocation does.
#ifndef TARNVEL_PLATFORM_MEMORY_H_
#define TARNVEL_PLATFORM_MEMORY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tarnvel {

// The whole of a file, read into memory of its own.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() { release(); }

  // Reads the rest of the file open on `fd`, bounded by `limit` when given
  // (as read_whole_file bounds it). False with errno set when a read fails
  // or the bytes pass the bound (EFBIG); the bytes read so far are let go.
  bool read(int fd, ReadLimit limit = nullptr);

  std::string_view view() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

  // Lets the bytes go.
  void release();

 private:
  // Memory mapped for the bytes (capacity_ bytes of it), or none when they
  // are held in `fallback_`.
  char* mapped_ = nullptr;
  std::size_t capacity_ = 0;
  std::string fallback_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// From now on the heap grows ahead of what the program allocates, 16 MB at
// a time, asking for huge pages over each step before it is touched, and
// keeps what the program frees for what it allocates next instead of handing
// it back; every thread allocates from that one heap, so memory one thread
// lets go serves another. At least `bytes` more are made free at once, for a
// program that knows it is about to build a briefing of about that size.
// Each step after the first is faulted in on a thread of its own while the
// program goes on (where the kernel can fault memory in on request, since
// Linux 5.14; elsewhere pages are faulted in as they are first used).
// Growing ahead that fails is left for the allocations themselves to report.
// Allocations of more than 32 MiB still get memory of their own. Does
// nothing where the C library offers no such control.
void grow_heap_ahead(std::size_t bytes);

// Once grow_heap_ahead() has been called, grows the heap another step when
// the last one has been used up; elsewhere does nothing. Costs a read of the
// heap's end otherwise. Called for every block of source read, so that the
// heap's growth keeps ahead of the briefing's.
void keep_heap_ahead();

}  // namespace tarnvel

#endif  // TARNVEL_PLATFORM_MEMORY_H_
