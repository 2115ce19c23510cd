// What to tell the user when the scanner opened and took every option but
// would not start the scan: scanimage's "sane_start: REASON".
//
//   FindStartFailure("scanimage: sane_start: Device busy\n") == "Device busy"
//   StartFailureAdvice("Invalid argument", "escl:http://192.168.1.5:80")  // try another mode; try airscan
//
// Contract: pure. The reason is SANE's words, matched as they are; the
// device name (the scan line's) only chooses advice and is not shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmdproc {

[[nodiscard]] std::optional<std::string> FindStartFailure(std::string_view errorOutput);

[[nodiscard]] std::vector<std::string> StartFailureAdvice(std::string_view reason, std::string_view device);

}  // namespace cmdproc
