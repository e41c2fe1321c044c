#include <clocale>
#include <string>
#include <vector>

#include "driver/run.h"
#include "base/large_stack.h"

int main(int argc, char** argv) {
  // The environment's locale decodes the source and words the system's
  // error texts; the other categories touch nothing here, and loading them
  // is a fair part of a small run.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string program = quorvel::programName(argc > 0 ? argv[0] : nullptr);
  int status = 1;
  quorvel::runOnLargeStack([&] { status = quorvel::run(args, program); });
  return status;
}
