/*
 * Wraps either a byte view or arena bytes in a Source and passes it to the concurrent (`cprog`) or
 * sequential (`prog`) start rule of the grammar; progname and procname only read the name field of
 * the program or procedure they are given.
 */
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

ParseOutcome<ConcProgram> parseSourceInArena(std::string_view sourceName, char* bytes, std::size_t size) {
  return parseConcurrent(Source(sourceName, Source::InArena{bytes, size}));
}

ParseOutcome<Program> parseSeqSourceInArena(std::string_view sourceName, char* bytes, std::size_t size) {
  return parseSequential(Source(sourceName, Source::InArena{bytes, size}));
}

std::string_view progname(const Program* p) { return p->name; }
std::string_view procname(const Proc* p) { return p->name; }

}  // namespace quorvel
