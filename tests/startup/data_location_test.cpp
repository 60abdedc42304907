/*
 * Checks how DesktopDataFolder builds a path from a base folder, an edition flag and the program's
 * folder, and what LongPathName makes of a path. A table of cases drives the folder-name rule, and
 * two separate tests feed it names of more than 50 characters. The last test needs real folders,
 * so it makes them under the temporary directory and removes them again.
 */
#include "startup/DataLocation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct FolderCase {
  const char* program_folder;
  bool pro;
  const char* expected;
};

class DesktopDataFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DesktopDataFolderTest, FollowsTheFolderNameRule) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(DesktopDataFolder("/home/pilot/.local/share", c.pro, c.program_folder), c.expected);
}

// A last folder name that holds "tav" in either letter case adds nothing: "Octavia" and "xTaVy"
// both stop at the product folder, while "Logbook Sync" is appended to it.
INSTANTIATE_TEST_SUITE_P(
    Rule, DesktopDataFolderTest,
    ::testing::Values(
        FolderCase{"/opt/Logbook Sync", true, "/home/pilot/.local/share/Tavrin Pro/Logbook Sync"},
        FolderCase{"/opt/Logbook Sync", false, "/home/pilot/.local/share/Tavrin/Logbook Sync"},
        FolderCase{"/opt/Octavia", true, "/home/pilot/.local/share/Tavrin Pro"},
        FolderCase{"/opt/tavrin", false, "/home/pilot/.local/share/Tavrin"},
        FolderCase{"/opt/xTaVy", false, "/home/pilot/.local/share/Tavrin"},
        FolderCase{"/opt/Flüge", true, "/home/pilot/.local/share/Tavrin Pro/Flüge"},
        // Only a to z change case for the test: "á" does not make "TAV".
        FolderCase{"/opt/Távrin", false, "/home/pilot/.local/share/Tavrin/Távrin"}));

TEST(DesktopDataFolder, CutsTheNameToFiftyCharactersBeforeTheTest) {
  // "tav" starts at character 55, past the cut at 50, so it must not count and the 50 letters are
  // appended. A test on the full name would give "/data/Tavrin" instead.
  std::string name = std::string(54, 'b') + "tavern";
  ASSERT_EQ(name.size(), 60u);
  EXPECT_EQ(DesktopDataFolder("/data/", false, "/opt/" + name), "/data/Tavrin/" + std::string(50, 'b'));
}

TEST(DesktopDataFolder, CutsOnCharactersNotBytes) {
  std::string name;
  // Each "é" takes two bytes in UTF-8, so a cut after 50 bytes would leave only 25 of them.
  for (int i = 0; i < 55; ++i) name += "é";
  std::string cut;
  for (int i = 0; i < 50; ++i) cut += "é";
  EXPECT_EQ(DesktopDataFolder("/data", true, "/opt/" + name), "/data/Tavrin Pro/" + cut);
}

TEST(LongPathName, KeepsStoredNamesAndTheTrailingSeparator) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "conduit-longpath-test";
  // The folder name is fixed, so leftovers of a run that stopped early are cleared first.
  fs::remove_all(dir);
  fs::create_directories(dir / "Logbook Sync");
  std::string base = dir.string();
  EXPECT_EQ(LongPathName(base + "/Logbook Sync/"), base + "/Logbook Sync/");
  EXPECT_EQ(LongPathName(base + "/Logbook Sync"), base + "/Logbook Sync");
  // A component that is not found stays unchanged.
  EXPECT_EQ(LongPathName(base + "/missing/x"), base + "/missing/x");
  EXPECT_EQ(LongPathName("/"), "");
  fs::remove_all(dir);
}

}  // namespace
