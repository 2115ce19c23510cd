// The devices SANE finds, as scanimage lists them with DeviceListFormat:
// each one's name, vendor, model and kind, framed so that a listing can be
// read whatever the names hold.
//
//   ReadSaneDevices("\x1dtest:0\x1fNoname\x1f" "frontend-tester\x1fvirtual device\x1e")
//     == {{.name = "test:0", .vendor = "Noname", .model = "frontend-tester", .type = "virtual device"}}
//
// Contract: pure. A listing is untrusted: a record that is not whole (not
// framed, another number of fields), or whose fields hold a control
// character or are too long to be a device's, is passed over; anything
// between records (a backend's messages on standard error) too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvid {

struct SaneDevice {
  std::string name;  // as -d takes it
  std::string vendor;
  std::string model;
  std::string type;
  auto operator<=>(const SaneDevice&) const = default;
};

// scanimage's -f format: every record between a group and a record
// separator, its fields apart by the unit separator, none of which a
// device's words may hold.
inline constexpr std::string_view DeviceListFormat = "\x1d%d\x1f%v\x1f%m\x1f%t\x1e";

[[nodiscard]] std::vector<SaneDevice> ReadSaneDevices(std::string_view listing);

// The listing scanimage gives for `devices`, which ReadSaneDevices reads
// back as they are.
[[nodiscard]] std::string FramedSaneDevices(const std::vector<SaneDevice>& devices);

// "genesys" of "genesys:libusb:006:003"; the whole name when it has no ":".
[[nodiscard]] std::string_view BackendOf(std::string_view name) noexcept;

// True for a name that carries a USB bus and device number
// ("libusb:006:003"), which change when the scanner is plugged in again.
[[nodiscard]] bool CarriesUsbAddress(std::string_view name) noexcept;

}  // namespace morvid
