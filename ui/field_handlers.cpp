// The change handlers of the edit fields: each keeps the value behind its
// field equal to the field's text. A minus sign in a number field puts the
// field's reset text back instead.
#include "text/text.h"
#include "ui/form1.h"

namespace morvid {
namespace {

template <std::size_t N>
void KeepNumber(platform::TEdit& field, CountedString<N>& value, std::string_view resetText) {
  if (Contains(field.Text(), "-")) {
    value = resetText;
    // Runs this handler once more, which finds the reset text and keeps it.
    field.SetText(value.View());
  } else {
    value = field.Text();
  }
}

}  // namespace

void TForm1::WStOnChange() { KeepNumber(*WSt, values_.WidthStart, WidthStartDefault); }
void TForm1::WEndOnChange() { KeepNumber(*WEnd, values_.WidthEnd, WidthEndDefault); }
void TForm1::HStOnChange() { KeepNumber(*HSt, values_.HeightStart, HeightStartDefault); }
void TForm1::HEndOnChange() { KeepNumber(*HEnd, values_.HeightEnd, HeightEndDefault); }
void TForm1::ResdpiOnChange() { KeepNumber(*Resdpi, values_.ScanDetails.Resolution, ResolutionDefault); }
void TForm1::ScanSpdOnChange() { KeepNumber(*ScanSpd, values_.ScanDetails.ScannerSpeed, ScannerSpeedDefault); }

void TForm1::ScanNameOnChange() { values_.ScanDetails.ScannerName = ScanName->Text(); }

}  // namespace morvid
