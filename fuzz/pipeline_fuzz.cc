// Fuzzes the whole translation: any input must give a program or a
// diagnosis, and a program that passes the input checks must translate to
// both syntaxes without a failure. Built with -DQUORVEL_FUZZ=ON; fuzz/run
// builds and runs it.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backends/cprover.h"
#include "backends/remopla.h"
#include "check/input_check.h"
#include "base/failure.h"
#include "model/repr.h"
#include "base/writer.h"
#include "parser/parser.h"
#include "seq/seq.h"

using namespace quorvel;

// In a UTF-8 locale, text with non-ASCII characters takes the parser's
// wide-character path; in the C locale it would only be refused as not text.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ArenaScope scope;  // without it, memory grows with every input
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseOutcome<ConcProgram> parsed;
  try {
    parsed = parseSource("in.txt", bytes);
  } catch (const FileFailure&) {
    return 0;  // not text in the locale's encoding
  }
  if (!parsed.program) {
    if (parsed.diagnosis.empty()) std::abort();
    return 0;
  }
  for (std::int64_t k : {0, 1, 2}) {
    if (checkInput(k, parsed.program)) continue;
    const Program* seq = concToSeq3(k, parsed.program);  // a ProgramFailure here is a finding
    std::string text;
    Writer out(&text);
    remopla::transProg(out, 8, seq);
    cprover::transProgCP(out, seq);
    out.flush();
  }
  return 0;
}
