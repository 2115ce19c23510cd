/*
 * Tests the number fields and the scanner name field by typing keys: what each field shows, what
 * its value in MorvidValues holds, and that a minus puts the reset text back. numberFields drives
 * the number tests, one row per field, reaching the field through a member pointer and its value
 * through a function pointer. Texts set before the window is shown must change no value.
 */
#include <QSignalSpy>
#include <QTest>

#include "ui/form1_fixture.h"

namespace morvid {
namespace {

struct NumberField {
  const char* name;
  platform::TEdit* TForm1::*field;
  std::string_view (*value)(const MorvidValues&);
  // The most characters the field keeps; keys typed past it are dropped.
  int limit;
  std::string_view resetText;
};

const NumberField numberFields[] = {
    {"WSt", &TForm1::WSt, [](const MorvidValues& v) { return v.WidthStart.View(); }, 3, "0"},
    {"WEnd", &TForm1::WEnd, [](const MorvidValues& v) { return v.WidthEnd.View(); }, 3, "215"},
    {"HSt", &TForm1::HSt, [](const MorvidValues& v) { return v.HeightStart.View(); }, 3, "0"},
    {"HEnd", &TForm1::HEnd, [](const MorvidValues& v) { return v.HeightEnd.View(); }, 3, "296"},
    {"Resdpi", &TForm1::Resdpi, [](const MorvidValues& v) { return v.ScanDetails.Resolution.View(); }, 4, "300"},
    {"ScanSpd", &TForm1::ScanSpd, [](const MorvidValues& v) { return v.ScanDetails.ScannerSpeed.View(); }, 1, "0"},
};

using FieldHandlersTest = Form1Test;

TEST_F(FieldHandlersTest, NumberFieldsTakeTheirLengthAndOnlyNumberKeys) {
  ShowEmpty();
  for (const NumberField& row : numberFields) {
    SCOPED_TRACE(row.name);
    platform::TEdit& field = *(form.get()->*row.field);
    QTest::keyClicks(&field, "1a 2+.34567");
    // Letters and blanks are refused while '+' and '.' are kept, so '1a 2+.34567' leaves
    // '12+.34567', cut to the limit: '12+' for a limit of 3, '1' for ScanSpd.
    const std::string expected = std::string("12+.34567").substr(0, static_cast<std::size_t>(row.limit));
    EXPECT_EQ(field.Text(), expected);
    EXPECT_EQ(row.value(form->Values()), expected);
  }
}

TEST_F(FieldHandlersTest, AMinusPutsTheResetTextBackAndTheHandlerRunsAgain) {
  ShowEmpty();
  for (const NumberField& row : numberFields) {
    SCOPED_TRACE(row.name);
    platform::TEdit& field = *(form.get()->*row.field);
    QSignalSpy changes(&field, &platform::TEdit::OnChange);
    QTest::keyClicks(&field, "-");
    EXPECT_EQ(field.Text(), row.resetText);
    EXPECT_EQ(row.value(form->Values()), row.resetText);
    EXPECT_EQ(changes.count(), 2);  // the minus, then the handler's own reset

    // Fields with a limit of 1 are skipped, since '12-' needs room for the minus after the digits.
    if (row.limit < 2) continue;
    field.SetText("");
    QTest::keyClicks(&field, "12-");
    EXPECT_EQ(field.Text(), row.resetText);
    EXPECT_EQ(row.value(form->Values()), row.resetText);
  }
}

TEST_F(FieldHandlersTest, ClearedAndOddNumbersAreKeptAsTyped) {
  ShowEmpty();
  QTest::keyClicks(form->HEnd, "12");
  QTest::keyClick(form->HEnd, Qt::Key_Backspace);
  QTest::keyClick(form->HEnd, Qt::Key_Backspace);
  // Clearing the field keeps an empty value, not the reset text.
  EXPECT_EQ(form->Values().HeightEnd.View(), "");
  QTest::keyClicks(form->Resdpi, "1.5");
  EXPECT_EQ(form->Values().ScanDetails.Resolution.View(), "1.5");
  form->Resdpi->SetText("");
  QTest::keyClicks(form->Resdpi, "+20");
  EXPECT_EQ(form->Values().ScanDetails.Resolution.View(), "+20");
}

TEST_F(FieldHandlersTest, ScannerNameKeepsTwentyCharactersAndItsMinus) {
  ShowEmpty();
  const std::string name = "abcdefghijklmnopqrstuvwxy";
  QTest::keyClicks(form->ScanName, QString::fromStdString(name));
  EXPECT_EQ(form->ScanName->Text(), name);
  // The field shows all 25 characters while the value keeps the first 20; a minus inside the name
  // is kept, unlike in number fields.
  EXPECT_EQ(form->Values().ScanDetails.ScannerName.View(), name.substr(0, 20));

  form->ScanName->SetText("");
  QTest::keyClicks(form->ScanName, "my-scanner");
  EXPECT_EQ(form->ScanName->Text(), "my-scanner");
  EXPECT_EQ(form->Values().ScanDetails.ScannerName.View(), "my-scanner");
}

TEST_F(FieldHandlersTest, TextsGivenBeforeTheWindowIsShownRunNoHandler) {
  form->ScanName->SetText("Enter Scanner Name");
  form->WSt->SetText("-");
  form->Resdpi->SetText("600");
  const MorvidValues before = form->Values();
  Show();
  // The minus set before Show stays in the field, because no change handler ran on it.
  EXPECT_EQ(form->WSt->Text(), "-");
  EXPECT_EQ(form->Values().ScanDetails.ScannerName.View(), before.ScanDetails.ScannerName.View());
  EXPECT_EQ(form->Values().WidthStart.View(), before.WidthStart.View());
  EXPECT_EQ(form->Values().ScanDetails.Resolution.View(), before.ScanDetails.Resolution.View());
}

}  // namespace
}  // namespace morvid
