#include "platform/memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/files.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnvel {
namespace {

#if defined(__linux__)
// Files smaller than this are read into an ordinary string.
constexpr std::size_t kLeastMapped = std::size_t{1} << 20;

// Asks for huge pages over [start, start + size) and faults them in at once
// where the kernel can (since Linux 5.14); on older kernels the first write
// to each huge page faults it in.
void fault_in(void* start, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kPage - 1);
  if (end <= first) return;
  void* const from = reinterpret_cast<void*>(first);
  const std::size_t length = end - first;
#if defined(MADV_HUGEPAGE)
  ::madvise(from, length, MADV_HUGEPAGE);
#endif
#if !defined(MADV_POPULATE_WRITE)
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  ::madvise(from, length, MADV_POPULATE_WRITE);
}
#endif

}  // namespace

bool FileBytes::read(int fd) {
  release();
#if defined(__linux__)
  const long long size = file_size(fd);
  if (size >= static_cast<long long>(kLeastMapped)) {
    capacity_ = static_cast<std::size_t>(size);
    void* memory =
        ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
      mapped_ = static_cast<char*>(memory);
      fault_in(mapped_, capacity_);
      std::size_t got = 0;
      while (got < capacity_) {
        const long part = read_some(fd, mapped_ + got, capacity_ - got);
        if (part < 0 && errno == EINTR) continue;
        if (part < 0) {
          const int saved = errno;
          release();
          errno = saved;
          return false;
        }
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
      }
      data_ = mapped_;
      size_ = got;
      if (got < capacity_) return true;
      // The file may have grown since its size was taken: whatever follows
      // goes on an ordinary string after what was read.
      char probe;
      long more;
      do {
        more = read_some(fd, &probe, 1);
      } while (more < 0 && errno == EINTR);
      if (more == 0) return true;
      if (more < 0) {
        const int saved = errno;
        release();
        errno = saved;
        return false;
      }
      std::string bytes(mapped_, got);
      bytes += probe;
      release();
      fallback_ = std::move(bytes);
    }
    capacity_ = 0;
  }
#endif
  if (!read_whole_file(fd, fallback_)) {
    const int saved = errno;
    release();
    errno = saved;
    return false;
  }
  data_ = fallback_.data();
  size_ = fallback_.size();
  return true;
}

void FileBytes::release() {
#if defined(__linux__)
  if (mapped_ != nullptr) ::munmap(mapped_, capacity_);
#endif
  mapped_ = nullptr;
  capacity_ = 0;
  std::string().swap(fallback_);
  data_ = nullptr;
  size_ = 0;
}

void prepare_heap(std::size_t bytes) {
#if defined(__GLIBC__) && defined(__linux__)
  // Allocations up to 32 MiB (the most glibc allows here) come from the
  // heap, which keeps what is freed; one heap for every thread.
  constexpr std::size_t kLargestFromHeap = std::size_t{32} << 20;
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestFromHeap));
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_ARENA_MAX, 1);
  // The heap grows by chunks allocated and faulted in one after the other,
  // then freed together: they join into free memory at the heap's end.
  constexpr std::size_t kChunk = std::size_t{16} << 20;
  std::vector<void*> chunks;
  chunks.reserve(bytes / kChunk + 1);
  for (std::size_t grown = 0; grown < bytes; grown += kChunk) {
    const std::size_t size = std::min(kChunk, bytes - grown);
    void* chunk = std::malloc(size);
    if (chunk == nullptr) break;
    chunks.push_back(chunk);
    fault_in(chunk, size);
  }
  for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk) std::free(*chunk);
#else
  static_cast<void>(bytes);
#endif
}

}  // namespace tarnvel
