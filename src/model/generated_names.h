// The names of the variables that the translation itself introduces, as the
// sequential program and both output syntaxes spell them. A name here must
// not be changed without the golden outputs: users' checkers read them.
#pragma once

#include <string_view>

namespace quorvel::names {

// The thread whose steps run next.
inline constexpr std::string_view kRunning = "running";
// Set by every step taken; the scheduling loop stops once a round takes none.
inline constexpr std::string_view kProgress = "progress";
// Set by a context switch out of a call, until its caller catches it.
inline constexpr std::string_view kRet = "ret";
// The last parameter of every procedure other than an entry: the point its
// call returns to.
inline constexpr std::string_view kRetPc = "retpc";
// The local through which a return whose value makes calls passes it.
inline constexpr std::string_view kRetval = "retval";
// Per thread t, followed by t: its program counter, its phase and the
// phase's copy.
inline constexpr std::string_view kPcPrefix = "pc_";
inline constexpr std::string_view kPhasePrefix = "phase_";
inline constexpr std::string_view kPhasePrimePrefix = "phase_p_";
// The Boolean that every NonDet reads until the next draw: in Remopla and
// in C.
inline constexpr std::string_view kStar = "star";
inline constexpr std::string_view kBNonDet = "bNonDet";

}  // namespace quorvel::names
