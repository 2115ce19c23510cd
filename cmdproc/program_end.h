// How a program ended, told to the person at the scanner.
//
//   DescribeEnd("scanimage", status of exit(3)) == {3, "scanimage: exit status 3"}
//   DescribeEnd("touch", status of exit(0))     == {0, ""}
//
// Contract: pure; `waitStatus` is what waitpid() gave. A program ended by a
// signal has the status 128 + the signal's number, as shells give it.
#pragma once

#include <string>
#include <string_view>

namespace cmdproc {

struct ProgramEnd {
  int status = 0;
  std::string failure;  // empty when the program succeeded
};

[[nodiscard]] ProgramEnd DescribeEnd(std::string_view program, int waitStatus);

}  // namespace cmdproc
