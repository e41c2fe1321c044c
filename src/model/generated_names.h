// The names of the variables that the translation itself introduces, as the
// sequential program and both output syntaxes spell them. A name here must
// not be changed without the golden outputs: users' checkers read them.
#pragma once

#include <string_view>

namespace quorvel::names {

// The flags of the context-switch walk.
inline constexpr std::string_view kRunning = "running";
inline constexpr std::string_view kProgress = "progress";
// The global that carries a returned value, and the parameter every
// procedure gets for the point its call returns to.
inline constexpr std::string_view kRet = "ret";
inline constexpr std::string_view kRetPc = "retpc";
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
