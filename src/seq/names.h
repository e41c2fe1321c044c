// The names of the sequentialization: the variables it generates, a table
// keyed by name for the lookups that every name of the program goes through,
// and an ordered list of names with constant-time membership, for the name
// lists that the shared-access analysis compares against.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "model/generated_names.h"
#include "model/repr.h"

namespace quorvel {

// ---- Generated variables ----------------------------------------------------

using names::kProgress;
using names::kRet;
using names::kRetPc;
using names::kRetval;
using names::kRunning;

// "pc_<t>": thread t's program counter.
std::string_view mkPc(std::int64_t t);
// The same text as mkPc, spelled the way the step builders use it.
inline std::string_view pcName(std::int64_t t) { return mkPc(t); }
// "phase_<t>"
std::string_view mkPhase(std::int64_t t);
// "phase_p_<t>"
std::string_view mkPhasePrime(std::int64_t t);
// "<v>_<t>_<j>": copy j of shared variable v for thread t.
std::string_view mkSh(std::string_view v, std::int64_t t, std::int64_t j);

// ---- Name table -------------------------------------------------------------

namespace detail {
inline std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint64_t load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// The bytes of a name of 1 to 8 characters in one word, the same word for
// the same bytes; without a library call.
inline std::uint64_t shortWord(const char* p, std::size_t n) {
  if (n >= 4) return load4(p) | (load4(p + n - 4) << 32);
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (std::uint64_t{u[n >> 1]} << 8) | (std::uint64_t{u[n - 1]} << 16);
}
}  // namespace detail

// A hash of a name that reads it a word at a time; names are short.
inline std::uint64_t hashName(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t h = n * 0x9e3779b97f4a7c15ULL;
  if (n > 8) {
    for (; n > 8; n -= 8, p += 8) {
      h = (h ^ detail::load8(p)) * 0xbf58476d1ce4e5b9ULL;
      h ^= h >> 31;
    }
    h ^= detail::load8(p + n - 8);
  } else if (n > 0) {
    h ^= detail::shortWord(p, n);
  }
  // Every bit of the name reaches the low bits, which pick the slot.
  h ^= h >> 32;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 32);
}

// True when the names are equal; without a library call.
inline bool sameName(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n <= 8) return n == 0 || detail::shortWord(p, n) == detail::shortWord(q, n);
  for (; n > 8; n -= 8, p += 8, q += 8)
    if (detail::load8(p) != detail::load8(q)) return false;
  return detail::load8(p + n - 8) == detail::load8(q + n - 8);
}

