// The instrumentation variables of the sequential program: their
// declarations, and the declarations of a thread's own globals.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/repr.h"
#include "seq/names.h"

namespace quorvel {

// The declaration with "_<suffix>" appended to its name. Declarations
// without a name are returned as they are.
const Var* appendVar(std::string_view suffix, const Var* d);

// The instrumentation declarations for n threads, budget K and the shared
// declarations, with their comment lines.
Vars seqVars(std::int64_t n, std::int64_t k, Vars shared);

// "Thread <name> global variables." followed by the block's own globals
// under the thread prefix.
Vars progGVarsWithComment(const Program* block);

// The variables only thread `block` sees: its own globals under the thread
// prefix, then the locals of its renamed entry procedure.
Vars ownVars(const Program* block, const Proc* entry);
// Copy 0 of every own variable, own[t - 1] holding thread t's, headed by a
// comment; empty when no thread has one.
Vars ownVarCopies(const std::vector<Vars>& own);

}  // namespace quorvel
