// The atomicity check: does every statement touch at most one shared variable?
#pragma once

#include "model/repr.h"

namespace quorvel {}  // namespace quorvel
