/*
 * Table tests for the drive mapping: C: in either case maps to the host root, the other drives are
 * refused by all three functions, and host paths map back. Expansion is checked against a working
 * directory changed to /tmp.
 */
#include "platform/os2_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace platform {
namespace {

TEST(HostPath, DriveCIsTheHostRoot) {
  struct Row {
    std::string_view os2, host;
  };
  const Row rows[] = {
      {"C:\\home\\ann\\scan.pnm", "/home/ann/scan.pnm"},
      {"c:\\home\\ann", "/home/ann"},  // either letter case
      {"C:\\", "/"},
      {"C:scan.pnm", "scan.pnm"},       // drive-relative: the current directory
      {"\\tmp\\x", "/tmp/x"},           // rooted on the current drive
      {"sub\\scan.pnm", "sub/scan.pnm"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.os2);
    EXPECT_EQ(HostPath(row.os2), std::string(row.host));
  }
}

TEST(HostPath, OtherDrivesAreNotReady) {
  for (const std::string_view name : {"D:\\SANE\\scanimage.exe", "a:", "z:x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DriveReady(name));
    EXPECT_EQ(HostPath(name), std::nullopt);
    EXPECT_EQ(ExpandFileName(name), std::nullopt);
  }
}

TEST(Os2Name, HostPathsMapBack) {
  EXPECT_EQ(Os2Name("/home/ann/scan.pnm"), "C:\\home\\ann\\scan.pnm");
  EXPECT_EQ(Os2Name("/"), "C:\\");
  EXPECT_EQ(Os2Name("a/b"), "a\\b");
  EXPECT_EQ(Os2Name("/odd\\name"), std::nullopt);  // would read back as two parts
  EXPECT_EQ(Os2Name("c:/x"), std::nullopt);          // would read back as drive C:
}

TEST(ExpandFileName, ResolvesAgainstTheCurrentDirectory) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  // The starting directory is kept as an OS/2 name and turned back through HostPath at the end.
  // chdir changes the whole process, so later tests depend on that restore. A failed EXPECT does
  // not stop the test, so the restore still runs.
  const std::string here = *Os2Name(buffer);
  ASSERT_EQ(chdir("/tmp"), 0);
  EXPECT_EQ(ExpandFileName("Morvid.exe"), "C:\\tmp\\Morvid.exe");
  EXPECT_EQ(ExpandFileName("C:Morvid.exe"), "C:\\tmp\\Morvid.exe");
  EXPECT_EQ(ExpandFileName("..\\x\\.\\y"), "C:\\x\\y");
  // At the root, ".." stays at the root, so the second ".." is dropped and only "b" remains.
  EXPECT_EQ(ExpandFileName("\\a\\..\\..\\b"), "C:\\b");
  EXPECT_EQ(ExpandFileName("C:\\SCANS\\"), "C:\\SCANS\\");
  ASSERT_EQ(chdir(HostPath(here)->c_str()), 0);
}

}  // namespace
}  // namespace platform
