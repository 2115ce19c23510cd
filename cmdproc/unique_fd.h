// The processor's scripts, pipes and redirection targets close themselves
// with the platform's descriptor holder (platform/unique_fd.h).
#pragma once

#include "platform/unique_fd.h"

namespace cmdproc {

using platform::UniqueFd;

}  // namespace cmdproc
