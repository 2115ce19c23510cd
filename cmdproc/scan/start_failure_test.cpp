// A scanner that opened and took every option but would not start: the
// status's meaning and the advice by SANE's reason. The escl backend's
// refusal is also made for real in session_display_test.cpp.
#include "cmdproc/scan/start_failure.h"

#include "cmdproc/scan/scanimage_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appends a newline to each advice line and joins them, so a row can spell several lines as one
// string, and no advice at all reads as "".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The test expects the reason to be the rest of the line after "sane_start: ", whatever program
// path precedes it and without the CR of a CR LF ending. The note scanimage prints on an earlier
// line is passed over. An open failure has no such line, so it yields nothing.
TEST(StartFailureTest, TheReasonIsReadFromScanimagesLine) {
  EXPECT_EQ(cmdproc::FindStartFailure("Output format is not set, using pnm as a default.\n"
                                      "./scanimage.exe: sane_start: Device busy\r\n"),
            "Device busy");
  EXPECT_EQ(cmdproc::FindStartFailure("scanimage: sane_start: Invalid argument"), "Invalid argument");
  EXPECT_EQ(cmdproc::FindStartFailure("scanimage: open of device x failed: Invalid argument\n"), std::nullopt);
}

TEST(StartFailureTest, EachReasonGetsItsAdviceAndTheStatusSaysWhatHappened) {
  // Each row pairs scanimage's exit status with the meaning expected for it, and a reason and
  // device with the advice they should give. Only the two "Invalid argument" rows differ by
  // device: an escl: name adds the airscan line to the settings line.
  const struct {
    const char* rule;
    int status;
    const char* reason;
    const char* device;
    const char* meaning;
    std::string advice;
  } rows[] = {
      {"refused at the start by sane-backends' escl: the settings, and airscan", 4, "Invalid argument",
       "escl:http://192.168.1.5:80", "the scanner refused to start with these settings",
       "Try another mode or resolution, or a smaller area.\n"
       "SANE's airscan backend reaches the same network scanner another way: type \"airscan\" as the Scanner, or an "
       "airscan: name that scanimage -L lists.\n"},
      {"refused at the start by another backend: the settings", 4, "Invalid argument", "epson2",
       "the scanner refused to start with these settings", "Try another mode or resolution, or a smaller area.\n"},
      {"busy: another program holds it", 3, "Device busy", "airscan:e0:mfp", "the scanner is busy",
       "Another program holds the scanner: another scan program, or a saned serving it to the network (on a network "
       "scanner, another computer or the scanner's own panel). Close it or wait until its scan has ended, then scan "
       "again.\n"},
      {"a jam says all there is to say", 6, "Document feeder jammed", "epson2", "the document feeder is jammed", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(cmdproc::ScanimageStatusMeaning(row.status), row.meaning);
    // "Device busy" takes its single line from the reason alone. A jammed feeder expects no lines,
    // so Joined must give the empty string.
    EXPECT_EQ(Joined(cmdproc::StartFailureAdvice(row.reason, row.device)), row.advice);
  }
}

}  // namespace
