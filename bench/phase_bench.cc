// Where a translation's time goes: runs read, parse, input checks,
// sequentialization and writing on one source file, in rounds, each round
// in a fresh arena (so every round touches fresh memory, as a run does), and
// prints per phase the first round (what one run of the tool sees), the
// fastest and the median round, and the page faults of the first round.
//
//   phase_bench SOURCE (cprover|remopla) K [ROUNDS]
//
// The output goes to a temporary file that is removed at the end.
// Build with optimisation: cmake --build BUILD --target phase_bench
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/cprover.h"
#include "backends/remopla.h"
#include "base/files.h"
#include "base/large_stack.h"
#include "base/writer.h"
#include "check/input_check.h"
#include "model/repr.h"
#include "parser/parser.h"
#include "seq/seq.h"

using namespace quorvel;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPhases[] = {"read", "parse", "check", "seq", "write", "total"};
constexpr int kCount = 6;

long faults() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

struct Round {
  double ms[kCount] = {};
  long faults[kCount] = {};
};

Round oneRound(const std::string& src, bool cprover, std::int64_t k, const std::string& out) {
  Round r;
  ArenaScope arena;
  auto start = Clock::now();
  auto last = start;
  long lastFaults = faults();
  auto mark = [&](int phase) {
    auto now = Clock::now();
    long f = faults();
    r.ms[phase] = std::chrono::duration<double, std::milli>(now - last).count();
    r.faults[phase] = f - lastFaults;
    last = now;
    lastFaults = f;
  };
  std::span<char> bytes = readFile(src, arenaRoom);
  mark(0);
  ParseOutcome<ConcProgram> parsed = parseSourceInArena(src, bytes.data(), bytes.size());
  if (!parsed.program) {
    std::fprintf(stderr, "phase_bench: %s\n", parsed.diagnosis.c_str());
    std::exit(1);
  }
  mark(1);
  if (auto violation = checkInput(k, parsed.program)) {
    std::fprintf(stderr, "phase_bench: %s\n", violation->c_str());
    std::exit(1);
  }
  mark(2);
  const Program* seq = concToSeq3(k, parsed.program);
  mark(3);
  {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      std::perror(out.c_str());
      std::exit(1);
    }
    Writer w(fd, out);
    auto statements = sharesStatements(k) ? writers::Statements::Unknown : writers::Statements::Unshared;
    if (cprover)
      cprover::transProgCP(w, seq, statements);
    else
      remopla::transProg(w, 8, seq, statements);
    w.flush();
    ::close(fd);
  }
  mark(4);
  r.ms[5] = std::chrono::duration<double, std::milli>(last - start).count();
  r.faults[5] = 0;
  for (int i = 0; i < 5; ++i) r.faults[5] += r.faults[i];
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: phase_bench SOURCE (cprover|remopla) K [ROUNDS]\n");
    return 2;
  }
  std::setlocale(LC_ALL, "");
  const std::string src = argv[1];
  const bool cprover = std::string(argv[2]) == "cprover";
  const std::int64_t k = std::atoll(argv[3]);
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 10;
  char dir[] = "/tmp/phase_bench.XXXXXX";
  if (!::mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string out = std::string(dir) + "/out";
  std::vector<Round> all;
  runOnLargeStack([&] {
    for (int i = 0; i < rounds; ++i) all.push_back(oneRound(src, cprover, k, out));
  });
  ::unlink(out.c_str());
  ::rmdir(dir);
  std::printf("%-6s %9s %9s %9s %8s\n", "phase", "first ms", "min", "median", "faults");
  for (int p = 0; p < kCount; ++p) {
    std::vector<double> ms;
    for (const Round& r : all) ms.push_back(r.ms[p]);
    std::sort(ms.begin(), ms.end());
    std::printf("%-6s %9.2f %9.2f %9.2f %8ld\n", kPhases[p], all.front().ms[p], ms.front(), ms[ms.size() / 2],
                all.front().faults[p]);
  }
  return 0;
}
