#ifndef QORV_SRC_DOCUMENT_ARENA_H_
#define QORV_SRC_DOCUMENT_ARENA_H_

#include <cstddef>
#include <memory_resource>

#include "qorv/document.h"

namespace qorv {

// The memory one Document's maps, names and payloads come from.
//
// Small requests are cut from chunks one after another: chunks start at
// 4 KiB and double up to 1 MiB, so a small Document holds little and a large
// one holds at most one partly used chunk besides what it uses. Deallocating
// a small request gives nothing back until Release. Requests above 256 KiB get
// an allocation of their own, returned as soon as they are deallocated.
//
// Release hands 1 MiB chunks to a process-wide pool of at most
// ChunkPoolLimit bytes, from which the next arenas take their chunks before
// asking the heap: a large model opened after another one then fills memory
// that is already mapped, where fresh pages would each cost a page fault
// (most of the open, on a virtual machine). Other chunks go back to the heap.
// The pool is safe to use from several threads. A 1 MiB chunk taken from the
// heap has its pages asked for in one call where the kernel offers it
// (Linux's MADV_POPULATE_WRITE), instead of one fault per page.
class DocumentArena final : public std::pmr::memory_resource {
 public:
  DocumentArena() = default;
  DocumentArena(const DocumentArena&) = delete;
  DocumentArena& operator=(const DocumentArena&) = delete;
  ~DocumentArena() override;

  // Gives every chunk and large block back at once. Whatever was allocated
  // from the arena must be destroyed first.
  void Release();

  ArenaUse Use() const { return use_; }

 private:
  struct Chunk;
  struct LargeBlock;

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* memory, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  void* AllocateLarge(std::size_t bytes, std::size_t alignment);
  void DeallocateLarge(void* memory, std::size_t bytes, std::size_t alignment);
  static std::size_t LargeBlockHeaderBytes(std::size_t alignment);
  static void FreeLargeBlock(LargeBlock* block);
  void AddChunk(std::size_t atLeast);

  Chunk* chunks_ = nullptr;           // newest first
  LargeBlock* largeBlocks_ = nullptr;  // doubly linked, newest first
  std::byte* cursor_ = nullptr;        // the free part of the newest chunk
  std::size_t left_ = 0;
  std::size_t nextChunkSize_ = 0;
  ArenaUse use_;
};

// Bytes the pool may keep; beyond them released chunks go back to the heap.
inline constexpr std::size_t ChunkPoolLimit = std::size_t{256} << 20;

// Bytes the pool keeps now (for tests).
std::size_t ChunkPoolBytes();

}  // namespace qorv

#endif  // QORV_SRC_DOCUMENT_ARENA_H_
