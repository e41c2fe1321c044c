#include "driver/parse_file.h"

#include <iostream>

#include "base/files.h"
#include "parser/parser.h"

namespace quorvel {

namespace {

template <class T>
const T* reportOrGive(ParseOutcome<T> outcome) {
  if (outcome.program == nullptr) std::cout << outcome.diagnosis << "\n";
  return outcome.program;
}

}  // namespace

const ConcProgram* parseProg(const std::string& path) {
  return reportOrGive(parseSource(path, readFile(path)));
}

const Program* parseSeqProg(const std::string& path) {
  return reportOrGive(parseSeqSource(path, readFile(path)));
}

}  // namespace quorvel
