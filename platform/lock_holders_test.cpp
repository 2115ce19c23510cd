/*
 * Table-driven checks of the lock_holders parsers and judgements, each row traced with
 * SCOPED_TRACE so that a failing case names itself. The rows feed text shaped like /proc/locks and
 * /proc/PID/status lines to the parsers, and hand-made rights, folders and holders to
 * CouldWriteFolder and DescribeHolder.
 */
#include "platform/lock_holders.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The identity that "fe:00:10953043" parses to, shared by most rows below.
constexpr FileIdentity Folder{0xfe, 0, 10953043};

TEST(LockHoldersTest, ParseFlockLineReadsHeldFlocksOnly) {
  struct Row {
    const char* line;
    std::optional<HeldFlock> held;
  };
  // The refused rows, case by case: "->" moves FLOCK to the third word; POSIX, OFDLCK and LEASE
  // are not FLOCK; "fe:00" has one colon; "x" is no inode; the cut line has only five words; "x:"
  // is no ordinal; "28020x" is no whole number. A pid of 0 is kept.
  const Row rows[] = {
      {"1: FLOCK  ADVISORY  WRITE 28020 fe:00:10953043 0 EOF", HeldFlock{28020, Folder}},
      {"12: FLOCK  ADVISORY  READ 7 103:0a:42 0 EOF", HeldFlock{7, {0x103, 0x0a, 42}}},
      {"3: FLOCK  ADVISORY  WRITE 0 fe:00:10953043 0 EOF", HeldFlock{0, Folder}},
      {"1: -> FLOCK  ADVISORY  WRITE 28021 fe:00:10953043 0 EOF", std::nullopt},
      {"2: POSIX  ADVISORY  WRITE 28020 fe:00:10953043 0 EOF", std::nullopt},
      {"4: OFDLCK ADVISORY  WRITE -1 fe:00:10953043 0 EOF", std::nullopt},
      {"5: LEASE  ACTIVE    READ 28020 fe:00:10953043 0 EOF", std::nullopt},
      {"1: FLOCK  ADVISORY  WRITE 28020 fe:00 0 EOF", std::nullopt},
      {"1: FLOCK  ADVISORY  WRITE 28020 fe:00:x 0 EOF", std::nullopt},
      {"1: FLOCK  ADVISORY  WRITE 28020", std::nullopt},
      {"x: FLOCK  ADVISORY  WRITE 28020 fe:00:10953043 0 EOF", std::nullopt},
      {"1: FLOCK  ADVISORY  WRITE 28020x fe:00:10953043 0 EOF", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(ParseFlockLine(row.line), row.held);
  }
}

TEST(LockHoldersTest, FlockTakersAreThoseOfTheFileInTheTablesOrder) {
  // Only 31 and 35 survive: 9's lock is POSIX, 32 waits, 33's minor is 01 and 34's inode differs;
  // the last line has no newline and is still read.
  const std::string_view locks =
      "1: POSIX  ADVISORY  WRITE 9 fe:00:10953043 0 EOF\n"
      "2: FLOCK  ADVISORY  READ 31 fe:00:10953043 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 32 fe:00:10953043 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 33 fe:01:10953043 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 34 fe:00:10953044 0 EOF\n"
      "5: FLOCK  ADVISORY  READ 35 fe:00:10953043 0 EOF";
  EXPECT_EQ(FlockTakers(locks, Folder), (std::vector<long>{31, 35}));
  EXPECT_TRUE(FlockTakers("", Folder).empty());
}

// A status as the kernel writes it, with the given ids, groups and
// effective capabilities.
std::string Status(std::string_view uid, std::string_view gid, std::string_view groups, std::string_view caps) {
  // Lines the parser never asks for (Umask, State, Ngid, FDSize, CapInh, CapPrm) sit between the
  // ones it needs, so each field must be found by its key, not by its place.
  std::string status = "Name:\tflock\nUmask:\t0022\nState:\tS (sleeping)\n";
  status += "Uid:\t" + std::string(uid) + "\nGid:\t" + std::string(gid) + "\nNgid:\t0\nFDSize:\t64\n";
  status += "Groups:\t" + std::string(groups) + "\nCapInh:\t0000000000000000\nCapPrm:\t0000000000000000\n";
  return status + "CapEff:\t" + std::string(caps) + "\n";
}

TEST(LockHoldersTest, ParseProcessStatusTakesTheFileSystemIdsGroupsAndOverride) {
  struct Row {
    const char* name;
    std::string status;
    std::optional<ProcessRights> rights;
  };
  // Uid and Gid list real, effective, saved and file-system ids, and only the fourth is kept, so
  // "1000\t0\t0\t0" gives uid 0. CapEff 2 has only bit 1 set and "000001ffffffffff" includes it,
  // so both override; the trailing blank after the groups adds no group.
  const Row rows[] = {
      {"a user", Status("1000\t1000\t1000\t1000", "100\t100\t100\t100", "24 27 100 ", "0000000000000000"),
       ProcessRights{"flock", 1000, 100, {24, 27, 100}, false}},
      {"no groups", Status("65534\t65534\t65534\t65534", "65534\t65534\t65534\t65534", "", "0000000000000000"),
       ProcessRights{"flock", 65534, 65534, {}, false}},
      {"root", Status("0\t0\t0\t0", "0\t0\t0\t0", "0 ", "000001ffffffffff"), ProcessRights{"flock", 0, 0, {0}, true}},
      {"set-user-id: the file-system id counts",
       Status("1000\t0\t0\t0", "1000\t1000\t1000\t1000", "", "0000000000000000"),
       ProcessRights{"flock", 0, 1000, {}, false}},
      {"a file-system id apart", Status("0\t0\t0\t1000", "0\t0\t0\t100", "", "0000000000000002"),
       ProcessRights{"flock", 1000, 100, {}, true}},
      {"three ids", Status("0\t0\t0", "0\t0\t0\t0", "", "0000000000000000"), std::nullopt},
      {"an id that is no number", Status("0\t0\t0\tx", "0\t0\t0\t0", "", "0000000000000000"), std::nullopt},
      {"a group that is no number", Status("0\t0\t0\t0", "0\t0\t0\t0", "1 x", "0000000000000000"), std::nullopt},
      {"capabilities that are no number", Status("0\t0\t0\t0", "0\t0\t0\t0", "", "zz"), std::nullopt},
      {"no capabilities", "Name:\tflock\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseProcessStatus(row.status), row.rights);
  }
}

// Everything after the tab is the name, with its space and the kernel's backslash escape as they
// are; nothing is decoded.
TEST(LockHoldersTest, TheNameIsTheWholeLineAsTheKernelEscapesIt) {
  const std::optional<ProcessRights> rights =
      ParseProcessStatus("Name:\ta b\\nc\nUid:\t5\t5\t5\t5\nGid:\t5\t5\t5\t5\nGroups:\t\nCapEff:\t0\n");
  ASSERT_TRUE(rights);
  EXPECT_EQ(rights->name, "a b\\nc");
}

TEST(LockHoldersTest, CouldWriteFolderNeedsWriteAndSearchInTheClassThatApplies) {
  // Uid 1000, primary group 100, supplementary group 27, no override.
  const ProcessRights user{"p", 1000, 100, {27}, false};
  struct Row {
    const char* name;
    ProcessRights process;
    FolderAccess folder;
    bool could;
  };
  // Worked bits: 0600 gives the owner 6, write without search; 0057 gives group 27 only 5, and the
  // others' 7 does not help; 0755 gives others 5. Root owns the 0755 and 0555 folders and is
  // judged by owner bits 7 and 5. With a list, mask 7 of 0770 admits, mask 5 and others 0 of 0750
  // refuse, and the owner of 0570 has only 5.
  const Row rows[] = {
      {"owner with rwx", user, {0700, 1000, 0, false}, true},
      {"owner without write, others with it", user, {0577, 1000, 0, false}, false},
      {"owner with write, no search", user, {0600, 1000, 0, false}, false},
      {"primary group", user, {0070, 0, 100, false}, true},
      {"supplementary group", user, {0070, 0, 27, false}, true},
      {"group member without write, others with it", user, {0057, 0, 27, false}, false},
      {"others", user, {0007, 0, 0, false}, true},
      {"others read only", user, {0755, 0, 0, false}, false},
      {"a shared folder with the sticky bit", user, {01777, 0, 0, false}, true},
      {"overrides permissions", ProcessRights{"p", 1000, 100, {}, true}, {0500, 0, 0, false}, true},
      {"root without the override", ProcessRights{"p", 0, 0, {}, false}, {0755, 0, 0, false}, true},
      {"root without the override, read-only folder", ProcessRights{"p", 0, 0, {}, false}, {0555, 0, 0, false}, false},
      {"a list whose mask allows writing", user, {0770, 0, 0, true}, true},
      {"a list whose mask does not", user, {0750, 0, 0, true}, false},
      {"a list, others allowed", user, {0707, 0, 0, true}, true},
      {"a list, the owner", user, {0570, 1000, 0, true}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CouldWriteFolder(row.process, row.folder), row.could);
  }
}

TEST(LockHoldersTest, DescribeHolderTellsWhatIsKnownInPrintableText) {
  struct Row {
    LockHolder holder;
    const char* user;
    const char* text;
  };
  // The caller's `user` text is shown even when it is a number; the tab and each of the three
  // bytes above 0x7e become "?", and the 40-byte program keeps 32.
  const Row rows[] = {
      {{1234, "flock", 65534}, "nobody", "held by flock, process 1234, user nobody"},
      {{1234, "", std::nullopt}, "", "held by process 1234"},
      {{0, "flock", std::nullopt}, "", "held by flock"},
      {{1234, "", 65534}, "65534", "held by process 1234, user 65534"},
      {{0, "", std::nullopt}, "", ""},
      {{7, "a\tb\xe2\x80\xae", 1000}, "x\ny", "held by a?b???, process 7, user x?y"},
      {{7, std::string(40, 'p'), std::nullopt}, "", "held by pppppppppppppppppppppppppppppppp, process 7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(DescribeHolder(row.holder, row.user), row.text);
  }
}

}  // namespace
}  // namespace platform