// A set of names that may answer yes for a name it does not hold, and
// answers without reading more than the name's ends.
class NameFilter {
 public:
  void add(std::string_view name) {
    const std::size_t i = ends(name) & 4095u;
    bits_[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  bool mayHold(std::string_view name) const {
    const std::size_t i = ends(name) & 4095u;
    return (bits_[i >> 6] >> (i & 63)) & 1;
  }

  // A number from the first two and the last character and the length.
  static std::uint32_t ends(std::string_view name) {
    if (name.empty()) return 0;
    const auto first = static_cast<unsigned char>(name[0]);
    const auto second = static_cast<unsigned char>(name[name.size() > 1 ? 1 : 0]);
    const auto last = static_cast<unsigned char>(name.back());
    return first * 2053u + second * 131u + last * 31u + static_cast<std::uint32_t>(name.size());
  }

 private:
  std::uint64_t bits_[64] = {};
};

// The entries in one array in the order they were added, found through an
// open-addressing index that keeps part of each hash, so that a probe
// rarely compares text and a miss rarely leaves the index. Nothing is
// allocated per entry. An insertion may move every value.
template <class V>
class NameMap {
 public:
  NameMap() = default;
  explicit NameMap(std::size_t expected) { reserve(expected); }

  std::size_t size() const { return items_.size(); }

  V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
  const V* find(std::string_view key) const {
    if (items_.empty()) return nullptr;
    const std::uint64_t h = hashName(key);
    const std::uint64_t tag = h & kTagMask;
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t x = index_[i];
      if (x == 0) return nullptr;
      if ((x & kTagMask) == tag) {
        const Item& item = items_[(x & ~kTagMask) - 1];
        if (sameName(item.key, key)) return &item.value;
      }
    }
  }

  // The value of key, and whether it was added (value-initialized) now.
  std::pair<V*, bool> insert(std::string_view key) {
    if (V* v = find(key)) return {v, false};
    if (4 * (items_.size() + 1) > 3 * index_.size()) grow(items_.size() + 1);
    const std::uint64_t h = hashName(key);
    std::size_t i = h & mask_;
    while (index_[i] != 0) i = (i + 1) & mask_;
    items_.push_back(Item{key, V{}});
    index_[i] = (h & kTagMask) | items_.size();
    return {&items_.back().value, true};
  }

  // Room for n names without growing.
  void reserve(std::size_t n) {
    items_.reserve(n);
    if (4 * n > 3 * index_.size()) grow(n);
  }

 private:
  // The upper half of an index word holds the upper half of the hash, the
  // lower half the entry's position plus one (0: an empty word).
  static constexpr std::uint64_t kTagMask = 0xffffffff00000000ULL;
  struct Item {
    std::string_view key;
    V value;
  };

  // At most three quarters of the index in use: with the tags, a probe
  // mostly stays within one cache line.
  void grow(std::size_t n) {
    std::size_t cap = 16;
    while (3 * cap < 4 * n) cap *= 2;
    index_.assign(cap, 0);
    mask_ = cap - 1;
    for (std::size_t k = 0; k < items_.size(); ++k) {
      const std::uint64_t h = hashName(items_[k].key);
      std::size_t i = h & mask_;
      while (index_[i] != 0) i = (i + 1) & mask_;
      index_[i] = (h & kTagMask) | (k + 1);
    }
  }

  std::vector<std::uint64_t, ArenaAllocator<std::uint64_t>> index_;
  std::vector<Item, ArenaAllocator<Item>> items_;
  std::size_t mask_ = 0;
};

// ---- Name lists -------------------------------------------------------------

class Names {
 public:
  Names() : id_(nextId()) {}
  Names(std::vector<std::string_view> names) : list_(std::move(names)), set_(list_.size()), id_(nextId()) {
    for (std::string_view n : list_) set_.insert(n);
    index();
  }
  Names(std::initializer_list<std::string_view> names) : Names(std::vector<std::string_view>(names)) {}
  // A copy is a different list as far as caches keyed by identity go.
  Names(const Names& other) : list_(other.list_), set_(other.set_), quick_(other.quick_), id_(nextId()) {}
  Names& operator=(const Names& other) {
    list_ = other.list_;
    set_ = other.set_;
    quick_ = other.quick_;
    id_ = nextId();
    return *this;
  }

  // Mostly decided by one name of the list, picked by the name's ends.
  bool contains(std::string_view name) const {
    if (quick_.empty()) return false;
    const std::uint32_t at = quick_[NameFilter::ends(name) & (quick_.size() - 1)];
    if (at == 0) return false;
    if (at != kMany) return sameName(list_[at - 1], name);
    return set_.find(name) != nullptr;
  }
  const std::vector<std::string_view>& list() const { return list_; }
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }
  // Never reused, so results cached per list cannot go stale.
  std::uint64_t id() const { return id_; }

 private:
  static std::uint64_t nextId() {
    static std::uint64_t counter = 0;
    return ++counter;
  }
  // quick_[ends & mask]: 1 + the place of the one name with those ends, 0
  // for none, kMany for several.
  static constexpr std::uint32_t kMany = 0xffffffffu;
  void index() {
    if (list_.empty()) return;
    std::size_t size = 64;
    while (size < 8 * list_.size()) size *= 2;
    quick_.assign(size, 0);
    for (std::size_t i = 0; i < list_.size(); ++i) {
      std::uint32_t& at = quick_[NameFilter::ends(list_[i]) & (size - 1)];
      if (at == 0)
        at = static_cast<std::uint32_t>(i + 1);
      else if (at != kMany && !sameName(list_[at - 1], list_[i]))
        at = kMany;
    }
  }
  std::vector<std::string_view> list_;
  NameMap<char> set_;
  std::vector<std::uint32_t> quick_;
  std::uint64_t id_;
};

}  // namespace quorvel
