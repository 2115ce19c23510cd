// The directories of the program search path.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The directories named by PATH, in order, empty entries left out; none
// when PATH is not set.
[[nodiscard]] std::vector<std::string> SearchPathDirectories();

}  // namespace platform
