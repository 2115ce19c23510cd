// A network of the test's own: a fresh network namespace in which only the
// loopback interface exists, brought up. A server started in it cannot
// collide with one the machine runs, and nothing sent in it leaves the
// machine.
//
//   if (const auto why = testsupport::EnterPrivateNetwork()) GTEST_SKIP() << *why;
//   // from here on, this thread and every process it starts see only lo
//
// Moves the calling thread, and the processes it starts afterwards, for good;
// needs root. Returns nothing when it worked, else why it could not.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

[[nodiscard]] std::optional<std::string> EnterPrivateNetwork();

}  // namespace testsupport
