// Failures that end a run with a line on standard error and status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A file that cannot be read, decoded, created or written. The driver prints
// "<program>: <path>: <operation>: <kind> (<os text>)".
struct FileFailure {
  std::string path;
  std::string operation;  // "openFile", "hPutBuf", "decode", ...
  std::string kind;       // "does not exist", "permission denied", ...
  std::string osText;     // strerror text, or another plain description

  // Builds the failure from an errno value, naming the kind as users know it.
  static FileFailure fromErrno(std::string path, std::string operation, int err);
};

// A program outside what a stage can translate (a call cycle, a missing
// callee, a construct without a rule). The driver prints
// "<program>: <message>".
struct ProgramFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace quorvel
