// The grammar of the input language over a decoded source.
#pragma once

#include <cstddef>

#include "model/repr.h"
#include "parser/parser.h"
#include "parser/source.h"

namespace quorvel {

// Most brackets ("(" of a parenthesised expression or of call arguments, "{"
// of a statement block) that may be open at once on the large stack; on a
// smaller one the parser allows fewer (depthLimitFor in base/large_stack.h).
// Real programs stay far below; the bound keeps the recursive descent, and
// every later pass, well inside the stack of the pipeline's thread.
#ifdef QUORVEL_SANITIZED
// Sanitizer frames take about 2 KB a level, and AddressSanitizer cannot
// unwind an exception thrown from more than 64 MB of stack: this keeps the
// refusal at the limit near 20 MB.
inline constexpr std::size_t kMaxNesting = 10000;
#else
inline constexpr std::size_t kMaxNesting = 100000;
#endif

// Start rules `cprog` and `prog`, each followed by the end of the input.
ParseOutcome<ConcProgram> parseConcurrent(const Source& src);
ParseOutcome<Program> parseSequential(const Source& src);

namespace detail {
// One whole pass of `cprog` alone, for tests that compare the passes with
// parseConcurrent: the first keeps no diagnoses (and gives none, except the
// refusal of too deep input), the second keeps them all from the start of
// the file.
enum class Pass { WithoutDiagnoses, WithDiagnoses };
ParseOutcome<ConcProgram> parseOnePass(const Source& src, Pass pass);
}  // namespace detail

}  // namespace quorvel
