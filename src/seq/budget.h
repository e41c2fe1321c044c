// What the context-switch budget K means for the sequentialization.
#pragma once

#include <cstdint>

namespace quorvel {

// The largest budget K translated. The output grows linearly with K (for
// every thread and shared variable two copies per unit of K, declared and
// saved, reset and compared at every call and switch point): the bundled
// two-thread example gives about 930 bytes of Remopla (610 of C) and needs
// about 2.5 KB of memory per unit of K, so at this bound some 0.93 GB written
// from 2.5 GB of memory, while ten times more would not fit an ordinary
// machine. Numbers derived from K (2K + 1 copies) stay far inside 64 bits.
inline constexpr std::int64_t kMaxBudget = 1000000;

// K = 0: calls run to their end, no thread is switched out inside a call.
// K >= 1: a call may be switched out at up to K points and caught up later,
// with 2K + 1 copies of the shared variables.
// K = -1 (only when the sequentialization is called directly, as tests do):
// no procedure may be called; a call step only blocks. The tool never gets
// there: -1 on its command line means "not given", and it refuses every
// negative K before the sequentialization.
class Budget {
 public:
  constexpr explicit Budget(std::int64_t k) : k_(k) {}

  constexpr std::int64_t k() const { return k_; }
  constexpr bool noCalls() const { return k_ == -1; }
  constexpr bool noSwitching() const { return k_ == 0; }
  constexpr bool switching() const { return k_ > 0; }
  // Beyond what is translated (see kMaxBudget).
  constexpr bool tooLarge() const { return k_ > kMaxBudget; }

 private:
  std::int64_t k_;
};

}  // namespace quorvel
