#include "document_arena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qorv {

namespace {

constexpr std::size_t FirstChunkSize = std::size_t{4} << 10;
constexpr std::size_t PooledChunkSize = std::size_t{1} << 20;
// Larger requests get an allocation of their own.
constexpr std::size_t LargeRequest = PooledChunkSize / 4;

// Released 1 MiB chunks, linked through their first bytes. A spin lock is
// enough: it is held for a few instructions, and it needs no thread library
// (the Windows and WebAssembly builds have none to rely on).
class ChunkPool {
 public:
  void* Take() {
    Lock();
    void* const chunk = free_;
    if (chunk != nullptr) {
      free_ = *static_cast<void**>(chunk);
      bytes_ -= PooledChunkSize;
    }
    Unlock();
    return chunk;
  }

  // Whether the pool took the chunk; it keeps at most ChunkPoolLimit bytes.
  bool Keep(void* chunk) {
    Lock();
    const bool kept = bytes_ + PooledChunkSize <= ChunkPoolLimit;
    if (kept) {
      *static_cast<void**>(chunk) = free_;
      free_ = chunk;
      bytes_ += PooledChunkSize;
    }
    Unlock();
    return kept;
  }

  std::size_t Bytes() {
    Lock();
    const std::size_t bytes = bytes_;
    Unlock();
    return bytes;
  }

 private:
  void Lock() {
    while (busy_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void Unlock() { busy_.clear(std::memory_order_release); }

  std::atomic_flag busy_;
  void* free_ = nullptr;
  std::size_t bytes_ = 0;
};

// A fresh chunk is filled from start to end; asking for its pages in one
// call saves a page fault per 4 KiB, and on a virtual machine each fault is
// an exit to the host. Where the kernel cannot, the pages fault in as before.
void Prefault(void* memory, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t Page = 4096;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (start + Page - 1) & ~(Page - 1);
  const std::uintptr_t end = (start + size) & ~(Page - 1);
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

// Never destroyed, so that a Document released during the program's exit
// still finds it; what it keeps then stays reachable, not leaked.
ChunkPool& Pool() {
  static ChunkPool& pool = *new ChunkPool;
  return pool;
}

}  // namespace

struct DocumentArena::Chunk {
  Chunk* next;
  std::size_t size;  // including this header
};

struct DocumentArena::LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  std::size_t alignment;  // as asked for: it picks the operator delete
};

// Where a large block's usable bytes start: past its header, at the
// alignment asked for and at least that of any fundamental type.
std::size_t DocumentArena::LargeBlockHeaderBytes(std::size_t alignment) {
  const std::size_t aligned = std::max(alignment, alignof(std::max_align_t));
  return (sizeof(LargeBlock) + aligned - 1) / aligned * aligned;
}

void DocumentArena::FreeLargeBlock(LargeBlock* block) {
  if (block->alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    ::operator delete(block, std::align_val_t(block->alignment));
  } else {
    ::operator delete(block);
  }
}

DocumentArena::~DocumentArena() { Release(); }

void DocumentArena::Release() {
  while (chunks_ != nullptr) {
    Chunk* const chunk = chunks_;
    chunks_ = chunk->next;
    if (chunk->size != PooledChunkSize || !Pool().Keep(chunk)) ::operator delete(chunk);
  }
  while (largeBlocks_ != nullptr) {
    LargeBlock* const block = largeBlocks_;
    largeBlocks_ = block->next;
    FreeLargeBlock(block);
  }
  cursor_ = nullptr;
  left_ = 0;
  nextChunkSize_ = 0;
  use_ = {};
}

void DocumentArena::AddChunk(std::size_t atLeast) {
  std::size_t size = nextChunkSize_ == 0 ? FirstChunkSize : nextChunkSize_;
  while (size < atLeast) size *= 2;  // atLeast is below PooledChunkSize
  void* memory = size == PooledChunkSize ? Pool().Take() : nullptr;
  if (memory == nullptr) {
    memory = ::operator new(size);
    if (size == PooledChunkSize) Prefault(memory, size);
  }
  Chunk* const chunk = static_cast<Chunk*>(memory);
  chunk->next = chunks_;
  chunk->size = size;
  chunks_ = chunk;
  cursor_ = static_cast<std::byte*>(memory) + sizeof(Chunk);
  left_ = size - sizeof(Chunk);
  nextChunkSize_ = size < PooledChunkSize ? size * 2 : PooledChunkSize;
}

void* DocumentArena::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes > LargeRequest || alignment > alignof(std::max_align_t)) {
    return AllocateLarge(bytes, alignment);
  }
  // Padding that brings the cursor to the alignment asked for.
  std::size_t padding = (alignment - reinterpret_cast<std::uintptr_t>(cursor_) % alignment) % alignment;
  if (cursor_ == nullptr || padding + bytes > left_) {
    AddChunk(sizeof(Chunk) + alignment + bytes);
    padding = (alignment - reinterpret_cast<std::uintptr_t>(cursor_) % alignment) % alignment;
  }
  std::byte* const memory = cursor_ + padding;
  cursor_ = memory + bytes;
  left_ -= padding + bytes;
  use_.handedOut += bytes;
  return memory;
}

void DocumentArena::do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) {
  if (bytes > LargeRequest || alignment > alignof(std::max_align_t)) {
    DeallocateLarge(memory, bytes, alignment);
    return;
  }
  use_.givenBack += bytes;
}

void* DocumentArena::AllocateLarge(std::size_t bytes, std::size_t alignment) {
  const std::size_t header = LargeBlockHeaderBytes(alignment);
  if (bytes > SIZE_MAX - header) throw std::bad_alloc();  // the header would wrap the size
  void* const memory = alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                           ? ::operator new(header + bytes, std::align_val_t(alignment))
                           : ::operator new(header + bytes);
  LargeBlock* const block = static_cast<LargeBlock*>(memory);
  block->previous = nullptr;
  block->next = largeBlocks_;
  block->alignment = alignment;
  if (largeBlocks_ != nullptr) largeBlocks_->previous = block;
  largeBlocks_ = block;
  use_.handedOut += bytes;
  return static_cast<std::byte*>(memory) + header;
}

void DocumentArena::DeallocateLarge(void* memory, std::size_t bytes, std::size_t alignment) {
  LargeBlock* const block =
      reinterpret_cast<LargeBlock*>(static_cast<std::byte*>(memory) - LargeBlockHeaderBytes(alignment));
  (block->previous != nullptr ? block->previous->next : largeBlocks_) = block->next;
  if (block->next != nullptr) block->next->previous = block->previous;
  // A large block goes back to the heap at once: it no longer counts at all.
  use_.handedOut -= bytes;
  FreeLargeBlock(block);
}

std::size_t ChunkPoolBytes() { return Pool().Bytes(); }

}  // namespace qorv
