#include "driver/parse_file.h"

#include <iostream>
#include <span>
#include <string_view>

#include "base/files.h"
#include "parser/parser.h"

namespace quorvel {

namespace {

template <class T>
const T* reportOrGive(ParseOutcome<T> outcome) {
  if (outcome.program == nullptr) std::cout << outcome.diagnosis << "\n";
  return outcome.program;
}

// The file read straight into the arena, where the parser keeps it for the
// names of the program.
std::span<char> readIntoArena(const std::string& path) { return readFile(path, arenaRoom); }

}  // namespace

const ConcProgram* parseProg(const std::string& path) {
  std::span<char> text = readIntoArena(path);
  return reportOrGive(parseSourceInArena(path, text.data(), text.size()));
}

const Program* parseSeqProg(const std::string& path) {
  std::span<char> text = readIntoArena(path);
  return reportOrGive(parseSeqSourceInArena(path, text.data(), text.size()));
}

}  // namespace quorvel
