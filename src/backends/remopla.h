// The Remopla writer.
#pragma once

#include <cstdint>

#include "model/repr.h"
#include "model/writer.h"

namespace quorvel {

// Writes the whole Remopla file for a sequential program.
void transProg(Writer& out, std::int64_t width, const Program* program);

}  // namespace quorvel
