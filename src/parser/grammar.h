// The grammar of the input language over a decoded source.
#pragma once

#include <cstddef>

#include "model/repr.h"
#include "parser/parser.h"
#include "parser/source.h"

namespace quorvel {

// Most brackets ("(" of a parenthesised expression or of call arguments, "{"
// of a statement block) that may be open at once. Real programs stay far below; the bound keeps the
// recursive descent well inside the stack of the pipeline's thread.
inline constexpr std::size_t kMaxNesting = 100000;

// Start rules `cprog` and `prog`.
ParseOutcome<ConcProgram> parseConcurrent(const Source& src);
ParseOutcome<Program> parseSequential(const Source& src);

namespace detail {
// One pass of `cprog` alone, for tests that compare the two passes: the
// first pass keeps no diagnoses, the second keeps them all.
enum class Pass { WithoutDiagnoses, WithDiagnoses };
const ConcProgram* parseOnePass(const Source& src, Pass pass);
}  // namespace detail

}  // namespace quorvel
