#include "base/large_stack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <exception>
#include <limits>

namespace quorvel {

namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// The smallest stack worth a thread of its own when a larger one cannot be had.
constexpr std::size_t kSmallestThreadStack = std::size_t{1} << 20;

// What the run's frames take whatever the nesting (about 40 KiB measured,
// the parser's tables among them), with room to unwind a refusal.
constexpr std::size_t kSteadyFrames = std::size_t{64} << 10;

// The main thread's stack holds the arguments and the environment above
// where it starts, a few KiB at a place that varies from run to run; it is
// counted less this much, in whole units of this much, so that its limits
// are the same every time.
constexpr std::size_t kMainStackUnit = std::size_t{64} << 10;
std::size_t whole(std::size_t bytes) { return bytes & ~(kMainStackUnit - 1); }

std::size_t softLimit(int resource) {
  rlimit rl{};
  if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kUnlimited;
  return static_cast<std::size_t>(rl.rlim_cur);
}

// Half of the address space the process may map (a thread's stack is mapped
// whole and counts as data too): the stack may take that much, the heap
// needs the rest.
std::size_t halfAddressSpace() {
  const std::size_t budget = std::min(softLimit(RLIMIT_AS), softLimit(RLIMIT_DATA));
  return budget == kUnlimited ? kUnlimited : budget / 2;
}

struct Job {
  const std::function<void()>* work;
  std::exception_ptr error;
};

void* trampoline(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

// Runs the job on a new thread with the given stack; false when no such
// thread can be made.
bool runOnThread(Job& job, std::size_t stackBytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool made =
      pthread_attr_setstacksize(&attr, stackBytes) == 0 && pthread_create(&thread, &attr, trampoline, &job) == 0;
  pthread_attr_destroy(&attr);
  if (made) pthread_join(thread, nullptr);
  return made;
}

}  // namespace

void runOnLargeStack(const std::function<void()>& work, std::size_t stackBytes) {
  Job job{&work, nullptr};
  const std::size_t half = halfAddressSpace();
  std::size_t size = half == kUnlimited ? stackBytes : std::min(stackBytes, std::bit_floor(half));
  const std::size_t smallest = std::min(stackBytes, kSmallestThreadStack);
  for (; size >= smallest && size > 0; size /= 2) {
    if (!runOnThread(job, size)) continue;
    if (job.error) std::rethrow_exception(job.error);
    return;
  }
  // No thread to be had (a thread limit, or no address space left): run
  // here; the depth limits follow this thread's stack.
  work();
}

ThreadStack currentStack() {
  std::size_t cap = std::min(kLargeStackBytes, halfAddressSpace());
  const bool mainThread = getpid() == gettid();
  if (mainThread) {
    const std::size_t limit = softLimit(RLIMIT_STACK);
    if (limit != kUnlimited) cap = std::min(cap, limit > kMainStackUnit ? limit - kMainStackUnit : 0);
  }
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    std::size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    if (rc == 0 && size > 0) {
      // Counted from the top, where the thread started.
      const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(addr) + size;
      size = std::min(size, cap);
      if (mainThread) size = whole(size);
      return {top - size, size};
    }
  }
  // The main thread without /proc: only its limit is known; another
  // thread's stack is taken to be as large as the main one's may be.
  return {0, whole(std::min(cap, softLimit(RLIMIT_STACK)))};
}

std::size_t depthLimitFor(std::size_t limitOnLargeStack, std::size_t stackBytes) {
  if (stackBytes >= kLargeStackBytes) return limitOnLargeStack;
  if (stackBytes <= kSteadyFrames) return 0;
  // The limits are far below 2^32, so the product fits.
  return limitOnLargeStack * (stackBytes - kSteadyFrames) / (kLargeStackBytes - kSteadyFrames);
}

}  // namespace quorvel
