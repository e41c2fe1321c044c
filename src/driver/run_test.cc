#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/common.h"
#include "base/failure.h"
#include "check/input_check.h"
#include "parser/parser.h"
#include "seq/seq.h"

namespace quorvel {
namespace {

TEST(ProgramNameTest, LastPathComponent) {
  EXPECT_EQ(programName("quorvel"), "quorvel");
  EXPECT_EQ(programName("./build/quorvel"), "quorvel");
  EXPECT_EQ(programName("/usr/local/bin/qv"), "qv");
  EXPECT_EQ(programName(nullptr), "quorvel");
}

// The run vouches to the writers that a program built without context
// switches shares no statement and holds no GotoErrStmt, so that they skip
// looking: on every program at hand, a look agrees.
TEST(WriterVouch, ProgramsWithoutSwitchesShareNothing) {
  namespace fs = std::filesystem;
  fs::path root(QUORVEL_SOURCE_DIR);
  std::vector<fs::path> sources = {root / "examples" / "two_threads.txt"};
  for (const auto& dir : {root / "tests" / "semantic" / "programs", root / "tests" / "cases"})
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().extension() == ".txt") sources.push_back(entry.path());
  int translated = 0, withoutCalls = 0;
  bool sharedWithSwitches = false;
  for (const fs::path& path : sources) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ArenaScope arena;
    ParseOutcome<ConcProgram> parsed;
    try {
      parsed = parseSource(path.string(), text.str());
    } catch (const FileFailure&) {
      continue;  // not text
    }
    if (!parsed.program) continue;
    for (std::int64_t k : {-1, 0, 1}) {
      // The run refuses K = -1 itself; what the sequentialization gives for
      // it is still checked, on the programs that K = 0 accepts.
      if (checkInput(std::max<std::int64_t>(k, 0), parsed.program)) continue;
      const Program* seq = nullptr;
      try {
        seq = concToSeq3(k, parsed.program);
      } catch (const ProgramFailure&) {
        continue;  // refused: nothing is written
      }
      writers::ProgramScan scan(seq->procs);
      EXPECT_EQ(scan.firstGotoErr(), seq->procs.size()) << path << " K=" << k;
      if (sharesStatements(k))
        sharedWithSwitches = sharedWithSwitches || scan.sharesAny();
      else
        EXPECT_FALSE(scan.sharesAny()) << path << " K=" << k;
      ++translated;
      withoutCalls += k == -1;
    }
  }
  EXPECT_GT(translated, 20);
  EXPECT_GT(withoutCalls, 5);
  EXPECT_TRUE(sharedWithSwitches);  // the look does see what is shared
}

}  // namespace
}  // namespace quorvel
