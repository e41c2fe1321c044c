// The sequentialization: a concurrent program and the budget K become one
// sequential program.
#pragma once

#include <cstdint>

#include "model/repr.h"

namespace quorvel {

// Throws ProgramFailure for input that it cannot translate (a call cycle, a
// call of a procedure that does not exist).
const Program* concToSeq3(std::int64_t k, const ConcProgram* program);

}  // namespace quorvel
