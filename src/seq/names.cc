/*
 * Builds the generated variable names by interning a fixed prefix or a variable name followed by
 * decimal thread and copy numbers.
 */
#include "seq/names.h"

#include <string>

#include "model/repr.h"

namespace quorvel {

namespace {

std::string dec(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::string_view mkPc(std::int64_t t) { return internConcat({names::kPcPrefix, dec(t)}); }
std::string_view mkPhase(std::int64_t t) { return internConcat({names::kPhasePrefix, dec(t)}); }
std::string_view mkPhasePrime(std::int64_t t) { return internConcat({names::kPhasePrimePrefix, dec(t)}); }
// For example, mkSh("flag", 2, 13) gives "flag_2_13".
std::string_view mkSh(std::string_view v, std::int64_t t, std::int64_t j) {
  return internConcat({v, "_", dec(t), "_", dec(j)});
}

}  // namespace quorvel
