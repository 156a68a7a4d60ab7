// The bytes this process holds from malloc, counted at every call: the
// soak's measure of a leak. malloc and its kin are defined here, in the soak
// program itself, so that every library in the process (the toolkit, the
// sound server's client library) allocates through them; they hand each call
// on to the C library's own allocator and count the usable size of each
// block. Unlike the resident size or malloc's own statistics, the count does
// not move when the allocator keeps freed blocks in per-thread caches or
// touches new pages: it moves only when the program itself holds more.
//
// Sanitizer builds replace malloc themselves; there this file counts nothing
// and LiveHeapBytes gives -1.
#include "live_heap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

long LiveHeapBytes() { return -1; }

#else

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long> live{0};

void* Counted(void* block) {
  if (block != nullptr) live.fetch_add(static_cast<long>(malloc_usable_size(block)));
  return block;
}

void Uncount(void* block) {
  if (block != nullptr) live.fetch_sub(static_cast<long>(malloc_usable_size(block)));
}

}  // namespace

long LiveHeapBytes() { return live.load(); }

extern "C" {

void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) {
  const long before = block != nullptr ? static_cast<long>(malloc_usable_size(block)) : 0;
  void* moved = __libc_realloc(block, size);
  // A failed realloc leaves the old block as it was; a zero size frees it.
  if (moved == nullptr && size != 0) return nullptr;
  live.fetch_sub(before);
  return Counted(moved);
}

void free(void* block) {
  Uncount(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = Counted(__libc_memalign(alignment, size));
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(std::size_t size) {
  return Counted(__libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size));
}

}  // extern "C"

#endif
