// Rules that both output syntaxes share.
#pragma once

#include <string_view>

#include "model/repr.h"

namespace quorvel {

// The operator with one blank on either side, as both syntaxes write it.
std::string_view binopText(Binop op);

// Whether the statement's own expression holds a NonDet; nested statement
// lists are not searched.
bool needsDrawLine(const Stmt* s);

}  // namespace quorvel
