#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/files.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnvel {
namespace {

#if defined(__linux__)
// Files smaller than this are read into an ordinary string.
constexpr std::size_t kLeastMapped = std::size_t{1} << 20;

// The whole pages within [start, start + size).
struct PageRange {
  void* start;
  std::size_t size;
};
PageRange whole_pages(void* start, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<std::uintptr_t>(start) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kPage - 1);
  if (end <= first) return {nullptr, 0};
  return {reinterpret_cast<void*>(first), end - first};
}

// Asks for huge pages over [start, start + size): the first write to each
// faults in a huge page where the system has one free.
void ask_for_huge_pages(void* start, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  const PageRange pages = whole_pages(start, size);
  if (pages.size != 0) ::madvise(pages.start, pages.size, MADV_HUGEPAGE);
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

// Faults in [start, start + size) at once where the kernel can (since
// Linux 5.14), leaving what it holds as it is.
void populate(void* start, std::size_t size) {
#if !defined(MADV_POPULATE_WRITE)
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  const PageRange pages = whole_pages(start, size);
  if (pages.size != 0) ::madvise(pages.start, pages.size, MADV_POPULATE_WRITE);
}

// Asks for huge pages over [start, start + size) and faults them in at once.
void fault_in(void* start, std::size_t size) {
  ask_for_huge_pages(start, size);
  populate(start, size);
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

#if defined(__GLIBC__) && defined(__linux__)
namespace {

// The heap is grown ahead by steps of this many bytes.
constexpr std::size_t kHeapStep = std::size_t{16} << 20;

// Grows the heap so that about `bytes` more lie free at its end: chunks are
// allocated from the heap's end, one after the other, then freed together,
// and join into free memory there. Each chunk holds the address of the one
// before it, so that nothing else is allocated meanwhile.
void grow_heap(std::size_t bytes) {
  constexpr std::size_t kChunk = std::size_t{16} << 20;
  void* last = nullptr;
  for (std::size_t grown = 0; grown < bytes; grown += kChunk) {
    const std::size_t size = std::min(kChunk, bytes - grown);
    void* chunk = std::malloc(std::max(size, sizeof(void*)));
    if (chunk == nullptr) break;
    std::memcpy(chunk, &last, sizeof last);
    last = chunk;
  }
  while (last != nullptr) {
    void* before;
    std::memcpy(&before, last, sizeof before);
    std::free(last);
    last = before;
  }
}

// The heap's end, read from the C library without a system call.
char* heap_end() {
  void* const end = ::sbrk(0);
  return end == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(end);
}

// Faults in what the heap has grown by, on a thread of its own: where a
// fresh page costs much (zeroing it, and on a virtual machine the host's
// work behind it), that time is spent beside the program's rather than in
// it. Faulting in a page changes nothing in it, so this may run while the
// program allocates from and writes to the same memory.
class HeapFaulter {
 public:
  // Faults in [from, to) soon, after the ranges given before. Where no
  // thread can be started or the range cannot be noted, nothing is done:
  // each page is then faulted in when first touched.
  void fault_in_later(char* from, char* to) {
    try {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!tried_) {
        tried_ = true;
        // The thread may run while a temporary file exists: it takes no
        // signal (see publish.h).
        const SignalsBlockedInNewThreads quiet;
        std::thread([this] { run(); }).detach();
        running_ = true;
      }
      if (!running_) return;
      ranges_.push_back({from, static_cast<std::size_t>(to - from)});
    } catch (const std::exception&) {
      return;
    }
    wake_.notify_one();
  }

 private:
  // Waits for ranges and faults them in, for the rest of the process.
  [[noreturn]] void run() {
    for (;;) {
      PageRange range;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !ranges_.empty(); });
        range = ranges_.front();
        ranges_.pop_front();
      }
      // grow_and_advise asked for huge pages over the range already.
      populate(range.start, range.size);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PageRange> ranges_;
  bool tried_ = false;
  bool running_ = false;
};

// Never destroyed: the thread may still wait on it while the process ends.
HeapFaulter& heap_faulter() {
  static HeapFaulter* const faulter = new HeapFaulter;
  return *faulter;
}

// Where the heap ended when it was last grown ahead; null until
// grow_heap_ahead() is called. Guarded by g_growing.
char* g_grown_end = nullptr;
std::mutex g_growing;

// Grows the heap by `bytes`; all it has grown by since `from`, which must
// not yet have been touched much, is asked to be in huge pages, and with
// `fault_ahead` faulted in on the faulting thread.
void grow_and_advise(char* from, std::size_t bytes, bool fault_ahead) {
  grow_heap(bytes);
  char* const end = heap_end();
  if (from != nullptr && end != nullptr && end > from) {
    ask_for_huge_pages(from, static_cast<std::size_t>(end - from));
    if (fault_ahead) heap_faulter().fault_in_later(from, end);
  }
  g_grown_end = end;
}

std::atomic<bool> g_growing_ahead{false};

}  // namespace
#endif

void grow_heap_ahead(std::size_t bytes) {
#if defined(__GLIBC__) && defined(__linux__)
  // Allocations up to 32 MiB (the most glibc allows here) come from the
  // heap, which keeps what is freed; one heap for every thread.
  constexpr std::size_t kLargestFromHeap = std::size_t{32} << 20;
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestFromHeap));
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_ARENA_MAX, 1);
  const std::lock_guard<std::mutex> lock(g_growing);
  // The first growth is faulted in as it is used: a briefing may never
  // need all of it. Each later step is faulted in ahead, on a thread of its
  // own; by then the briefing is at least a step large, and a step faulted
  // in ahead of use is the most memory this costs.
  grow_and_advise(heap_end(), std::max(bytes, kHeapStep), false);
  g_growing_ahead.store(true, std::memory_order_release);
#else
  static_cast<void>(bytes);
#endif
}

void keep_heap_ahead() {
#if defined(__GLIBC__) && defined(__linux__)
  if (!g_growing_ahead.load(std::memory_order_acquire)) return;
  // The heap only moves past where it was grown ahead to once the step has
  // been used up (or a thread grew it meanwhile): then it is grown a step
  // further. Otherwise this costs one read of the heap's end.
  const std::lock_guard<std::mutex> lock(g_growing);
  char* const end = heap_end();
  if (end == nullptr || end == g_grown_end) return;
  grow_and_advise(end, kHeapStep, true);
#endif
}

}  // namespace tarnvel
