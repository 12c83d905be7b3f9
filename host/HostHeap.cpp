#include "host/HostHeap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace quarn::host {

namespace {

// Live blocks and their sizes. A map (not a size word before the block)
// lets the host refuse pointers it did not hand out instead of reading
// through them.
struct Registry {
  std::mutex mutex;
  std::unordered_map<const void*, int64_t> sizes;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives static destructors
  return *r;
}

}  // namespace

void* heapAllocate(int64_t sizeBytes) {
  if (sizeBytes < 0 || sizeBytes > (int64_t{1} << 40)) return nullptr;
  void* block = std::malloc(sizeBytes > 0 ? static_cast<std::size_t>(sizeBytes) : 1);
  if (!block) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.sizes[block] = sizeBytes;
  return block;
}

void* heapResize(void* block, int64_t newSizeBytes) {
  if (!block) return heapAllocate(newSizeBytes);
  if (newSizeBytes < 0 || newSizeBytes > (int64_t{1} << 40)) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.sizes.find(block);
  if (it == r.sizes.end()) return nullptr;
  void* moved = std::realloc(block, newSizeBytes > 0 ? static_cast<std::size_t>(newSizeBytes) : 1);
  if (!moved) return nullptr;
  r.sizes.erase(it);
  r.sizes[moved] = newSizeBytes;
  return moved;
}

int64_t heapBlockSize(const void* block) {
  if (!block) return 0;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.sizes.find(block);
  return it == r.sizes.end() ? 0 : it->second;
}

bool heapOwns(const void* block) {
  if (!block) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.sizes.count(block) != 0;
}

void heapFree(void* block) {
  if (!block) return;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.sizes.find(block);
    if (it == r.sizes.end()) return;  // not ours: never free a foreign pointer
    r.sizes.erase(it);
  }
  std::free(block);
}

std::size_t heapLiveBlocks() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.sizes.size();
}

}  // namespace quarn::host
