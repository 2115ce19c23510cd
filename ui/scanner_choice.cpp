// The scanners SANE finds, offered under the Scanner field, and the short
// names kept for those whose own names the field cannot hold.
#include <QTimer>
#include <cstring>

#include "platform/messages.h"
#include "platform/os2_names.h"
#include "text/text.h"
#include "ui/alias_place.h"
#include "ui/device_questions.h"
#include "ui/form1.h"
#include "ui/scanner_completer.h"
#include "ui/scanner_list.h"

namespace morvid {
namespace {

void ShowNotice(std::string_view text) {
  platform::ShowMessage(text, platform::MessageKind::Information, platform::MessageButtons::Ok);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(text.empty() ? "" : "\n").append(line);
  return text;
}

}  // namespace

void TForm1::FindScanners() {
  if (const std::optional<ScannerDevice> where = ScanimageWhere()) scannerList_->Find(*where);
}

void TForm1::ScannersListed(const std::vector<SaneDevice>& devices, bool fresh) {
  listedScanners_ = devices;
  const std::optional<ScannerDevice> where = ScanimageWhere();
  if (!where) return;
  AliasPlace place = LookAtAliasPlace(where->folder);
  // Only a fresh list tells where a replugged scanner is now.
  if (fresh && place.context.cannotKeep.empty()) {
    AliasFile aliases = place.context.aliases;
    const std::vector<std::string> moved = RebindMoved(aliases, devices, place.context.airscan);
    // A name may also have followed a new address without a word.
    if (aliases != place.context.aliases) {
      if (const int error = KeepAliases(place, aliases)) {
        ShowNotice(Lines(moved) + "\n- but " + place.file + " could not be written: " + std::strerror(error));
      } else {
        place.context.aliases = aliases;
        for (const KeptScanner& kept : aliases.kept) deviceQuestions_->Forget(kept.shortName);
        if (!moved.empty()) ShowNotice(Lines(moved));
      }
    }
  }
  scannerCompleter_->Offer(OfferScanners(devices, place.context));
}

void TForm1::ScannerChosen(const ScannerOffer& offer) {
  const std::optional<ScannerDevice> where = ScanimageWhere();
  if (offer.keep && where) {
    const AliasPlace place = LookAtAliasPlace(where->folder);
    std::string failure = place.context.cannotKeep;
    if (failure.empty()) {
      AliasFile aliases = place.context.aliases;
      std::erase_if(aliases.kept, [&](const KeptScanner& kept) {
        return kept.listedName == offer.keep->listedName || kept.shortName == offer.keep->shortName;
      });
      aliases.kept.push_back(*offer.keep);
      if (const int error = KeepAliases(place, aliases))
        failure = "no short name: " + place.file + " could not be written: " + std::strerror(error);
    }
    if (!failure.empty()) {
      // The device's own name, which the Scan button advises on.
      ScanName->SetText(offer.device.name);
      ShowNotice("Scanner " + offer.device.name + " - " + failure);
      ScannersListed(listedScanners_, false);
      return;
    }
    // An answer kept under the name was another device's.
    deviceQuestions_->Forget(offer.keep->shortName);
    ScannersListed(listedScanners_, false);
  }
  AskScannerAhead();
}

std::optional<ScannerDevice> TForm1::ScanimageWhere() const {
  const std::optional<std::string> scanimage = platform::HostPath(values_.ScanDetails.ScanimagePath.View());
  const std::optional<std::string> folder = platform::HostPath(values_.SaneDir.View());
  if (!scanimage || !folder || folder->empty()) return std::nullopt;
  return ScannerDevice{*scanimage, *folder, {}};
}

}  // namespace morvid
