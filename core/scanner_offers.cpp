/*
 * Builds the Scanner field's list from SANE's devices in three passes. The first finds the lowest
 * backend rank that each same-scanner key reaches. The second gathers the names a new short name
 * must avoid. The third offers only devices at their key's best rank, giving each a kept alias
 * when SANE reads those, else its own name when it fits, else a new short name with an alias
 * target, else its own name and a reason. The taken set grows as short names are handed out.
 */
#include "core/scanner_offers.h"

#include <algorithm>
#include <map>

#include "core/script_entry_checks.h"
#include "text/text.h"

namespace morvid {
namespace {

constexpr std::string_view NoAliasForBlanks = "no short name: a SANE alias cannot hold a name with blanks";
constexpr std::string_view NoAliasForWord =
    "no short name: a SANE alias cannot hold a name with '\"' or '#', or one that starts with '-'";
constexpr std::string_view NoAirscanAddress =
    "no short name: a SANE alias cannot hold a name with blanks, and no airscan.conf gives its address";

// Lower first: the backend whose entry stands for a scanner several list.
int BackendRank(std::string_view backend) {
  // A scanner listed by airscan, escl and its maker's backend ranks 0, 2 and 1, so only the
  // airscan entry is offered; without airscan the maker's backend wins over escl.
  if (backend == "airscan") return 0;
  if (backend == "escl") return 2;
  return 1;
}

// Vendor and model, letters and digits only, in lower case, with a vendor
// that the model repeats counted once: the same scanner whatever backend
// lists it.
std::string SameScannerKey(const SaneDevice& device) {
  std::string key;
  const auto plain = [](std::string_view text) {
    std::string letters;
    for (const char c : text)
      if (IsAsciiLetterOrDigit(c)) letters.push_back(LowerAscii(c));
    return letters;
  };
  const std::string vendor = plain(device.vendor);
  const std::string model = plain(device.model);
  // Without a model nothing tells it is the same scanner: a key of its own,
  // which a blank keeps apart from every plain one.
  if (model.empty()) return " " + device.name;
  // Example: "Canon" and "LiDE 100" give "canonlide100"; "HP" and "HP LaserJet" give "hplaserjet",
  // the same key as vendor "HP" with model "LaserJet". An empty vendor leaves the model alone as
  // the key.
  return model.starts_with(vendor) ? model : vendor + model;
}

std::string EntryText(const SaneDevice& device, std::string_view fieldName, std::string_view why) {
  std::string text = device.model.starts_with(device.vendor) ? device.model : device.vendor + " " + device.model;
  // With vendor and model both empty the text is a lone blank, so the device name stands in.
  if (text.empty() || text == " ") text = device.name;
  text.append(": ").append(fieldName);
  if (fieldName != device.name) text.append(" (").append(device.name).append(")");
  if (!why.empty()) text.append(" - ").append(why);
  return text;
}

}  // namespace

bool FitsScannerField(std::string_view name) noexcept {
  return name.size() <= ShortNameCapacity && IsOneArgumentWord(name) && !HoldsControlCharacter(name) &&
         !CarriesUsbAddress(name);
}

std::vector<ScannerOffer> OfferScanners(const std::vector<SaneDevice>& devices, const OfferContext& context) {
  std::map<std::string, int> bestRank;
  for (const SaneDevice& device : devices) {
    const auto [entry, added] = bestRank.try_emplace(SameScannerKey(device), BackendRank(BackendOf(device.name)));
    if (!added) entry->second = std::min(entry->second, BackendRank(BackendOf(device.name)));
  }
  // A copy, so short names handed out below can join it without touching the caller's set.
  std::set<std::string> taken = context.taken;
  for (const SaneDevice& device : devices) taken.insert(device.name);
  for (const KeptScanner& kept : context.aliases.kept) taken.insert(kept.shortName);

  std::vector<ScannerOffer> offers;
  for (const SaneDevice& device : devices) {
    // Devices below their key's best rank are left out; several devices at the same best rank are
    // all offered.
    if (BackendRank(BackendOf(device.name)) != bestRank.at(SameScannerKey(device))) continue;
    ScannerOffer offer{.device = device, .fieldName = device.name, .keep = std::nullopt, .text = {}};
    std::string why;
    const auto kept = std::ranges::find(context.aliases.kept, device.name, &KeptScanner::listedName);
    // With keptNamesRead false a kept alias is ignored, and the device is judged as if none were
    // kept.
    if (kept != context.aliases.kept.end() && context.keptNamesRead) {
      offer.fieldName = kept->shortName;
    } else if (!FitsScannerField(device.name)) {
      if (!context.cannotKeep.empty()) {
        why = context.cannotKeep;
      } else {
        const std::string shortName = ShortNameFor(device, taken);
        if (const std::optional<std::string> target = AliasTarget(device, shortName, context.airscan)) {
          // Taking the short name now keeps a later device from being given the same one.
          taken.insert(shortName);
          offer.fieldName = shortName;
          offer.keep = KeptScanner{shortName, device.name, *target, device.vendor, device.model};
        } else {
          const bool blanks = device.name.find(' ') != std::string::npos;
          why = !blanks ? NoAliasForWord : BackendOf(device.name) == "airscan" ? NoAirscanAddress : NoAliasForBlanks;
        }
      }
    }
    offer.text = EntryText(device, offer.fieldName, why);
    offers.push_back(std::move(offer));
  }
  return offers;
}

}  // namespace morvid
