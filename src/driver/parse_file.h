// The parser's entries on a file: read it, parse it, print the diagnosis.
#pragma once

#include <string>

#include "model/repr.h"

namespace quorvel {

// Reads and parses the file at path. On a syntax error prints the diagnosis
// and a line break on standard output and gives nullptr. Throws FileFailure
// when the file cannot be read or decoded.
const ConcProgram* parseProg(const std::string& path);
// Outside the run: the same for a sequential program.
const Program* parseSeqProg(const std::string& path);

}  // namespace quorvel
