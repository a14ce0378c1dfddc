#pragma once

#include <cstdint>

// Memory taken from the system in whole pages, beside the heap: what the pixel store maps a large
// picture into.
namespace recolor::page_memory {

// The size of the system's small pages.
std::uint64_t pageBytes();

// The smallest store the pixel store maps into pages of its own and keeps for reuse once freed;
// smaller ones come from the heap. Where a huge page is to be had, no less than one; where the
// heap gives a freed block's pages back to the system at once (Windows does beyond 64 KiB),
// every later picture of that size would fault them all in again.
std::uint64_t smallestMappedStore();

// A private zero-filled mapping of `bytes` (whole small pages) starting on a multiple of
// `alignment` (a power of two, itself whole pages), or null when the system gives none. The
// whole `alignment`-sized parts are offered to the system for huge pages; a huge page for the
// last part would be zeroed in full for a fraction of it.
std::uint8_t* mapAligned(std::uint64_t bytes, std::uint64_t alignment);

// Gives back a mapping that mapAligned() made, of the same size.
void unmap(std::uint8_t* start, std::uint64_t bytes);

// Heap memory of `bytes` (a non-zero multiple of `alignment`) starting on a multiple of
// `alignment` (a power of two), or null; freeAligned() gives it back. The C runtimes differ:
// Windows' has no aligned_alloc, and its aligned blocks need a free of their own.
std::uint8_t* allocateAligned(std::uint64_t bytes, std::uint64_t alignment);
void freeAligned(std::uint8_t* start);

}  // namespace recolor::page_memory
