// Runs of the built binary as a process of its own, for tests of what a
// whole run prints and does to files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/test_support.h"

namespace quorvel::testing_support {

struct Outcome {
  std::string out, err;
  int status = -1;
  std::string how;  // how the process ended, when not by exit
};

// Starts the binary in dir with its standard output and error going to the
// given files, which lie outside dir so that they never show up among the
// run's files; gives the process id, or -1. `limit`, when given, runs in the
// child just before the binary starts (to set resource limits, say) and
// gives false when it cannot do its part, which ends the child with
// status 125.
inline pid_t startBinary(const std::string& binary, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, const std::filesystem::path& outPath,
                         const std::filesystem::path& errPath, const std::function<bool()>& limit = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("LC_ALL", "C.UTF-8", 1);
    alarm(120);  // a hung run fails the test instead of the whole suite
    if (limit && !limit()) _exit(125);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for the process that startBinary started and collects what it printed.
inline Outcome finishBinary(pid_t pid, const std::filesystem::path& outPath, const std::filesystem::path& errPath) {
  Outcome result;
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) {
    result.how = "could not run the binary";
    return result;
  }
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else
    result.how = "killed by signal " + std::to_string(WTERMSIG(wstatus));
  if (outPath != "/dev/full") result.out = readAll(outPath);
  result.err = readAll(errPath);
  return result;
}

inline Outcome runBinary(const std::string& binary, const std::vector<std::string>& args,
                         const std::filesystem::path& dir, const std::filesystem::path& outPath,
                         const std::filesystem::path& errPath, const std::function<bool()>& limit = {}) {
  return finishBinary(startBinary(binary, args, dir, outPath, errPath, limit), outPath, errPath);
}

}  // namespace quorvel::testing_support
