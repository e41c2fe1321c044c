// Parser throughput on a large flat program, and parse time as "if" nesting
// grows (an "if" without "else" must not be read twice per level).
//
// Build with optimisation: cmake --build BUILD --target parse_bench
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>

#include "parser/parser.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change to the wall clock during a round cannot distort the measured
// time.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string flatProgram(std::size_t targetBytes) {
  std::string s = "int shared = 0;\nbool flag = true;\nprogram t1:\nint count;\n";
  s += "void main() { count = work0(1, true); assert(count >= 0); }\n";
  // Appends whole procedures until the target is reached, so the text can overshoot by up to one
  // procedure; the index keeps every procedure's name distinct.
  for (std::size_t i = 0; s.size() < targetBytes; ++i) {
    const std::string n = std::to_string(i);
    s += "int work" + n + "(int a, bool b) {\n";
    s += "  int x; bool y = false; int z = -42;\n";
    s += "  x = a + 1; /* step one */\n";
    s += "  if (x < 10 && b) { x = x * 2; } else { x = x - 1; }\n";
    s += "  while (y || x > 0) {\n";
    s += "    y = !(x >= 3);\n";
    s += "    atomic { shared = shared + x; z = call" + n + "(x, 0x1F, ?\?); }\n";
    s += "    if (?) { x = x / 2; }\n";
    s += "  }\n";
    s += "  assume(x != 0);\n";
    s += "  assert(x == 0 || y && b);\n";
    s += "  nop;\n";
    s += "  return x + z;\n";
    s += "}\n";
  }
  return s;
}

// `count` statements, each an "if" without "else" nested `depth` deep.
std::string nestedIfs(int depth, int count) {
  std::string s = "program t1:\nvoid main() {\n";
  for (int c = 0; c < count; ++c) {
    // Opens `depth` nested ifs; the loop below closes exactly as many braces, so each statement is
    // balanced.
    for (int d = 0; d < depth; ++d) s += "if (x < " + std::to_string(d) + ") { ";
    s += "x = x + 1;";
    for (int d = 0; d < depth; ++d) s += " }";
    s += "\n";
  }
  s += "}\n";
  return s;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");

  // Nesting first, while the heap is still small.
  std::printf("if nesting, 4000 nested statements per file, best of 15:\n");
  double base = 0;
  for (int depth : {10, 20, 40}) {
    const std::string src = nestedIfs(depth, 4000);
    // Starts far above any real time so the first round always replaces it; keeping the minimum
    // filters out noise.
    double t = 1e9;
    for (int round = 0; round < 15; ++round) {
      const auto start = Clock::now();
      auto r = quorvel::parseSource("nested.txt", src);
      const double one = secondsSince(start);
      if (r.program == nullptr) {
        std::printf("nested program refused:\n%s\n", r.diagnosis.c_str());
        return 1;
      }
      if (one < t) t = one;
    }
    // Depth 10 runs first, so `base` is set before any ratio divides by it. If parsing is linear,
    // the ns-per-byte figure stays about the same as depth grows.
    if (depth == 10) base = t;
    std::printf("  depth %2d: %7.3f ms for %7zu bytes (%.2f x depth 10; %.1f ns per byte)\n", depth, t * 1e3,
                src.size(), t / base, t * 1e9 / static_cast<double>(src.size()));
  }

  // 64 << 20 is 67,108,864 bytes, which the report below prints as about 67.1 MB because it
  // divides by 1e6.
  const std::string flat = flatProgram(std::size_t{64} << 20);
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    auto r = quorvel::parseSource("flat.txt", flat);
    const double t = secondsSince(start);
    if (r.program == nullptr) {
      std::printf("flat program refused:\n%s\n", r.diagnosis.c_str());
      return 1;
    }
    if (t < best) best = t;
  }
  std::printf("flat program: %.1f MB in %.3f s: %.1f MB/s\n", static_cast<double>(flat.size()) / 1e6, best,
              static_cast<double>(flat.size()) / 1e6 / best);
  return 0;
}
