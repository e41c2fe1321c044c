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
// budget k. Checked in order: 0 <= k <= kMaxBudget; distinct block names; a
// unique entry name per block; entry procedures without parameters, without
// return, and with calls only as call statements; no return inside an atomic
// block elsewhere; and for k >= 1, at most kMaxExprDepth shared variables,
// calls only of the block's other procedures and no recursion among them.
std::optional<std::string> checkInput(std::int64_t k, const ConcProgram* program);

}  // namespace quorvel
