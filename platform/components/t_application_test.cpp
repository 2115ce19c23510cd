/*
 * Tests the general report: the text GeneralReportText builds, and what happens when a handler
 * throws. A FailingForm's button handler parses a text that is no legal integer, and the tests
 * expect that failure to reach the report. ScriptedMessages records each box shown and gives it
 * the queued answer, so the tests can check the box's kind, buttons and text, whether
 * TerminateRequested was emitted, and whether the window and the event loop go on afterwards. The
 * fixture shows the form before each test and spies on the running TApplication's signal.
 */
#include "platform/components/t_application.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "text/text.h"
#include "platform/components/t_form.h"
#include "testsupport/scripted_messages.h"

namespace platform {
namespace {

using testsupport::ScriptedMessages;

TEST(GeneralReportTextTest, NamesTheMessageThePlaceInHexAndAsks) {
  // 0x1A2B3C takes 6 hex digits and the report pads to two digits per pointer byte, so on a 64-bit
  // build 16 - 6 = 10 zeros come before it.
  const auto* place = reinterpret_cast<const void*>(std::uintptr_t{0x1A2B3C});
  const std::string digits(2 * sizeof(void*) - 6, '0');
  EXPECT_EQ(GeneralReportText("'1.5' is not a legal integer value", place),
            "'1.5' is not a legal integer value at " + digits + "1A2B3C !\nTerminate program ?");
}

// A form with one button whose handler fails the way a bad number does.
class FailingForm : public TForm {
 public:
  FailingForm() {
    button->resize(100, 30);
    Bind(button, &QPushButton::clicked, &FailingForm::ButtonOnClick);
  }
  // Each run is counted, so a test can tell the handler still runs after a report; with failing
  // set, TextToInteger of "1.5" is expected to throw the error the report shows.
  void ButtonOnClick() {
    ++runs;
    if (failing) (void)morvid::TextToInteger(text);
  }

  QPushButton* button = new QPushButton(this);
  std::string text = "1.5";
  bool failing = true;
  int runs = 0;
};

class GeneralReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  ScriptedMessages messages;
  FailingForm form;
  // The spy needs the application to be a TApplication; qobject_cast gives null otherwise.
  QSignalSpy terminations{qobject_cast<TApplication*>(QCoreApplication::instance()),
                          &TApplication::TerminateRequested};
};

TEST_F(GeneralReportTest, NoReturnsToAWindowThatGoesOnWorking) {
  messages.Answer(MessageResult::No);
  QTest::mouseClick(form.button, Qt::LeftButton);
  ASSERT_EQ(messages.events.size(), 1U);
  const ScriptedMessages::Event& report = messages.events.front();
  EXPECT_EQ(report.kind, MessageKind::Critical);
  EXPECT_EQ(report.buttons, MessageButtons::YesNo);
  // The address between the fixed words is the program's own: any hex digits.
  const std::string before = "'1.5' is not a legal integer value at ", after = " !\nTerminate program ?";
  ASSERT_TRUE(report.text.starts_with(before) && report.text.ends_with(after)) << report.text;
  const std::string address = report.text.substr(before.size(), report.text.size() - before.size() - after.size());
  EXPECT_TRUE(!address.empty() && address.find_first_not_of("0123456789ABCDEF") == std::string::npos)
      << report.text;
  EXPECT_EQ(terminations.count(), 0);

  // After No, the same button runs its handler again; with failing off, no second report appears
  // and the window stays shown.
  form.failing = false;
  QTest::mouseClick(form.button, Qt::LeftButton);
  EXPECT_EQ(form.runs, 2);
  EXPECT_EQ(messages.events.size(), 1U);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(GeneralReportTest, YesEndsTheProgramNormally) {
  messages.Answer(MessageResult::Yes);
  form.text = "+";
  // The click is queued so that it happens inside exec; Terminate leaves the loop with 0 only
  // while a loop runs.
  QTimer::singleShot(0, &form, [this] { QTest::mouseClick(form.button, Qt::LeftButton); });
  // If Yes did not leave the loop, this timer ends it with 99 after 10 seconds, so the check for 0
  // fails instead of hanging.
  QTimer::singleShot(10'000, &form, [] { QCoreApplication::exit(99); });  // a loop that never ends fails here
  EXPECT_EQ(QCoreApplication::exec(), 0);
  ASSERT_EQ(messages.events.size(), 1U);
  EXPECT_TRUE(messages.events.front().text.starts_with("'+' is not a legal integer value at "));
  EXPECT_EQ(terminations.count(), 1);
}

TEST_F(GeneralReportTest, LeavingTheReportOtherwiseGoesOn) {
  // ReportHandlerError returns without ending the program for any answer other than Yes.
  QTest::mouseClick(form.button, Qt::LeftButton);  // no answer queued: Cancel
  EXPECT_EQ(messages.events.size(), 1U);
  EXPECT_EQ(terminations.count(), 0);
}

TEST(RunHandlerTest, AnyOtherErrorIsReportedToo) {
  ScriptedMessages messages;
  // Neither error is a PlacedError, so both are reported at the caller's place: a std::exception
  // with its what() text, anything else, such as the int 42, as "Unknown exception".
  TApplication::RunHandler([] { throw std::runtime_error("disk on fire"); });
  TApplication::RunHandler([] { throw 42; });
  ASSERT_EQ(messages.events.size(), 2U);
  EXPECT_TRUE(messages.events[0].text.starts_with("disk on fire at ")) << messages.events[0].text;
  EXPECT_TRUE(messages.events[1].text.starts_with("Unknown exception at ")) << messages.events[1].text;
}

}  // namespace
}  // namespace platform
