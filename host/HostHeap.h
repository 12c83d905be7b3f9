// The host heap behind the plug-ins' MemorySuite (newPtr, setPtrSize,
// getPtrSize, disposePtr). Every block records its size, so the host can
// measure a block a plug-in hands back (its settings block) before copying
// from it. Thread-safe; blocks may be allocated on one thread and freed on
// another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::host {

// size bytes (0 allowed); null when the heap is exhausted or size < 0.
void* heapAllocate(int64_t sizeBytes);
// Resizes like realloc (contents kept up to the smaller size); null on
// failure, the old block then stays valid. A null block allocates.
void* heapResize(void* block, int64_t newSizeBytes);
// Usable size of a block from this heap in bytes; 0 for null or for a
// pointer this heap did not hand out.
int64_t heapBlockSize(const void* block);
// True when block is a live block of this heap.
bool heapOwns(const void* block);
void heapFree(void* block);
// Number of live blocks (for leak checks in tests).
std::size_t heapLiveBlocks();

}  // namespace quarn::host
