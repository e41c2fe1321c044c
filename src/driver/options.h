// The command line: the options record, its flags, and the help, version
// and error texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvel {

enum class VerifSyntax { Remopla, Cprover };

// What the command line gives; the driver refuses a run without a syntax,
// without K, or for Remopla without n. A value of -1 for K or n reads as not
// given, so that "-k -1" is refused like a missing -k.
struct Quorvel {
  std::string src;
  std::string dest;
  std::optional<VerifSyntax> syntax;
  std::optional<std::int64_t> k;
  std::optional<std::int64_t> n;
};

// What the command line asks for. For Error, `text` is the message line
// (without its line break); for Help and Version it is the text to print.
struct CommandLine {
  enum class Outcome { Run, Help, Version, Error };
  Outcome outcome = Outcome::Run;
  Quorvel options;
  std::string text;
};

// Reads the arguments (without the program name). Only the first error is
// reported; a help or version flag before it has no effect.
CommandLine parseCommandLine(std::span<const std::string> args);

std::string helpText();     // every line ends with a line break
std::string versionText();  // "The quorvel program\n"

// The banner printed once per run, and its last line. The options are those
// that the driver has accepted: K is given, and n for Remopla.
std::string doString(const Quorvel& options);
std::string doTransforString(std::int64_t k, std::int64_t l);

}  // namespace quorvel
