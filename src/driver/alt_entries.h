// Outside the run: older whole-file entries that parse a source and write
// Remopla with the width 4. The command line does not reach them; they stay
// as library operations.
#pragma once

#include <string>

namespace quorvel {

// The threads merged without instrumentation. Writes nothing when the source
// has a syntax error (the diagnosis is printed). Throws FileFailure or
// ProgramFailure like a run.
void transformProg(const std::string& source, const std::string& destination);
// The same with the sequentialization for K = 1.
void transformProg3(const std::string& source, const std::string& destination);

}  // namespace quorvel
