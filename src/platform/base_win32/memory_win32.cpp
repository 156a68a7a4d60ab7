// Zero-filled blocks. Small blocks come from calloc; large ones from
// VirtualAlloc, whose committed pages the system hands out zeroed, so
// nothing is written twice.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/fault.h"
#include "platform/memory.h"

namespace platform {
namespace {

// Every block starts with this header; the caller's bytes follow it, aligned
// as malloc aligns on 64-bit Windows (16 bytes).
struct alignas(16) BlockHeader {
  std::uint64_t magic;
  std::uint64_t mapped;  // 1 for a VirtualAlloc block, 0 for a calloc block
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::uint64_t kMagic = 0x70756c7365626c6bull;          // "pulseblk"
constexpr std::size_t kMappingThreshold = std::size_t{1} << 20;  // bytes

void* AllocMapped(std::size_t total) {
  void* base = VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (base == nullptr) return nullptr;
  static_cast<BlockHeader*>(base)->mapped = 1;
  return base;
}

}  // namespace

void* MemAlloc(std::size_t bytes) {
  if (FaultInjected(FaultKind::MemAlloc)) return nullptr;
  if (bytes > std::numeric_limits<std::size_t>::max() - sizeof(BlockHeader)) return nullptr;
  const std::size_t total = sizeof(BlockHeader) + (bytes == 0 ? 1 : bytes);
  void* base = total >= kMappingThreshold ? AllocMapped(total) : std::calloc(1, total);
  if (base == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(base);
  header->magic = kMagic;
  return header + 1;
}

void MemFree(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  const std::uint64_t mapped = header->mapped;
  header->magic = 0;  // a second free of the same block is then easy to spot in a debugger
  if (mapped != 0) {
    VirtualFree(header, 0, MEM_RELEASE);
  } else {
    std::free(header);
  }
}

}  // namespace platform
