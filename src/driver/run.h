// One run of the tool: command line, option checks, banner, parse, input
// checks, sequentialization and the written destination file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/options.h"

namespace quorvel {

// The name failure lines start with: the last path component of argv[0].
std::string programName(const char* argv0);

// The refusal of an unusable option value, to be printed on standard output
// (the run then ends with status 1); nothing when the options are usable.
std::optional<std::string> refusal(const Quorvel& options);

// Runs the tool on the arguments (without the program name), printing on
// std::cout and std::cerr; gives the exit status.
int run(std::span<const std::string> args, std::string_view program);

}  // namespace quorvel
