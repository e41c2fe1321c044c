// The C writer for CPROVER model checkers.
#pragma once

#include "model/repr.h"
#include "model/writer.h"

namespace quorvel {

// Writes the whole C file for a sequential program.
void transProgCP(Writer& out, const Program* program);

}  // namespace quorvel
