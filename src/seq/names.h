// The names of the sequentialization: the variables it generates, and an
// ordered list of names with constant-time membership, for the name lists
// that the renaming and the shared-access analysis compare against.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/generated_names.h"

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

// ---- Name lists -------------------------------------------------------------

class Names {
 public:
  Names() : id_(nextId()) {}
  Names(std::vector<std::string_view> names) : list_(std::move(names)), set_(list_.begin(), list_.end()), id_(nextId()) {}
  Names(std::initializer_list<std::string_view> names) : Names(std::vector<std::string_view>(names)) {}
  // A copy is a different list as far as caches keyed by identity go.
  Names(const Names& other) : list_(other.list_), set_(other.set_), id_(nextId()) {}
  Names& operator=(const Names& other) {
    list_ = other.list_;
    set_ = other.set_;
    id_ = nextId();
    return *this;
  }

  bool contains(std::string_view name) const { return set_.count(name) != 0; }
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
  std::vector<std::string_view> list_;
  std::unordered_set<std::string_view> set_;
  std::uint64_t id_;
};

}  // namespace quorvel
