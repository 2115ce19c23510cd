// Any device listing, alias file and airscan.conf: every name Morvid would
// keep must come back from the file it writes as it was kept, the user's
// lines with it, and a kept listing must read back as the devices it holds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/sane_devices.h"
#include "core/scanner_names.h"
#include "core/scanner_offers.h"

namespace {

// The input's parts, apart by a NUL: the listing, the alias file, airscan.conf.
std::string_view Part(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::vector<morvid::SaneDevice> devices = morvid::ReadSaneDevices(Part(rest));
  Require(morvid::ReadSaneDevices(morvid::FramedSaneDevices(devices)) == devices);

  morvid::OfferContext context;
  context.aliases = morvid::ReadAliasFile(Part(rest));
  context.airscan = morvid::ReadAirscanDevices(Part(rest));
  morvid::AliasFile file = context.aliases;
  (void)morvid::RebindMoved(file, devices, context.airscan);
  for (const morvid::ScannerOffer& offer : morvid::OfferScanners(devices, context))
    if (offer.keep) file.kept.push_back(*offer.keep);
  const morvid::AliasFile reread =
      morvid::ReadAliasFile(morvid::ComposeAliasFile(file, "/etc/sane.d/dll.aliases", rest));
  Require(reread.kept == file.kept);
  Require(reread.ownLines == file.ownLines);
  return 0;
}
