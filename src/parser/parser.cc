#include "parser/parser.h"

#include "parser/grammar.h"
#include "parser/source.h"

namespace quorvel {

ParseOutcome<ConcProgram> parseSource(std::string_view sourceName, std::string_view bytes) {
  return parseConcurrent(Source(sourceName, bytes));
}

ParseOutcome<Program> parseSeqSource(std::string_view sourceName, std::string_view bytes) {
  return parseSequential(Source(sourceName, bytes));
}

std::string_view progname(const Program* p) { return p->name; }
std::string_view procname(const Proc* p) { return p->name; }

}  // namespace quorvel
