// Deeply nested input is handled by plain recursion, so the pipeline runs on
// a thread whose stack is large enough for any nesting below the parser's
// limits. Pages of the stack are only touched when used.
//
// The limits are set for kLargeStackBytes. Where such a stack cannot be had
// (an address-space limit, a thread limit), the run goes on a smaller one,
// and every limit shrinks in proportion to the stack in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvel {

inline constexpr std::size_t kLargeStackBytes = std::size_t{1} << 30;  // 1 GiB

// Runs work on a new thread with a stack of the given size and waits for it.
// When that thread cannot be made, smaller stacks are tried, halving down to
// 1 MiB (or to the size asked for, if smaller); when none can be made, work
// runs on the calling thread. Under an address-space limit the first try is
// at most half of it, so that the heap keeps the other half. An exception
// thrown by work is rethrown in the caller.
void runOnLargeStack(const std::function<void()>& work, std::size_t stackBytes = kLargeStackBytes);

// The stack of the calling thread as far as the depth limits count on it:
// the bytes from `low` up to its top. The main thread's stack is what
// RLIMIT_STACK allows, less 64 KiB for the arguments and the environment
// above it; an unlimited one counts as kLargeStackBytes, or as half an
// address-space limit. `low` is 0 when the system does not say where the
// stack lies.
struct ThreadStack {
  std::uintptr_t low = 0;
  std::size_t bytes = 0;
};
ThreadStack currentStack();

// The least stack a translation needs: the frames that do not grow with
// nesting, and a few levels.
inline constexpr std::size_t kLeastStackBytes = std::size_t{128} << 10;

// A nesting limit that holds on a stack of kLargeStackBytes, scaled to a
// stack of the given size: in proportion to it, after the frames that do not
// grow with nesting, and never above the limit itself.
std::size_t depthLimitFor(std::size_t limitOnLargeStack, std::size_t stackBytes);

}  // namespace quorvel
