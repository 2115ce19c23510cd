/*
 * Builds the main window: the scan queue, device questions and scanner list are made as children
 * before the controls are loaded, then each field and button is bound to its handler, and
 * Form1OnCreate runs last. The first paint starts, once, the question about the named scanner and
 * the search for scanners.
 */
#include "ui/form1.h"

#include <QTimer>
#include <utility>

#include "core/scanner_offers.h"
#include "ui/device_questions.h"
#include "ui/scanner_completer.h"
#include "ui/scanner_list.h"
#include "ui/scan_queue.h"

// Resources of a static library must be registered by name, from the
// global namespace.
static void LoadPictures() { Q_INIT_RESOURCE(pictures); }

namespace morvid {

TForm1::TForm1(QWidget* parent) : platform::TForm(parent), scanQueue_(new ScanQueue(this)),
      deviceQuestions_(new DeviceQuestions(this)),
      scannerList_(new ScannerList(this, [this](const std::vector<SaneDevice>& devices, bool fresh) {
        ScannersListed(devices, fresh);
      })) {
  LoadPictures();
  setupUi(this);
  // Queued: the field takes the entry's name after the choice is told.
  scannerCompleter_ = new ScannerCompleter(ScanName, [this](const ScannerOffer& offer) {
    QTimer::singleShot(0, this, [this, offer] { ScannerChosen(offer); });
  });

  Bind(WSt, &platform::TEdit::OnChange, &TForm1::WStOnChange);
  Bind(WEnd, &platform::TEdit::OnChange, &TForm1::WEndOnChange);
  Bind(HSt, &platform::TEdit::OnChange, &TForm1::HStOnChange);
  Bind(HEnd, &platform::TEdit::OnChange, &TForm1::HEndOnChange);
  Bind(Resdpi, &platform::TEdit::OnChange, &TForm1::ResdpiOnChange);
  Bind(ScanName, &platform::TEdit::OnChange, &TForm1::ScanNameOnChange);
  Bind(ScanSpd, &platform::TEdit::OnChange, &TForm1::ScanSpdOnChange);
  // Leaving the scanner name field asks that scanner ahead, besides the change handler above that
  // copies the name.
  Bind(ScanName, &platform::TEdit::editingFinished, &TForm1::AskScannerAhead);
  Bind(DoScan, &platform::TBitBtn::clicked, &TForm1::DoScanOnClick);
  Bind(DoExit, &platform::TBitBtn::clicked, &TForm1::DoExitOnClick);
  Bind(saneBrowse, &platform::TBitBtn::clicked, &TForm1::saneBrowseOnClick);
  Bind(Browse, &platform::TBitBtn::clicked, &TForm1::BrowseOnClick);
  Bind(PMViewBrowse, &platform::TBitBtn::clicked, &TForm1::PMViewBrowseOnClick);

  Form1OnCreate();
}

void TForm1::paintEvent(QPaintEvent* event) {
  platform::TForm::paintEvent(event);
  // exchange sets the flag and returns its old value, so only the first paint goes on.
  if (std::exchange(askedAtStart_, true)) return;
  // The question and the search run from the event loop after this paint, not inside it.
  QTimer::singleShot(0, this, [this] {
    AskScannerAhead();
    FindScanners();
  });
}

}  // namespace morvid
