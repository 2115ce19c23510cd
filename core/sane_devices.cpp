/*
 * Reads the device listings scanimage prints in DeviceListFormat and writes them back.
 * ReadSaneDevices finds each record between a group separator and a record separator, splits it
 * with ReadRecord, drops any record that is malformed, oversized or holds a control character,
 * keeps the first of any repeated name, and stops at MostDevices. FramedSaneDevices writes the
 * same framing, and BackendOf and CarriesUsbAddress look inside a device name.
 */
#include "core/sane_devices.h"

#include <algorithm>
#include <optional>

#include "core/script_entry_checks.h"

namespace morvid {
namespace {

// These three characters also appear spelt out in DeviceListFormat and in the literal
// ReadSaneDevices searches with; the three must change together.
constexpr char RecordStart = '\x1d';
constexpr char RecordEnd = '\x1e';
constexpr char FieldEnd = '\x1f';
// Longer than any device name or description SANE's backends make, and
// short enough that a hostile listing cannot fill the window's list.
constexpr std::size_t LongestField = 255;
// Once this many devices are kept, the loop stops and any later records are ignored.
constexpr std::size_t MostDevices = 200;

// A field passes only within LongestField bytes and with no control character, so the separators
// can never appear inside one.
bool Acceptable(std::string_view field) {
  return field.size() <= LongestField && !HoldsControlCharacter(field);
}

std::optional<SaneDevice> ReadRecord(std::string_view record) {
  std::vector<std::string_view> fields;
  // A record with n unit separators yields n + 1 fields, empty ones included; the last field runs
  // to the record's end when find returns npos.
  for (std::size_t start = 0;;) {
    const std::size_t end = record.find(FieldEnd, start);
    fields.push_back(record.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Exactly four fields with a non-empty name are needed, while vendor, model and type may be
  // empty: "a\x1f\x1f\x1f" reads as device "a".
  if (fields.size() != 4 || fields[0].empty() || !std::ranges::all_of(fields, Acceptable)) return std::nullopt;
  return SaneDevice{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])};
}

}  // namespace

std::vector<SaneDevice> ReadSaneDevices(std::string_view listing) {
  std::vector<SaneDevice> devices;
  for (std::size_t start = listing.find(RecordStart); start != std::string_view::npos && devices.size() < MostDevices;
       start = listing.find(RecordStart, start + 1)) {
    // The first group or record separator after the start ends the search. If a group separator
    // comes first, the record was never closed, so it is skipped and the loop resumes at that new
    // start.
    const std::size_t end = listing.find_first_of(std::string_view("\x1d\x1e", 2), start + 1);
    if (end == std::string_view::npos || listing[end] != RecordEnd) continue;
    // Duplicates are judged by name alone, so the first record for a name wins.
    if (std::optional<SaneDevice> device = ReadRecord(listing.substr(start + 1, end - start - 1));
        device && std::ranges::find(devices, device->name, &SaneDevice::name) == devices.end())
      devices.push_back(std::move(*device));
  }
  return devices;
}

std::string FramedSaneDevices(const std::vector<SaneDevice>& devices) {
  std::string listing;
  for (const SaneDevice& device : devices) {
    listing.append(1, RecordStart).append(device.name).append(1, FieldEnd).append(device.vendor);
    listing.append(1, FieldEnd).append(device.model).append(1, FieldEnd).append(device.type).append(1, RecordEnd);
  }
  return listing;
}

std::string_view BackendOf(std::string_view name) noexcept { return name.substr(0, name.find(':')); }

// "genesys:libusb:006:003" gives true: "006" is all digits before the colon and "003" is the digit
// run after it. "libusb:006:" gives false, since its second run is empty.
bool CarriesUsbAddress(std::string_view name) noexcept {
  constexpr std::string_view Marker = "libusb:";
  const std::size_t at = name.find(Marker);
  if (at == std::string_view::npos) return false;
  const std::string_view address = name.substr(at + Marker.size());
  const std::size_t colon = address.find(':');
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  };
  // When no non-digit follows, find_first_not_of returns npos and substr takes the rest of the
  // name.
  return colon != std::string_view::npos && digits(address.substr(0, colon)) &&
         digits(address.substr(colon + 1, address.find_first_not_of("0123456789", colon + 1) - colon - 1));
}

}  // namespace morvid
