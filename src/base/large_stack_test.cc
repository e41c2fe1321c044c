#include "base/large_stack.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace quorvel {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(LargeStack, WorkRunsOnAThreadWithTheStackAskedFor) {
  for (std::size_t bytes : {kLargeStackBytes, 4 * kMiB, std::size_t{256} << 10}) {
    ThreadStack seen;
    std::uintptr_t frame = 0;
    runOnLargeStack(
        [&] {
          seen = currentStack();
          frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        },
        bytes);
    EXPECT_EQ(seen.bytes, bytes);
    EXPECT_GT(frame, seen.low) << bytes;
    EXPECT_LT(frame, seen.low + seen.bytes) << bytes;
  }
}

TEST(LargeStack, AnExceptionReachesTheCaller) {
  EXPECT_THROW(runOnLargeStack([] { throw std::runtime_error("thrown"); }), std::runtime_error);
}

// The limits are those of the large stack there, and shrink in proportion
// below it, keeping room for the frames that do not grow with nesting.
TEST(LargeStack, DepthLimitsFollowTheStack) {
  EXPECT_EQ(depthLimitFor(100000, kLargeStackBytes), 100000u);
  EXPECT_EQ(depthLimitFor(100000, 4 * kLargeStackBytes), 100000u);
  EXPECT_EQ(depthLimitFor(500000, 256 * kMiB), 124977u);
  EXPECT_EQ(depthLimitFor(100000, 8 * kMiB), 775u);
  EXPECT_EQ(depthLimitFor(100000, std::size_t{256} << 10), 18u);
  EXPECT_EQ(depthLimitFor(100000, std::size_t{64} << 10), 0u);
  EXPECT_EQ(depthLimitFor(100000, 0), 0u);
  std::size_t last = 0;
  for (std::size_t bytes = kMiB; bytes <= kLargeStackBytes; bytes *= 2) {
    const std::size_t limit = depthLimitFor(500000, bytes);
    EXPECT_GE(limit, 2 * last) << bytes;
    last = limit;
  }
}

// Under a limit of the address space a 1 GiB stack cannot be mapped: the
// run takes the largest power of two up to half the limit, leaving the rest
// to the heap.
TEST(LargeStack, AnAddressSpaceLimitGivesASmallerStack) {
#ifdef QUORVEL_SANITIZED
  GTEST_SKIP() << "AddressSanitizer cannot run under a limit of the address space";
#endif
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit rl{};
    getrlimit(RLIMIT_AS, &rl);
    rl.rlim_cur = 600000 * 1024;
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
    std::size_t bytes = 0;
    runOnLargeStack([&] { bytes = currentStack().bytes; });
    _exit(bytes == 256 * kMiB ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorvel
