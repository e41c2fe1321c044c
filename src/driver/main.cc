#include <clocale>
#include <string>
#include <vector>

#include "driver/run.h"
#include "base/large_stack.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string program = quorvel::programName(argc > 0 ? argv[0] : nullptr);
  int status = 1;
  quorvel::runOnLargeStack([&] { status = quorvel::run(args, program); });
  return status;
}
