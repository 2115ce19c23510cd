// pmview.exe with a recording xdg-open in place of the desktop's viewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class PmviewTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("morvid-pmview-" + std::to_string(getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Runs pmview.exe with PATH set to our directory only; its exit status.
  int RunPmview(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), std::string(MORVID_TEST_BIN_DIR) + "/pmview.exe");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string path = "PATH=" + directory_.string();
    char* env[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (directory_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Read(const char* name) {
    std::ifstream in(directory_ / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path directory_;
};

TEST_F(PmviewTest, HandsTheWholeFileNameToTheViewerWithoutTheShowSwitch) {
  std::ofstream(directory_ / "xdg-open") << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << (directory_ / "called").string()
                                         << "'\n";
  fs::permissions(directory_ / "xdg-open", fs::perms::owner_all);
  // cmd.exe hands the drive-named piece over as a host path; the rest of a
  // name with blanks arrives in OS/2 form.
  EXPECT_EQ(RunPmview({"/tmp/dir", "with", "blank\\out.pnm", "/SHO"}), 0);
  EXPECT_EQ(Read("called"), "/tmp/dir with blank/out.pnm|");
}

TEST_F(PmviewTest, AMissingViewerIsToldPlainly) {
  EXPECT_EQ(RunPmview({"/tmp/out.pnm", "/sho"}), 127);
  EXPECT_EQ(Read("err"),
            "pmview.exe: xdg-open is not installed (Debian package xdg-utils), so /tmp/out.pnm cannot be shown\n");
}

}  // namespace
