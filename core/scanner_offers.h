// The entries of the Scanner field's list: one for each device SANE finds,
// with the name choosing it puts into the field.
//
//   OfferScanners({{"genesys:libusb:006:003", "Canon", "LiDE 100", "flatbed scanner"}}, context)
//     == {{.fieldName = "LiDE100", .keep = KeptScanner{"LiDE100", "genesys:libusb:006:003", ...},
//          .text = "Canon LiDE 100: LiDE100 (genesys:libusb:006:003)"}}
//
// A name of at most 20 characters without blanks or a USB address is used
// as it is. Any other gets a short name, kept as an alias first (`keep`),
// or the one it was given before; where none can be kept, the entry says
// why and choosing it puts the device's own name into the field, which
// the Scan button then advises on. The same scanner listed by several
// backends (a network scanner through airscan, escl and its maker's) is
// offered once, through airscan, whose colour and grey modes are the
// window's own words, else its maker's backend, else escl, whose names
// change with the scanner's address; the others are reached by typing.
//
// Contract: pure.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sane_devices.h"
#include "core/scanner_names.h"

namespace morvid {

struct ScannerOffer {
  SaneDevice device;
  std::string fieldName;            // what choosing the entry puts into the Scanner field
  std::optional<KeptScanner> keep;  // the alias to keep before the name is used
  std::string text;                 // the entry as the list shows it
  bool operator==(const ScannerOffer&) const = default;
};

struct OfferContext {
  AliasFile aliases;              // Morvid's file in the script's folder, as it stands
  std::set<std::string> taken;    // names a short name must not take: other aliases SANE reads
  AirscanEntries airscan;         // devices airscan.conf gives by hand
  std::string cannotKeep;         // why no alias can be kept here at all; empty when one can
  bool keptNamesRead = true;      // SANE reads the names kept here (false: its search path passes them by)
};

[[nodiscard]] std::vector<ScannerOffer> OfferScanners(const std::vector<SaneDevice>& devices,
                                                      const OfferContext& context);

// True when the Scanner field can hold `name` as it is, for good.
[[nodiscard]] bool FitsScannerField(std::string_view name) noexcept;

}  // namespace morvid
