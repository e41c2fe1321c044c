// Zeroed memory mapped on its own and offered huge pages, for a large table,
// text or arena region that one run fills once. Where the first touch of a small page is
// slow (a virtual machine), a huge page costs far less per byte; pages are
// only touched as they are used.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quorvel {

class PageBlock {
 public:
  static constexpr std::size_t kHuge = std::size_t{2} << 20;

  PageBlock() = default;
  // data() is null when the memory cannot be had.
  explicit PageBlock(std::size_t bytes) {
    // One huge page more, to start on a huge-page bound.
    std::size_t mapped = (bytes + 2 * kHuge - 1) / kHuge * kHuge;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return;
    raw_ = raw;
    mapped_ = mapped;
    auto at = (reinterpret_cast<std::uintptr_t>(raw) + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
    data_ = reinterpret_cast<char*>(at);
    size_ = bytes;
#ifdef MADV_HUGEPAGE
    ::madvise(data_, (bytes + kHuge - 1) / kHuge * kHuge, MADV_HUGEPAGE);  // advice only
#endif
  }
  PageBlock(PageBlock&& other) noexcept { *this = std::move(other); }
  PageBlock& operator=(PageBlock&& other) noexcept {
    std::swap(raw_, other.raw_);
    std::swap(mapped_, other.mapped_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  ~PageBlock() {
    if (raw_) ::munmap(raw_, mapped_);
  }

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* raw_ = nullptr;
  std::size_t mapped_ = 0;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quorvel
