// Deeply nested input is handled by plain recursion, so the pipeline runs on
// a thread whose stack is large enough for any nesting below the parser's
// limit. Pages of the stack are only touched when used.
#pragma once

#include <cstddef>
#include <functional>

namespace quorvel {

inline constexpr std::size_t kLargeStackBytes = std::size_t{1} << 30;  // 1 GiB

// Runs work on a new thread with a stack of the given size and waits for it.
// An exception thrown by work is rethrown in the caller.
void runOnLargeStack(const std::function<void()>& work, std::size_t stackBytes = kLargeStackBytes);

}  // namespace quorvel
