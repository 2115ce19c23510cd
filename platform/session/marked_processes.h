// Finding the processes of one start by an environment entry they carry.
// A terminal passes its environment on to all it starts, and so do they,
// even those that leave its process session to live on their own (a
// terminal that daemonizes): the entry finds them where the process
// group cannot.
//
//   SignalMarkedProcesses("MORVID_SESSION_BEGAN=/run/user/1000/morvid-session-9-x/began-1", SIGTERM);
//
// Only processes of our own user are looked at, and never our own.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Sends `signal` to every process carrying `mark` ("NAME=value", a whole
// entry) in its environment, and returns how many there were; `signal` 0
// only counts them. A process that ends or whose pid is taken again while
// it is looked at is not signalled.
[[nodiscard]] std::size_t SignalMarkedProcesses(std::string_view mark, int signal);

}  // namespace platform
