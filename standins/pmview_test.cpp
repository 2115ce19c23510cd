// pmview.exe with a recording xdg-open in place of the desktop's viewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/temp_directory.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Outcome;
using testsupport::ReadFile;

class PmviewTest : public testing::Test {
 protected:
  void SetUp() override { directory_ = testsupport::MakeTempDirectory("morvid-pmview-"); }
  void TearDown() override { fs::remove_all(directory_); }

  // Runs pmview.exe with PATH set to our directory only.
  Outcome RunPmview(const std::vector<std::string>& arguments) {
    const char* path = std::getenv("PATH");
    const std::string kept = path != nullptr ? path : "";
    setenv("PATH", directory_.c_str(), 1);
    Outcome outcome = testsupport::RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "pmview.exe", arguments, directory_);
    setenv("PATH", kept.c_str(), 1);
    return outcome;
  }

  fs::path directory_;
};

TEST_F(PmviewTest, HandsTheWholeFileNameToTheViewerWithoutTheShowSwitch) {
  std::ofstream(directory_ / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << (directory_ / "called").string()
                                         << "'\n";
  fs::permissions(directory_ / "xdg-open", fs::perms::owner_all);
  // cmd.exe hands the drive-named piece over as a host path; the rest of a
  // name with blanks arrives in OS/2 form.
  EXPECT_EQ(RunPmview({"/tmp/dir", "with", "blank\\out.pnm", "/SHO"}).status, 0);
  EXPECT_EQ(ReadFile(directory_ / "called"), "/tmp/dir with blank/out.pnm|");
}

TEST_F(PmviewTest, AMissingViewerIsToldPlainly) {
  const Outcome outcome = RunPmview({"/tmp/out.pnm", "/sho"});
  EXPECT_EQ(outcome.status, 127);
  EXPECT_EQ(outcome.err,
            "pmview.exe: xdg-open is not installed (Debian package xdg-utils), so /tmp/out.pnm cannot be shown\n");
}

}  // namespace
