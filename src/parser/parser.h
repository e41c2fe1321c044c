// The parser of the input language: bytes in, a program or the diagnosis
// out. Reading the file and printing the diagnosis are the driver's.
#pragma once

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
// The same for bytes that already lie in the arena (see arenaRoom) with one
// free byte after them: the parser keeps them, without a copy, for the names
// it builds, and writes its end mark into that byte.
ParseOutcome<ConcProgram> parseSourceInArena(std::string_view sourceName, char* bytes, std::size_t size);
ParseOutcome<Program> parseSeqSourceInArena(std::string_view sourceName, char* bytes, std::size_t size);

std::string_view progname(const Program* p);
std::string_view procname(const Proc* p);

}  // namespace quorvel
