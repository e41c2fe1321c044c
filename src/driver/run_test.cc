#include "driver/run.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ProgramNameTest, LastPathComponent) {
  EXPECT_EQ(programName("quorvel"), "quorvel");
  EXPECT_EQ(programName("./build/quorvel"), "quorvel");
  EXPECT_EQ(programName("/usr/local/bin/qv"), "qv");
  EXPECT_EQ(programName(nullptr), "quorvel");
}

}  // namespace
}  // namespace quorvel
