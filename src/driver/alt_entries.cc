/*
 * Two library entries share one template: parse the source file, return without writing when
 * parseProg yields null, otherwise sequentialize the program and write it through writeFile as
 * Remopla with width 4. They differ only in the sequentializer: concToSeq, or concToSeq3 with
 * budget 1.
 */
#include "driver/alt_entries.h"

#include "backends/remopla.h"
#include "base/files.h"
#include "driver/parse_file.h"
#include "seq/generators.h"
#include "seq/seq.h"

namespace quorvel {

namespace {
template <class Sequentialize>
void translate(const std::string& source, const std::string& destination, Sequentialize sequentialize) {
  const ConcProgram* parsed = parseProg(source);
  if (!parsed) return;
  writeFile(destination, [&](Writer& out) { remopla::transProg(out, 4, sequentialize(parsed)); });
}
}  // namespace

void transformProg(const std::string& source, const std::string& destination) {
  translate(source, destination, [](const ConcProgram* p) { return concToSeq(p); });
}

void transformProg3(const std::string& source, const std::string& destination) {
  translate(source, destination, [](const ConcProgram* p) { return concToSeq3(1, p); });
}

}  // namespace quorvel
