// Asking the scanimage that a scan ran for what SANE knows (its devices,
// a device's options), within a time limit, so that a failed scan can be
// explained in the device's own words.
//
//   const ScanimageAnswer answer = AskScanimage("/usr/bin/scanimage", {"-L"}, std::chrono::seconds(10));
//   if (answer.succeeded) Read(answer.output);
//
// Contract: the program gets no input and its error output goes nowhere;
// nothing is handed to a shell. A run that has not closed its output
// within `limit` (a network backend waiting on a server that does not
// answer) is killed with all it started, and what it wrote until then is
// kept.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace cmdproc {

struct ScanimageAnswer {
  enum class Outcome { Ended, TimedOut, NotRun };  // NotRun too when its output could not be read
  Outcome outcome = Outcome::NotRun;
  bool succeeded = false;  // it ended with exit status 0
  std::string output;      // its standard output
};

[[nodiscard]] ScanimageAnswer AskScanimage(const std::string& scanimage, const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds limit);

}  // namespace cmdproc
