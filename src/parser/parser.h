// The parser of the input language.
#pragma once

#include <string>
#include <string_view>

#include "model/repr.h"

namespace quorvel {

// What parsing a text gives: a program, or the diagnosis of its first syntax
// error (the printed text, without the line break that follows it).
template <class T>
struct ParseOutcome {
  const T* program = nullptr;
  std::string diagnosis;
};

// Parses the bytes of a source file, decoded in the locale's encoding.
// Throws FileFailure (operation "decode") when the bytes are not text.
ParseOutcome<ConcProgram> parseSource(std::string_view sourceName, std::string_view bytes);
ParseOutcome<Program> parseSeqSource(std::string_view sourceName, std::string_view bytes);

// Reads and parses the file at path. On a syntax error prints the diagnosis
// and a line break on standard output and gives nullptr. Throws FileFailure
// when the file cannot be read or decoded.
const ConcProgram* parseProg(const std::string& path);
const Program* parseSeqProg(const std::string& path);

std::string_view progname(const Program* p);
std::string_view procname(const Proc* p);

}  // namespace quorvel
