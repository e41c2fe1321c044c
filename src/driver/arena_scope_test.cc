// The fuzzer translates each input inside its own ArenaScope. A translation
// must not depend on the scope it runs in, and shared constants that one
// scope built first must survive it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "backends/cprover.h"
#include "backends/remopla.h"
#include "check/input_check.h"
#include "model/repr.h"
#include "base/writer.h"
#include "parser/parser.h"
#include "seq/seq.h"

namespace quorvel {
namespace {

constexpr const char* kSource = R"(int x = 0; bool done = false;
program t1:
int r;
void main() { r = inc(1); while (r < 3) { atomic { r = r + 1; } } if (?) { done = true; } else { nop; } assert(r > 0); }
int inc(int d) { x = x + d; return x; }
program t2:
void main() { assume(!done); x = 0; }
)";

std::string translate() {
  ParseOutcome<ConcProgram> parsed = parseSource("in.txt", kSource);
  if (!parsed.program) return parsed.diagnosis;
  std::string text;
  Writer out(&text);
  for (std::int64_t k : {0, 1, 2}) {
    if (auto refused = checkInput(k, parsed.program)) return *refused;
    const Program* seq = concToSeq3(k, parsed.program);
    remopla::transProg(out, 8, seq);
    cprover::transProgCP(out, seq);
  }
  out.flush();
  return text;
}

TEST(ArenaScopeTest, TranslationsInSuccessiveScopesAgree) {
  std::string first, second;
  {
    ArenaScope scope;
    first = translate();
  }
  {
    ArenaScope scope;
    second = translate();
  }
  ASSERT_NE(first.find("progress"), std::string::npos) << first;
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, translate());
}

}  // namespace
}  // namespace quorvel
