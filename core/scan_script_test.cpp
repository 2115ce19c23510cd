/*
 * Checks the composed script against the header's worked example and the 255-character limit on
 * its lines, its path and its session arguments, then writes real files in a temporary directory:
 * lines end in CR LF, a second write replaces the first, and a failed write returns its errno and
 * leaves no file.
 */
#include "core/scan_script.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os2_names.h"
#include "testsupport/temp_directory.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

const std::string Command = "scanimage -d test:0 --mode gray -l 10 -t 20 -x 205 -y 276 --resolution 300 > C:\\SCANS\\PAGE1.PNM";

TEST(ComposeScanScript, WorkedExampleWithViewer) {
  const ScanScript script = ComposeScanScript("D:", "\\SANE\\BIN", "D:\\SANE\\BIN\\", Command, true,
                                              "E:\\PMVIEW\\PMVIEW.EXE", "C:\\SCANS\\PAGE1.PNM");
  EXPECT_EQ(script.path, "D:\\SANE\\BIN\\DoScan.cmd");
  const std::vector<std::string> expected = {
      "SET EMXOPT=-h120",
      "D:",
      "CD \\SANE\\BIN",
      "start /c /b " + Command,
      "start /f E:\\PMVIEW\\PMVIEW.EXE C:\\SCANS\\PAGE1.PNM /sho",
  };
  EXPECT_EQ(script.lines, expected);
  EXPECT_FALSE(script.tooLong);
}

TEST(ComposeScanScript, WithoutViewerTheScanLineIsTheCommandItself) {
  // With the viewer off, the viewer program and output name never reach the lines.
  const ScanScript script = ComposeScanScript("C:", "", "C:\\", Command, false, "ignored", "C:\\SCANS\\PAGE1.PNM");
  const std::vector<std::string> expected = {"SET EMXOPT=-h120", "C:", "CD ", Command};
  EXPECT_EQ(script.lines, expected);  // a root directory leaves "CD " bare
}

TEST(ComposeScanScript, ReportsLinesAndPathsPast255) {
  // With the viewer on, the scan line is "start /c /b " plus the command, so this length makes it
  // exactly 255 long; one more x makes it 256.
  const std::string longCommand(255 - std::string("start /c /b ").size(), 'x');
  EXPECT_FALSE(ComposeScanScript("C:", "", "C:\\", longCommand, true, "v", "o").tooLong);
  EXPECT_TRUE(ComposeScanScript("C:", "", "C:\\", longCommand + "x", true, "v", "o").tooLong);

  const std::string longOutput(255 - std::string("start /f v  /sho").size() + 1, 'o');
  EXPECT_TRUE(ComposeScanScript("C:", "", "C:\\", "c", true, "v", longOutput).tooLong);

  // 254 characters of directory plus "DoScan.cmd" make a 264-character script path.
  const std::string longDir = "C:\\" + std::string(250, 'd') + "\\";
  EXPECT_TRUE(ComposeScanScript("C:", "", longDir, "c", false, "", "o").tooLong);

  // " /c " and the script's path make the session's arguments: 256 characters here.
  const std::string sessionTooLong = "C:\\" + std::string(238, 'd') + "\\";
  // Dropping the first character leaves 4 + 241 + 10 = 255 session characters, exactly the limit;
  // the script path is 251 here and 252 on the next line.
  EXPECT_FALSE(ComposeScanScript("C:", "", sessionTooLong.substr(1), "c", false, "", "o").tooLong);
  EXPECT_TRUE(ComposeScanScript("C:", "", sessionTooLong, "c", false, "", "o").tooLong);
}

class ScriptFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = testsupport::MakeTempDirectory("morvid-script-").string();
    // The temporary directory in the platform's name form, with a closing separator, serves as
    // SaneDir so that the script lands inside it.
    SaneDir_ = *platform::Os2Name(directory_ + "/");
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Contents() const {
    // Binary reading keeps the CR LF bytes exactly as they were written.
    std::ifstream file(directory_ + "/DoScan.cmd", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  std::string directory_;
  std::string SaneDir_;
};

TEST_F(ScriptFile, LinesEndInCrLfWithNothingElse) {
  const ScanScript script = ComposeScanScript("D:", "\\SANE\\BIN", SaneDir_, Command, true,
                                              "E:\\PMVIEW\\PMVIEW.EXE", "C:\\SCANS\\PAGE1.PNM");
  ASSERT_EQ(WriteScanScript(script), 0);
  EXPECT_EQ(Contents(), "SET EMXOPT=-h120\r\nD:\r\nCD \\SANE\\BIN\r\nstart /c /b " + Command +
                            "\r\nstart /f E:\\PMVIEW\\PMVIEW.EXE C:\\SCANS\\PAGE1.PNM /sho\r\n");
}

TEST_F(ScriptFile, SecondWriteReplacesTheFirst) {
  ASSERT_EQ(WriteScanScript(ComposeScanScript("C:", "\\x", SaneDir_, Command, true, "v", "o")), 0);
  ASSERT_EQ(WriteScanScript(ComposeScanScript("C:", "\\x", SaneDir_, "short", false, "", "o")), 0);
  EXPECT_EQ(Contents(), "SET EMXOPT=-h120\r\nC:\r\nCD \\x\r\nshort\r\n");
  // A single entry shows that the second write replaced the file instead of adding one beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator{}), 1);
}

TEST_F(ScriptFile, FailuresAreReportedAndWriteNothing) {
  EXPECT_EQ(WriteScanScript(ComposeScanScript("C:", "", SaneDir_ + "missing\\", Command, false, "", "o")), ENOENT);
  EXPECT_EQ(WriteScanScript(ComposeScanScript("D:", "", "D:\\", Command, false, "", "o")), ENOENT);  // not ready
  // Neither failed write may leave a script in the temporary directory.
  EXPECT_FALSE(fs::exists(directory_ + "/DoScan.cmd"));
}

TEST(ScanSessionArguments, SwitchFollowsTheCloseFlag) {
  EXPECT_EQ(ScanSessionArguments("D:\\SANE\\BIN\\", true), " /c D:\\SANE\\BIN\\DoScan.cmd");
  EXPECT_EQ(ScanSessionArguments("D:\\SANE\\BIN\\", false), " /k D:\\SANE\\BIN\\DoScan.cmd");
}

}  // namespace
}  // namespace morvid
