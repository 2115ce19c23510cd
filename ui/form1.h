// The main window: its controls come from the window description
// (form1.ui), its handlers from the handler files beside this one.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sane_devices.h"
#include "core/scan_values.h"
#include "platform/components/t_form.h"
#include "ui_form1.h"

namespace morvid {

// Texts the program location handlers show when a chosen file is refused.
inline constexpr std::string_view ScanimageNotFound = "scanimage.exe not found - Press \"Browse\"";
inline constexpr std::string_view PMViewNotFound = "PMView not found - Press \"Browse\"";

class DeviceQuestions;
class ScanQueue;
class ScannerCompleter;
class ScannerList;
struct DeviceChoice;
struct ScannerDevice;
struct ScannerOffer;

class TForm1 : public platform::TForm, public Ui::TForm1 {
  Q_OBJECT

 public:
  // Builds the window from its description, binds its events and runs
  // Form1OnCreate; the window is not shown yet.
  explicit TForm1(QWidget* parent = nullptr);

  // The values every handler shares, one instance for the whole run.
  [[nodiscard]] MorvidValues& Values() noexcept { return values_; }

  // Start-up and exit (startup_exit.cpp).
  void Form1OnCreate();
  void DoExitOnClick();
  // Copying each field into its value (field_handlers.cpp).
  void WStOnChange();
  void WEndOnChange();
  void HStOnChange();
  void HEndOnChange();
  void ResdpiOnChange();
  void ScanNameOnChange();
  void ScanSpdOnChange();
  // The scan (scan_handler.cpp).
  void DoScanOnClick();
  // Where scanimage.exe, PMView and the output file are (browse_handlers.cpp).
  void saneBrowseOnClick();
  void BrowseOnClick();
  void PMViewBrowseOnClick();
  // Drive and directories of ScanimagePath for the scan script (findsane.cpp).
  void FINDSANE();
  // The scanners SANE finds, offered under the Scanner field, and the short
  // names kept for them (scanner_choice.cpp).
  void FindScanners();
  void ScannersListed(const std::vector<SaneDevice>& devices, bool fresh);
  void ScannerChosen(const ScannerOffer& offer);
  // scanimage.exe and the folder the script runs it in, as host paths.
  [[nodiscard]] std::optional<ScannerDevice> ScanimageWhere() const;
  // The scanner the entries name, asked what it offers (scanner_questions.cpp).
  [[nodiscard]] std::optional<ScannerDevice> ScannerToAsk() const;
  void AskScannerAhead();
  // What the scanner is told instead of the window's own words, and what
  // the user is told first; nothing when it could not be asked (scan_handler.cpp).
  void AwaitScannerAnswer(const ScannerDevice& device);
  [[nodiscard]] std::optional<DeviceChoice> ScannerChoice(const ScannerDevice& device) const;
  // The device's notes in one box, each once for the same entries.
  void TellNotesOnce(const std::vector<std::string>& notes);

 protected:
  // The scanner named at start-up is asked once the window is first drawn,
  // so that its question does not hold up the window's first paint.
  void paintEvent(QPaintEvent* event) override;
  // However the window is closed, scans still waiting are told
  // (startup_exit.cpp).
  void closeEvent(QCloseEvent* event) override;

 private:
  MorvidValues values_;
  bool askedAtStart_ = false;
  ScanQueue* scanQueue_;              // owned as a child
  DeviceQuestions* deviceQuestions_;  // owned as a child
  ScannerList* scannerList_;          // owned as a child
  ScannerCompleter* scannerCompleter_ = nullptr;  // owned by ScanName
  std::vector<SaneDevice> listedScanners_;
  std::set<std::string> toldNotes_;
};

}  // namespace morvid
