/*
 * Explains why a SANE device name cannot serve as typed in the Scanner field, and what to type
 * instead. WayFor sorts each name into one way. A name with a blank goes by its backend, a name
 * that fits is typed as it is, and a longer name needs an alias, or its bare backend when it is a
 * libusb name. NameNote gives a short bracketed note for one name. NamingAdvice builds lines for a
 * failed name from a device listing, and both it and the advice for each way go through
 * AddWayAdvice.
 */
#include "cmdproc/scan/device_naming.h"

#include "cmdproc/visible_text.h"

#include <algorithm>

namespace cmdproc {
namespace {

enum class Way {
  Typed,        // fits the field as it is
  Alias,        // a dll.aliases line
  UsbBackend,   // the bare backend name, else an alias
  AirscanName,  // a blank-free name in airscan.conf, or "airscan"
  BareBackend,  // a name with blanks of another backend: its bare name
};

// The text before the first colon, or the whole name without one: "test:0" gives "test".
std::string_view Backend(std::string_view name) { return name.substr(0, name.find(':')); }

Way WayFor(std::string_view name, std::size_t capacity) {
  // Blanks are checked before length, so even a short name with a blank needs advice. A name
  // exactly as long as the capacity still counts as Typed.
  if (name.find(' ') != std::string_view::npos) return Backend(name) == "airscan" ? Way::AirscanName : Way::BareBackend;
  if (name.size() <= capacity) return Way::Typed;
  return name.find(":libusb:") != std::string_view::npos ? Way::UsbBackend : Way::Alias;
}

std::string Quoted(std::string_view text) { return "\"" + VisibleText(text) + "\""; }

constexpr std::string_view NoAliasForBlanks =
    "A name with blanks cannot be given a SANE alias: dll.aliases ends the name at its first blank.";

std::string AliasAdvice(std::size_t capacity) {
  return "A device name longer than " + std::to_string(capacity) +
         " characters is used through a short SANE alias: a line \"alias office DEVICE\" in SANE's dll.aliases "
         "(/etc/sane.d/dll.aliases for all users; for yourself, dll.aliases in a folder of your own named by "
         "SANE_CONFIG_DIR=FOLDER: with the closing colon), then \"office\" as the Scanner name.";
}

// Appends the lines for one way, and Typed adds none. The two blank cases first say why an alias
// cannot help, then what to type.
void AddWayAdvice(std::vector<std::string>& lines, Way way, std::string_view name, std::size_t capacity) {
  const std::string backend = Quoted(Backend(name));
  switch (way) {
    case Way::Typed: return;
    case Way::AirscanName:
      lines.emplace_back(NoAliasForBlanks);
      lines.push_back("Give the scanner a short name without blanks in the [devices] section of airscan.conf "
                      "(/etc/sane.d/airscan.conf, or airscan.conf in the folder named by SANE_CONFIG_DIR): a line "
                      "\"office = http://ADDRESS/eSCL, eSCL\" makes a device such as \"airscan:e1:office\" "
                      "(scanimage -L shows its number). Or type " + backend +
                      " as the Scanner: the backend's bare name opens its first device.");
      return;
    case Way::BareBackend:
      lines.emplace_back(NoAliasForBlanks);
      lines.push_back("Type " + backend + " as the Scanner: the backend's bare name opens its first device.");
      return;
    case Way::UsbBackend:
      lines.push_back("Type " + backend + " as the Scanner: the backend's bare name opens its first device, and "
                      "finds it again when it is plugged in anew, which changes the numbers in " + Quoted(name) +
                      ".");
      lines.push_back(AliasAdvice(capacity));
      return;
    case Way::Alias: lines.push_back(AliasAdvice(capacity)); return;
  }
}

// Only a strictly longer name counts, so the failed name must be a cut-off start of a listed one.
// The first such device in list order is taken.
const ListedDevice* DeviceStartingWith(std::string_view start, const DeviceListing& listing) {
  for (const ListedDevice& listed : listing.devices)
    if (listed.name.size() > start.size() && listed.name.starts_with(start)) return &listed;
  return nullptr;
}

}  // namespace

// Returns the note shown beside a listed name, which is empty when the name can be typed as it is.
std::string NameNote(std::string_view name, std::size_t scannerNameCapacity) {
  switch (WayFor(name, scannerNameCapacity)) {
    case Way::Typed: return "";
    case Way::AirscanName: return "(a name with blanks: give it a short name in airscan.conf)";
    case Way::BareBackend: return "(a name with blanks: use " + Quoted(Backend(name)) + ")";
    case Way::UsbBackend:
      return "(longer than the Scanner field: use " + Quoted(Backend(name)) + ", or give it an alias)";
    case Way::Alias: return "(longer than the Scanner field: give it an alias)";
  }
  // Reached only by a value outside Way's enumerators.
  return "";
}

std::vector<std::string> NamingAdvice(std::string_view failedName, const DeviceListing& listing,
                                      std::size_t scannerNameCapacity) {
  std::vector<std::string> lines;
  if (const ListedDevice* meant = DeviceStartingWith(failedName, listing)) {
    const Way way = WayFor(meant->name, scannerNameCapacity);
    // The index is in range because the listed name is longer than the failed one. The character
    // just past the cut tells a blank split from a field cut: "airscan:e1:My" against
    // "airscan:e1:My Printer" finds a blank.
    const bool cutAtBlank = meant->name[failedName.size()] == ' ';
    lines.push_back(Quoted(failedName) + " is the start of the device " + Quoted(meant->name) +
                    (cutAtBlank ? ": the scan line ends a name at its first blank."
                                : ": the Scanner field keeps " + std::to_string(scannerNameCapacity) + " characters."));
    AddWayAdvice(lines, way, meant->name, scannerNameCapacity);
    return lines;
  }
  // Advice is given once for each way, in the order the listing first shows it. Names that fit add
  // nothing.
  std::vector<Way> told;
  for (const ListedDevice& listed : listing.devices) {
    const Way way = WayFor(listed.name, scannerNameCapacity);
    if (way == Way::Typed || std::ranges::find(told, way) != told.end()) continue;
    told.push_back(way);
    AddWayAdvice(lines, way, listed.name, scannerNameCapacity);
  }
  // Nothing listed explains the name; one the field cut is still a long one.
  if (told.empty() && failedName.size() >= scannerNameCapacity) {
    // A failed name exactly the field's length counts, since the field may have cut it there. A
    // libusb name gets the bare-backend advice as well as the alias.
    const bool usb = failedName.find(":libusb:") != std::string_view::npos;
    AddWayAdvice(lines, usb ? Way::UsbBackend : Way::Alias, failedName, scannerNameCapacity);
  }
  return lines;
}

}  // namespace cmdproc
