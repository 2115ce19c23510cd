// Asking the scanimage that a scan ran for what SANE knows (its devices,
// a device's options), within a time limit, so that a failed scan can be
// explained in the device's own words.
//
//   const ScanimageAnswer answer = AskScanimage("/usr/bin/scanimage", {"-L"}, std::chrono::seconds(10));
//   if (answer.Succeeded()) Read(answer.output);
//
// Contract: as any program run for its answer (platform/run_for_answer.h):
// no input, its error output goes nowhere, nothing is handed to a shell;
// a run that has not closed its output within `limit` (a network backend
// waiting on a server that does not answer) is killed with all it
// started, and what it wrote until then is kept. It is killed too should
// the processor be killed while it asks.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/run_for_answer.h"

namespace cmdproc {

using ScanimageAnswer = platform::RunAnswer;

[[nodiscard]] ScanimageAnswer AskScanimage(const std::string& scanimage, const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds limit);

}  // namespace cmdproc
