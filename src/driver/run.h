// One run of the tool: command line, option checks, banner, parse, input
// checks, sequentialization and the written destination file.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/options.h"
#include "model/writer.h"

namespace quorvel {

// The name failure lines start with: the last path component of argv[0].
std::string programName(const char* argv0);

// The refusal of an unusable option value, to be printed on standard output
// (the run then ends with status 0); nothing when the options are usable.
std::optional<std::string> refusal(const Quorvel& options);

// Writes what print puts into the writer to the file at path. A regular file
// (or a path where nothing is yet) is replaced only once the whole text is
// written, through a temporary file beside it; a symbolic link is followed
// to the file it names. Anything else, a device or a pipe, is opened with
// truncation and written in place. Throws FileFailure when the file cannot be
// opened, written, closed or replaced (an exception from print passes
// through); a regular file is then left as it was.
void writeFile(const std::string& path, const std::function<void(Writer&)>& print);

// Runs the tool on the arguments (without the program name), printing on
// std::cout and std::cerr; gives the exit status.
int run(std::span<const std::string> args, std::string_view program);

}  // namespace quorvel
