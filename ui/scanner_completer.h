// The list under the Scanner field: the scanners SANE finds, opened by
// typing (entries that contain what is typed, in any case) or by Down or
// Alt+Down; an entry shows the scanner's vendor and model with the name
// it puts into the field, which is what the field gets when it is chosen.
#pragma once

#include <QCompleter>
#include <QStandardItemModel>
#include <functional>
#include <vector>

#include "core/scanner_offers.h"

class QLineEdit;

namespace morvid {

class ScannerCompleter : public QCompleter {
 public:
  // `chosen` gets the offer of the entry the user picks.
  ScannerCompleter(QLineEdit* field, std::function<void(const ScannerOffer&)> chosen);

  void Offer(std::vector<ScannerOffer> offers);
  [[nodiscard]] const std::vector<ScannerOffer>& Offers() const noexcept { return offers_; }

  [[nodiscard]] QString pathFromIndex(const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStandardItemModel entries_;
  std::vector<ScannerOffer> offers_;
};

}  // namespace morvid
