// Checks of a parsed program against what the sequentialization relies on
// but the grammar cannot express. A program that fails one would be
// translated into a sequential program that is silently wrong or does not
// compile, so the run refuses it before the destination is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/repr.h"

namespace quorvel {

// The first violation, as a message naming the thread and the procedure as
// written in the source; nothing when the program can be translated with
// budget k (and, for Remopla output, the default integer width remoplaBits).
// Checked in order: 0 <= k <= kMaxBudget; a width of at least 1 bit;
// distinct block names; a unique entry name per block; entry procedures
// without parameters, without return, and with calls only as call
// statements; elsewhere no return inside an atomic block and no call inside
// an expression statement that is not itself a call; for k >= 1, at most as
// many shared variables as an expression may nest on this thread's stack
// (kMaxExprDepth on the large one); no call of an entry procedure from its
// block, and for k >= 1 calls only of the block's other procedures, no
// recursion among them, at most one call (besides those in its arguments)
// per call statement of an entry procedure, and no call inside an atomic
// block elsewhere.
std::optional<std::string> checkInput(std::int64_t k, const ConcProgram* program,
                                      std::optional<std::int64_t> remoplaBits = std::nullopt);

}  // namespace quorvel
