// cmd.exe itself, run as the session runs it, on real scripts in a
// temporary directory whose name has a blank in it.
#include "text/counted_string.h"
#include "core/scan_command.h"
#include "core/scan_script.h"
#include "testsupport/run_program.h"
#include "testsupport/scanimage_folder.h"
#include "testsupport/temp_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::Os2;

using testsupport::Outcome;
using testsupport::PixelsAlong;
using testsupport::ReadFile;
using testsupport::RunProgram;

// The prompt cmd.exe shows in `directory`. GCC 12 at -O3 takes the joined
// text's copies for overlapping ones (GCC bug 105329, a -Wrestrict false
// positive inside std::string); silenced for this join only.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string Prompt(const fs::path& directory) { return "[" + Os2(directory) + "] "; }
#pragma GCC diagnostic pop

// Each test gets a new temporary directory whose name holds a blank, and it is removed afterwards.
// bin_ is the build directory named at compile time, where cmd.exe and scanimage.exe are found.
class CmdExeTest : public testing::Test {
 protected:
  void SetUp() override {
    bin_ = MORVID_TEST_BIN_DIR;
    directory_ = testsupport::MakeTempDirectory("morvid cmd ");
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Writes the script and runs "cmd.exe <switch> <script>" in the temporary
  // directory, the argument text handed over whole as the launcher does.
  Outcome RunScript(const std::string& text, const std::string& switchText = "/c", const std::string& input = "") {
    // The switch and the script name go in as one argument with a leading blank, so cmd.exe has to
    // split the text itself.
    return RunProgram(bin_ / "cmd.exe", {" " + switchText + " " + Os2(WriteScript(text))}, directory_, input);
  }

  // Runs "cmd.exe /c <script>", as the user nobody when we are root, whom
  // permissions do not stop.
  Outcome RunScriptUnprivileged(const fs::path& script) {
    // A user who is not root already meets the script's permissions, so no change of user is
    // needed.
    if (geteuid() != 0) return RunProgram(bin_ / "cmd.exe", {"/c " + Os2(script)}, directory_);
    // The temporary directory is its owner's alone; nobody must reach the script in it.
    fs::permissions(directory_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // setpriv runs cmd.exe as uid and gid 65534 with no supplementary groups, so even a root run
    // of the tests meets "Permission denied".
    return RunProgram("/usr/bin/setpriv",
                      {"--reuid=65534", "--regid=65534", "--clear-groups", "--", (bin_ / "cmd.exe").string(),
                       "/c " + Os2(script)},
                      directory_);
  }

  // The same under a file-size limit of `bytes`, set by prlimit.
  Outcome RunScriptWithFileSizeLimit(const std::string& text, std::size_t bytes) {
    const fs::path script = WriteScript(text);
    // Under prlimit's --fsize, a program that writes past the limit receives SIGXFSZ, which the
    // tests expect to end scanimage part way through.
    return RunProgram("/usr/bin/prlimit",
                      {"--fsize=" + std::to_string(bytes), "--", (bin_ / "cmd.exe").string(), "/c " + Os2(script)},
                      directory_);
  }

  fs::path WriteScript(const std::string& text) {
    // Every call writes the same Test.cmd, replacing the last one; binary mode keeps the CR LF
    // line ends byte for byte.
    const fs::path script = directory_ / "Test.cmd";
    std::ofstream(script, std::ios::binary) << text;
    return script;
  }

  fs::path bin_;
  fs::path directory_;
};

// Builds the command and the script with the same core functions the application uses, runs the
// session as the launcher does, and then compares the image's size with what scanimage itself
// reports for those options.
TEST_F(CmdExeTest, ARealScanWritesAPnmImageOfTheExpectedSize) {
  // The program's directory, as a user would have it: scanimage.exe in it.
  const fs::path saneDir = testsupport::MakeScanimageFolder(directory_ / "sane bin");
  const fs::path image = directory_ / "dir with blank" / "out.pnm";
  fs::create_directories(image.parent_path());

  morvid::CountedString<8> mode;
  const auto command = morvid::BuildScanCommand("test:0", "0", "100", "10", "20", "110", "70", 1, Os2(image), mode);
  // The expected text shows the width and height as differences of the corners: 110 - 10 = 100 and
  // 70 - 20 = 50.
  ASSERT_EQ(command.text, "scanimage -d test:0 --mode gray -l 10 -t 20 -x 100 -y 50 --resolution 100 > " + Os2(image));
  const std::string saneDirName = Os2(saneDir) + "\\";
  // The name ends in a backslash. substr(2, size - 3) drops the two-character drive and that
  // backslash, so "C:\a\sane bin\" gives "\a\sane bin".
  const auto script = morvid::ComposeScanScript("C:", saneDirName.substr(2, saneDirName.size() - 3), saneDirName,
                                                command.text, false, "", Os2(image));
  ASSERT_EQ(morvid::WriteScanScript(script), 0);

  // ScanSessionArguments produces the whole argument text that cmd.exe is started with.
  const Outcome outcome =
      RunProgram(bin_ / "cmd.exe", {morvid::ScanSessionArguments(saneDirName, true)}, directory_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;

  // The expected pixel counts come from scanimage's own -A listing of the device's options, not
  // from fixed numbers.
  const std::string options = RunProgram(bin_ / "scanimage.exe", {"-d", "test:0", "-A"}, directory_).out;
  const int width = PixelsAlong(options, "-l", "-x", 10, 100, 100);
  const int height = PixelsAlong(options, "-t", "-y", 20, 50, 100);
  const auto pnm = testsupport::ReadPnm(image);
  ASSERT_TRUE(pnm);
  EXPECT_EQ(pnm->width, width);
  EXPECT_EQ(pnm->height, height);
  // The image must be complete, not merely have the right dimensions in its header.
  EXPECT_TRUE(pnm->complete);
}

// About 155 kB of grey image: more than any of the limits below. In
// scanimage's PNM, or in the format of an option such as "--format=tiff ".
std::string LargeScan(std::string_view format = "") {
  // 100 x 100 at 100 dpi in grey; the text ends in "> ", so callers append the output name.
  return "scanimage -d test:0 --mode gray -x 100 -y 100 --resolution 100 " + std::string(format) + "> ";
}

TEST_F(CmdExeTest, AnImageThatCannotBeWrittenWholeLeavesTheNameAsItWasAndSaysWhy) {
  // Places scanimage in the temporary directory, which is cmd.exe's current directory, so
  // "scanimage" is found there.
  testsupport::MakeScanimageFolder(directory_);
  const std::string old = "the old page";
  std::ofstream(directory_ / "old.pnm") << old;
  // new.pnm has no earlier file, while old.pnm already holds text that must survive; the
  // 65536-byte limit is smaller than the image.
  for (const std::string name : {"new.pnm", "old.pnm"}) {
    SCOPED_TRACE(name);
    // scanimage dies of the limit (SIGXFSZ) part way through the image.
    const Outcome outcome = RunScriptWithFileSizeLimit(LargeScan() + name + "\r\n", 65536);
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("cmd.exe:   scanimage: ended by signal " + std::to_string(SIGXFSZ)), std::string::npos)
        << outcome.err;
    const std::string kept = name == "old.pnm" ? " keeps what it held before" : " was not made";
    EXPECT_NE(outcome.err.find("cmd.exe:   " + name + kept + "; the new file was removed\n"), std::string::npos)
        << outcome.err;
  }
  EXPECT_FALSE(fs::exists(directory_ / "new.pnm"));
  EXPECT_EQ(ReadFile(directory_ / "old.pnm"), old);
  // No file whose name starts with a dot may remain; the output is written under such a hidden
  // temporary name first, as the descriptor test shows.
  for (const auto& entry : fs::directory_iterator(directory_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path() << " was left behind";
}

// linked.pnm is a link to notes.txt. Afterwards notes.txt must be unchanged and linked.pnm a
// regular file, meaning the link was replaced, not followed. kept.pnm must keep its
// owner-read-write, group-read permissions.
TEST_F(CmdExeTest, AWholeImageReplacesTheNameKeepingItsPermissionsAndNeverWritesThroughALink) {
  testsupport::MakeScanimageFolder(directory_);
  const std::string notes = "someone's notes";
  std::ofstream(directory_ / "notes.txt") << notes;
  fs::create_symlink(directory_ / "notes.txt", directory_ / "linked.pnm");
  std::ofstream(directory_ / "kept.pnm") << "old";
  fs::permissions(directory_ / "kept.pnm", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Outcome outcome = RunScript(LargeScan() + "linked.pnm\r\n" + LargeScan() + "kept.pnm\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "notes.txt"), notes);
  for (const char* name : {"linked.pnm", "kept.pnm"}) {
    SCOPED_TRACE(name);
    // symlink_status looks at the name itself and does not follow a link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory_ / name)));
    const auto pnm = testsupport::ReadPnm(directory_ / name);
    ASSERT_TRUE(pnm);
    EXPECT_TRUE(pnm->complete);
  }
  EXPECT_EQ(fs::status(directory_ / "kept.pnm").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A 64 kB tmpfs is mounted on "small" for each row and detached afterwards, so every row starts on
// an empty, nearly full disk. Without the right to mount, the test is skipped.
TEST_F(CmdExeTest, AFullDiskIsToldFromTheShortImageAndTheFreeSpace) {
  struct Row {
    const char* what;
    std::string format;  // scanimage's option
    bool old;            // the name held a page before
    std::string cut;
    std::string kept;
  };
  const Row rows[] = {
      {"a PNM image", "", false, "small\\page.pnm is shorter than its header says: ", " was not made"},
      // A script's own line may write any format under any name: the
      // first bytes say TIFF.
      {"a TIFF image under a PNM name", "--format=tiff ", true,
       "small\\page.pnm: the TIFF image is cut short: its image data ends behind the file's end; ",
       " keeps what it held before"},
  };
  const fs::path small = directory_ / "small";
  fs::create_directories(small);
  testsupport::MakeScanimageFolder(directory_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (mount("morvid", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "no small tmpfs here (mount: " << std::strerror(errno) << ")";
    }
    const std::string old = "the old page";
    // Only the second row puts an earlier page in place, which must then be kept.
    if (row.old) std::ofstream(small / "page.pnm") << old;
    // scanimage ends with status 0 on a full disk: only the image itself
    // tells it is cut.
    const Outcome outcome = RunScript(LargeScan(row.format) + "small\\page.pnm\r\n");
    // Read before the unmount; afterwards "small" shows the empty directory beneath the mount.
    const std::string held = fs::exists(small / "page.pnm") ? ReadFile(small / "page.pnm") : "";
    // Exactly one entry may remain when an old page existed and none otherwise, so any leftover
    // temporary file counts.
    const bool left = std::distance(fs::directory_iterator(small), fs::directory_iterator()) != (row.old ? 1 : 0);
    // MNT_DETACH unmounts even while something still holds the file system.
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_NE(outcome.status, 0);
    EXPECT_FALSE(left) << "nothing new stays on the full disk";
    EXPECT_TRUE(held == (row.old ? old : "")) << "the name holds " << held.size() << " bytes";
    EXPECT_NE(outcome.err.find("cmd.exe:   " + row.cut), std::string::npos) << outcome.err;
    // The report must also say how much space was free.
    EXPECT_NE(outcome.err.find(" free\n"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("cmd.exe:   small\\page.pnm" + row.kept + "; the new file was removed\n"),
              std::string::npos)
        << outcome.err;
  }
}

// The image's first bytes say its format, whatever its name: it is checked
// and told as what it is.
TEST_F(CmdExeTest, AWholeImageIsToldAsTheFormatItsFirstBytesShow) {
  // The names deliberately disagree with the formats. 20 mm at 100 dpi is 78.7 pixels and 10 mm is
  // 39.4, and the report is expected to give 78 x 39, with the PNM row told as "grey".
  testsupport::MakeScanimageFolder(directory_);
  struct Row {
    std::string format;  // scanimage's option
    std::string name;
    std::string told;
  };
  const Row rows[] = {
      {"--format=tiff ", "page.pnm", "TIFF"},
      {"--format=png ", "page.jpg", "PNG"},
      {"", "page.tif", "grey"},  // scanimage's own PNM
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = RunScript("scanimage -d test:0 --mode gray -x 20 -y 10 --resolution 100 " + row.format +
                                      "> " + row.name + "\r\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("\n" + row.name + ": "), std::string::npos) << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with(", 78 x 39 pixels, " + row.told + "\n")) << outcome.out;
  }
}

// A folder moved while its image was written: the line about the image
// names it where it is, as the note does, not where the script put it.
TEST_F(CmdExeTest, AnImageWhoseFolderWasMovedIsNamedWhereItIs) {
  // The writer prints a 13-byte PNM (3 + 4 + 4 + 2 bytes: magic, size, maximum, two pixels) into
  // its redirected output and then renames "scans" to "moved".
  fs::create_directories(directory_ / "programs");
  fs::create_directory(directory_ / "scans");
  // The program moves its output's folder before it ends, names from the
  // current directory, as another user or a file manager might.
  std::ofstream(directory_ / "programs" / "writer", std::ios::binary)
      << "#!/bin/sh\nprintf 'P5\\n2 1\\n255\\nab'\n/bin/mv scans moved\n";
  fs::permissions(directory_ / "programs" / "writer", fs::perms::owner_all);
  // PATH takes the host form of the directory, not the processor's.
  const std::string programs = (directory_ / "programs").string();
  const Outcome outcome = RunScript("SET PATH=" + programs + "\r\nwriter > scans\\page.pnm\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string movedTo = Os2(directory_ / "moved" / "page.pnm");
  // The listing names the file where it now is, under "moved".
  EXPECT_NE(outcome.out.find("\n" + movedTo + ": 13 bytes, 2 x 1 pixels, grey\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find("cmd.exe: scans\\page.pnm is made, but its folder was moved while it was written: it is now " +
                             movedTo + "\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "moved" / "page.pnm"), std::string("P5\n2 1\n255\nab"));
}

// Each row turns Bad.cmd into something that cannot run. The expected error text appears twice,
// once when it happens and once in the closing summary, the status is 1, and not even the first
// line runs, so "ran" never appears.
TEST_F(CmdExeTest, AScriptThatCannotRunIsAFailureAndNoneOfItRuns) {
  struct Row {
    const char* rule;
    std::function<void(const fs::path&)> make;
    std::string message;  // after "cmd.exe: ", <name> standing for the script's name
  };
  const auto write = [](const char* text) {
    return [text](const fs::path& script) { std::ofstream(script, std::ios::binary) << text; };
  };
  const Row rows[] = {
      {"a directory", [](const fs::path& script) { fs::create_directory(script); },
       "cannot read the script <name>: Is a directory"},
      {"a FIFO, which would block", [](const fs::path& script) { ASSERT_EQ(mkfifo(script.c_str(), 0644), 0); },
       "cannot read the script <name>: it is not a regular file"},
      {"a file nobody may read",
       [&](const fs::path& script) {
         write("touch ran\r\n")(script);
         fs::permissions(script, fs::perms::none);
       },
       "cannot read the script <name>: Permission denied"},
      {"an empty file", write(""), "the script <name> is empty"},
      {"lines ended by CR alone", write("touch ran\rtouch ran2\r"),
       "cannot run the script <name>: line 1 holds a CR that does not end it (lines end in CR LF or LF)"},
      {"a CR inside a line", write("SET A=1\r\ntouch ran\rx\r\n"),
       "cannot run the script <name>: line 2 holds a CR that does not end it (lines end in CR LF or LF)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const fs::path script = directory_ / "Bad.cmd";
    // remove_all, because the previous row may have left a directory or a FIFO under the name.
    fs::remove_all(script);
    row.make(script);
    const Outcome outcome = RunScriptUnprivileged(script);
    std::string message = row.message;
    // 6 is the length of "<name>".
    message.replace(message.find("<name>"), 6, Os2(script));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "cmd.exe: " + message + "\ncmd.exe: the script did not run cleanly:\ncmd.exe:   " + message + "\n");
    EXPECT_FALSE(fs::exists(directory_ / "ran"));
  }
}

// One row exceeds the depth limit and the other the count limit (20 x 20 x 20 = 8000 calls of C).
// Either way the message is told once and the outermost script's "touch after" never runs.
TEST_F(CmdExeTest, ScriptsCallingScriptsAllStopWhenTheWorkGrows) {
  struct Row {
    const char* rule;
    std::vector<std::pair<std::string, std::string>> scripts;  // name, text; the first is run
    std::string message;
  };
  const auto times = [](int count, const std::string& line) {
    std::string text;
    for (int index = 0; index < count; ++index) text += line + "\r\n";
    return text;
  };
  const Row rows[] = {
      {"a script calling itself three times per level, 3^16 calls",
       {{"Self.cmd", times(3, "Self")}}, "scripts call each other too deeply: Self; no further line of them runs"},
      {"20 calls per level, three levels deep: 8000 calls",
       {{"A.cmd", times(20, "B")}, {"B.cmd", times(20, "C")}, {"C.cmd", "SET MORVID_C=1\r\n"}},
       "scripts call each other too often: C; no further line of them runs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    for (const auto& [name, text] : row.scripts) std::ofstream(directory_ / name, std::ios::binary) << text;
    const Outcome outcome = RunScript(row.scripts.front().first + "\r\ntouch after\r\n");
    EXPECT_EQ(outcome.status, 1);
    // find equal to rfind means the message appears at most once; the next check makes sure it
    // appears at all.
    EXPECT_EQ(outcome.err.find("cmd.exe: " + row.message + "\n"), outcome.err.rfind("cmd.exe: " + row.message + "\n"))
        << "told once";
    EXPECT_NE(outcome.err.find("cmd.exe: " + row.message + "\n"), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(directory_ / "after")) << "the outermost script stops too";
  }
}

TEST_F(CmdExeTest, ControlCharactersFromTheScriptAreShownNotSent) {
  fs::create_directory(directory_ / "a\x1b[2Jb");
  // A failed line ends its script: each failure has a script of its own.
  Outcome outcome;
  // Each script is run separately because a failed line ends its script. err collects all three
  // runs, while out keeps only the last one, the CD script.
  for (const char* script : {"nosuch\x1b]0;retitled\x07 x\r\n", "printenv HOME > C:\\no\x1b[31m\\out.txt\r\n",
                             "CD a\x1b[2Jb\r\nCD\r\n"}) {
    const Outcome run = RunScript(script);
    outcome.out = run.out;
    outcome.err += run.err;
  }
  // No raw escape or bell character may reach either stream; the expected texts show them as ^[
  // and ^G.
  EXPECT_EQ(outcome.err.find_first_of("\x1b\x07"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out.find_first_of("\x1b\x07"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find("cmd.exe: nosuch^[]0;retitled^G: program not found\n"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("cmd.exe: cannot open C:\\no^[[31m\\out.txt: No such file or directory\n"),
            std::string::npos)
      << outcome.err;
  // The lines as they ran, then what CD printed.
  EXPECT_TRUE(outcome.out.ends_with("\\a^[[2Jb] CD\n" + Os2(directory_) + "\\a^[[2Jb\n")) << outcome.out;
}

TEST_F(CmdExeTest, TheScriptAndTheProcessorsFilesDoNotReachThePrograms) {
  // find lists the descriptors it was started with, "<number>:<target>".
  const Outcome outcome = RunScript("find /proc/self/fd -mindepth 1 -maxdepth 1 -printf %f:%l\\n > fds.txt\r\n");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::map<std::string, std::string> targets;
  std::istringstream lines(ReadFile(directory_ / "fds.txt"));
  for (std::string line; std::getline(lines, line);)
    targets[line.substr(0, line.find(':'))] = line.substr(line.find(':') + 1);
  // The output goes straight into the new file that takes the name at the end.
  ASSERT_NE(targets["1"].find("/.fds.txt.morvid-"), std::string::npos) << targets["1"];
  for (const auto& [number, target] : targets) {
    SCOPED_TRACE(number + " -> " + target);
    // No descriptor may lead to the script itself.
    EXPECT_FALSE(target.ends_with("Test.cmd"));
    if (number != "1") {
      EXPECT_EQ(target.find("fds.txt"), std::string::npos) << "the processor keeps its own descriptors";
    }
  }
}

// Programs that tell by their status which of them ran.
const fs::path Chosen = "/usr/bin/true";
// true exits with 0 and false with 1, so a status of 0 shows that the chosen program ran.
const fs::path NotChosen = "/usr/bin/false";

// Each row creates links to Chosen or NotChosen, or scripts that call them by full name, runs the
// line, expects status 0, and then removes its files so later rows do not see them.
TEST_F(CmdExeTest, LookupPrefersExeThenCmdThenTheBareNameAndIgnoresCaseWhereTheScriptIs) {
  struct File {
    std::string name;         // relative to the temporary directory
    fs::path linkTo;          // a program; empty for a script
    std::string scriptText;
  };
  struct Row {
    const char* rule;
    std::vector<File> files;
    std::string line;
  };
  // PATH is given in the host's form of the directory.
  const std::string searchPath = "SET PATH=" + (directory_ / "on path").string() + "\r\n";
  const std::string callChosen = "C:\\usr\\bin\\true\r\n";
  const std::string callNotChosen = "C:\\usr\\bin\\false\r\n";
  const Row rows[] = {
      {"the current directory ignores case", {{"SCANIMAGE.EXE", Chosen, ""}}, "scanimage"},
      {".exe before the bare name", {{"scanimage", NotChosen, ""}, {"scanimage.exe", Chosen, ""}}, "scanimage"},
      {".exe in any case before the bare name",
       {{"scanimage", NotChosen, ""}, {"SCANIMAGE.EXE", Chosen, ""}},
       "scanimage"},
      {".cmd before the bare name", {{"tool", NotChosen, ""}, {"tool.cmd", "", callChosen}}, "tool"},
      {".exe before .cmd", {{"tool.cmd", "", callNotChosen}, {"tool.exe", Chosen, ""}}, "tool"},
      {"the exact case first", {{"TOOL.EXE", NotChosen, ""}, {"tool.exe", Chosen, ""}}, "tool"},
      {"a named directory ignores case", {{"sub/TOOL.EXE", Chosen, ""}}, "sub\\tool"},
      {"along PATH too, .exe before the bare name",
       {{"on path/probe", NotChosen, ""}, {"on path/probe.exe", Chosen, ""}},
       searchPath + "probe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    for (const File& file : row.files) {
      fs::create_directories((directory_ / file.name).parent_path());
      if (file.linkTo.empty()) std::ofstream(directory_ / file.name, std::ios::binary) << file.scriptText;
      else fs::create_symlink(file.linkTo, directory_ / file.name);
    }
    const Outcome outcome = RunScript(row.line + "\r\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (const File& file : row.files) fs::remove(directory_ / file.name);
  }
}

// The first run checks that SET PATH drops the program found before, so probe then runs false from
// "second". The second run removes the remembered program with a drive-relative name and expects
// probe to be found in "second", never "program not found".
TEST_F(CmdExeTest, ProgramsFoundAlongPathAreRememberedUntilPathChangesOrTheyGo) {
  fs::create_directories(directory_ / "first");
  fs::create_directories(directory_ / "second");
  fs::create_symlink(Chosen, directory_ / "first" / "probe");
  fs::create_symlink(NotChosen, directory_ / "second" / "probe");
  // PATH holds host names: the programs it names are the host's.
  const std::string first = (directory_ / "first").string(), second = (directory_ / "second").string();
  const Outcome changed = RunScript("SET PATH=" + first + "\r\nprobe\r\nSET PATH=" + second + "\r\nprobe\r\n");
  EXPECT_NE(changed.err.find("cmd.exe:   probe: exit status 1\n"), std::string::npos) << "SET PATH= forgets";

  const Outcome removed =
      RunScript("SET PATH=" + first + ":" + second + "\r\nprobe\r\nC:\\usr\\bin\\rm C:first\\probe\r\nprobe\r\n");
  EXPECT_NE(removed.err.find("cmd.exe:   probe: exit status 1\n"), std::string::npos)
      << "a removed program is looked for again";
  EXPECT_EQ(removed.err.find("program not found"), std::string::npos) << removed.err;
}

// The first >> creates log.txt and the second adds to it, so both values remain in order.
TEST_F(CmdExeTest, AppendingKeepsWhatTheFileHeld) {
  const Outcome outcome = RunScript("set MORVID_PROBE=one\r\nprintenv MORVID_PROBE >> log.txt\r\n"
                                    "set MORVID_PROBE=two\r\nprintenv MORVID_PROBE >> log.txt\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "log.txt"), "one\ntwo\n");
}

// The value holds a blank and a semicolon, and it must reach the program started through START
// unchanged; the empty line between is skipped.
TEST_F(CmdExeTest, SetReachesTheProgramsStartedAfterIt) {
  // LF line ends here; the other scripts use CR LF.
  const Outcome outcome = RunScript(
      "set MORVID_PROBE=a b;c\n"
      "\n"
      "START /C /B printenv MORVID_PROBE > probe.txt\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "probe.txt"), "a b;c\n");
}

TEST_F(CmdExeTest, AFailedLineEndsTheScriptAndItsCallersAndIsTold) {
  fs::create_directories(directory_ / "sub");
  std::ofstream(directory_ / "inner.cmd", std::ios::binary) << "CD missing\r\ntouch inner-after\r\n";
  // Found as a program, but no program the system can run.
  std::ofstream(directory_ / "garbage", std::ios::binary) << "not a program\n";
  fs::permissions(directory_ / "garbage", fs::perms::owner_all);
  const std::string script = Os2(directory_ / "Test.cmd");
  struct Row {
    std::string line;
    std::string told;
    std::string stopped;  // the script said to stop: the innermost one
  };
  // For "inner", the failure happens inside inner.cmd, which is the one told as stopped, and
  // inner-after must not appear either.
  const Row rows[] = {
      {"nosuchprogram x", "cmd.exe: nosuchprogram: program not found\n", script},
      {"printenv HOME > C:\\no such dir\\out.txt",
       "cmd.exe: cannot open C:\\no such dir\\out.txt: No such file or directory\n", script},
      {"E:", "cmd.exe: drive E: is not ready\n", script},
      {"CD missing", "cmd.exe: cannot change to directory missing: No such file or directory\n", script},
      {"false", "cmd.exe:   false: exit status 1\n", script},
      {"start /f garbage", "cmd.exe: cannot start garbage: Exec format error\n", script},
      {"inner", "cmd.exe: cannot change to directory missing: No such file or directory\n", "inner"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // The empty line after the failing one shows that "touch after" is left out even so.
    const Outcome outcome = RunScript(row.line + "\r\n\r\ntouch after\r\n");
    EXPECT_FALSE(fs::exists(directory_ / "after"));
    EXPECT_FALSE(fs::exists(directory_ / "inner-after"));
    EXPECT_NE(outcome.status, 0);
    for (const std::string& message :
         {row.told, "cmd.exe: no line of " + row.stopped + " after the failed one was run\n",
          std::string("cmd.exe: the script did not run cleanly:\n")})
      EXPECT_NE(outcome.err.find(message), std::string::npos) << message << "\n" << outcome.err;
  }
  // A failure on the last line has nothing after it to leave out.
  const Outcome last = RunScript("touch first\r\nfalse\r\n\r\n");
  EXPECT_TRUE(fs::exists(directory_ / "first"));
  EXPECT_EQ(last.err.find("after the failed one"), std::string::npos) << last.err;
}

// &, backticks, $( ) and ; are plain text. The whole "a.pnm & touch pwned" becomes the
// redirection's file name, the second line's text comes back literally, and none of the marker
// files appears.
TEST_F(CmdExeTest, ShellCharactersStartNothing) {
  const Outcome outcome =
      RunScript("printenv HOME > a.pnm & touch pwned\r\necho `touch pwned2` $(touch pwned3) ; x\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::exists(directory_ / "a.pnm & touch pwned"));
  const std::string prompt = Prompt(directory_);
  EXPECT_EQ(outcome.out, prompt + "printenv HOME > a.pnm & touch pwned\n" + prompt +
                             "echo `touch pwned2` $(touch pwned3) ; x\n`touch pwned2` $(touch pwned3) ; x\n");
  for (const char* name : {"pwned", "pwned2", "pwned3", "a.pnm"}) EXPECT_FALSE(fs::exists(directory_ / name)) << name;
}

TEST_F(CmdExeTest, AQuotedPartOfAnArgumentReachesTheProgramAsOneArgumentWithoutItsQuotes) {
  // A scanimage that writes each argument it is handed on a line of its own.
  const fs::path recorder = directory_ / "scanimage.exe";
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\"\n";
  fs::permissions(recorder, fs::perms::owner_exec, fs::perm_options::add);
  // The quotes group text and are dropped: "" gives an empty argument, x"y z"w joins into "xy zw",
  // and "a > b" in quotes is no redirection.
  const std::string arguments = "-d X --mode \"24bit Color\" -l 0 \"a > b\" \"\" x\"y z\"w";
  const std::string received = "-d\nX\n--mode\n24bit Color\n-l\n0\na > b\n\nxy zw\n";
  struct Row {
    const char* rule;
    std::string line;
  };
  const Row rows[] = {
      {"called by name", "scanimage " + arguments},
      {"through START, as the scan script writes it when the viewer is on", "start /c /b scanimage " + arguments},
  };
  // The same arguments, first given directly and then through START, must arrive identically.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    const Outcome outcome = RunScript(row.line + "\r\n");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, Prompt(directory_) + row.line + "\n" + received);
  }
}

TEST_F(CmdExeTest, EachScriptLineIsShownBeforeItRunsWithItsControlsVisible) {
  const Outcome outcome = RunScript("SET A=1\r\n\r\nSET B=\x1b]0;title\x07 x\r\nprintenv A\r\n");
  const std::string prompt = Prompt(directory_);
  // The empty line gets no prompt; the escape and bell of the SET line are shown as ^[ and ^G
  // before it runs.
  EXPECT_EQ(outcome.out, prompt + "SET A=1\n" + prompt + "SET B=^[]0;title^G x\n" + prompt + "printenv A\n1\n");
}

// With /K the script runs first and then lines are read from input; "exit" stops the reading, so
// "touch never" never runs.
TEST_F(CmdExeTest, KeepSwitchReadsCommandsUnderAPromptUntilExit) {
  const Outcome outcome = RunScript("touch from-script\r\n", "/K", "touch typed\nexit\ntouch never\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(fs::exists(directory_ / "from-script"));
  EXPECT_TRUE(fs::exists(directory_ / "typed"));
  EXPECT_FALSE(fs::exists(directory_ / "never"));
  const std::string prompt = Prompt(directory_);
  // Typed lines are not echoed, only a prompt before each one read, so two prompts follow the
  // script's line.
  EXPECT_EQ(outcome.out, prompt + "touch from-script\n" + prompt + prompt);
}

// cmd.exe ends with scanimage's status, and the report gives that status followed by a meaning in
// parentheses.
TEST_F(CmdExeTest, AFailedScanIsReportedWithItsStatusAndMeaning) {
  testsupport::MakeScanimageFolder(directory_);
  const Outcome outcome = RunScript("scanimage -d nosuch:0 > out.pnm\r\n");
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.err.find("cmd.exe:   scanimage: exit status " + std::to_string(outcome.status) + " ("),
            std::string::npos)
      << outcome.err;
}

// A starter that leaves the ends of children ignored (env --ignore-signal,
// some launchers) must not cost cmd.exe the statuses of its programs.
TEST_F(CmdExeTest, AProgramsStatusIsLearntThoughCmdExeWasStartedWithChildEndsIgnored) {
  // env starts cmd.exe with SIGCHLD ignored; false's status of 1 must still be learnt and
  // reported.
  const Outcome outcome = RunProgram("/usr/bin/env",
                                     {"--ignore-signal=CHLD", (bin_ / "cmd.exe").string(),
                                      "/c " + Os2(WriteScript("false\r\n"))},
                                     directory_);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("false: exit status 1"), std::string::npos) << outcome.err;
}

// After the failed scan the prompt comes back, and only "exit" from input ends the run.
TEST_F(CmdExeTest, AFailedScanStaysOnScreenWithTheKeepSwitch) {
  testsupport::MakeScanimageFolder(directory_);
  const Outcome outcome = RunScript("scanimage -d nosuch:0 > out.pnm\r\n", "/k", "exit\n");
  EXPECT_NE(outcome.err.find("open of device nosuch:0 failed"), std::string::npos) << outcome.err;
  const std::string prompt = Prompt(directory_);
  // The line as it ran, then the prompt: the window is kept for the user.
  EXPECT_EQ(outcome.out, prompt + "scanimage -d nosuch:0 > out.pnm\n" + prompt);
}

// inner.cmd runs in the same processor, so its SET and CD still hold afterwards: seen.txt lands in
// "sub" and holds 1.
TEST_F(CmdExeTest, ACommandScriptFoundByNameRunsInThisProcessor) {
  std::ofstream(directory_ / "inner.cmd", std::ios::binary) << "SET MORVID_INNER=1\r\nCD sub\r\n";
  fs::create_directories(directory_ / "sub");
  const Outcome outcome = RunScript("inner\r\nprintenv MORVID_INNER > seen.txt\r\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(directory_ / "sub" / "seen.txt"), "1\n");
}

// The refused arguments are repeated in the message, joined by a blank.
TEST_F(CmdExeTest, AnyOtherSwitchIsRefused) {
  const Outcome outcome = RunProgram(bin_ / "cmd.exe", {"/x", "script"}, directory_);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "cmd.exe: start with /c or /k and a script name, not: /x script\n");
}

}  // namespace
