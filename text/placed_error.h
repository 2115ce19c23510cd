// An error that knows where in the program it arose. The general report of
// errors escaping an event handler names that place; for any other error it
// can only name the place that ran the handler.
//
//   throw platform::PlacedError("'1.5' is not a legal integer value", __builtin_return_address(0));
//
// Header only and free of the window system, so that any layer may raise one
// and the component layer reads the place without knowing who raised it.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class PlacedError : public std::runtime_error {
 public:
  PlacedError(const std::string& message, const void* place) : std::runtime_error(message), place_(place) {}
  // Where the error arose: an address inside the program.
  [[nodiscard]] const void* Place() const noexcept { return place_; }

 private:
  const void* place_;
};

}  // namespace platform
