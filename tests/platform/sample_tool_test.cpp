// tavrin-sample: the sample desktop database it makes, its determinism and its
// refusal to overwrite.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/nexus/Nexus.h"

namespace {

namespace fs = std::filesystem;

class SampleToolTest : public ::testing::Test {
 protected:
  // The process id keeps two test runs at the same time apart. Nothing here creates the folder, so
  // the tool has to make it, and "Data" sits one level down so that TearDown can remove the whole
  // tree through the parent.
  fs::path folder = fs::temp_directory_path() / ("conduit-sample-" + std::to_string(getpid())) / "Data";

  void TearDown() override { fs::remove_all(folder.parent_path()); }

  // Goes through the shell with all output discarded, so the exit code is the one thing a test
  // learns. The result is -1 when the shell did not end by a normal exit.
  static int Run(const std::string& args) {
    std::string cmd = std::string(CONDUIT_BIN_DIR) + "/tavrin-sample " + args + " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The extra text goes last: "--seed 8" then follows the "--seed 7" already in the line, and the
  // test relies on the later one taking effect.
  std::string Args(const std::string& extra = "") const {
    return "--data-folder '" + folder.string() + "' --flights 60 --seed 7 --today 2024-03-15 " + extra;
  }

  // Counts of some tables and a digest of the flights, read through the engine.
  std::string Summary() {
    // The database is opened anew on each call, so the text reflects what the tool left on disk.
    TnxDatabase db;
    db.AliasPath = folder.string();
    db.Open();
    std::string out;
    for (const char* name : {"Logbook1", "PLogbook1", "Logbook2", "Logbook3", "Logbook4", "Logbook5", "LOGBOOK6",
                             "Logbook9"}) {
      TnxTable t;
      t.Database = &db;
      t.TableName = name;
      t.Open();
      out += std::string(name) + "=" + std::to_string(t.RecordCount()) + " ";
    }
    TnxTable flights;
    flights.Database = &db;
    flights.TableName = "Logbook1";
    // Walking by the "Date" index puts the digest in date order and makes Last() land on the
    // latest flight.
    flights.IndexName = "Date";
    flights.Open();
    for (; !flights.Eof(); flights.Next())
      out += flights.FieldByName("Regist")->AsString() + flights.FieldByName("Dep")->AsString() + ";";
    flights.Last();
    out += " last=" + nxDateText(flights.Fields(0)->AsDateTime());
    return out;
  }
};

TEST_F(SampleToolTest, MakesADeterministicLogbookAndKeepsAnExistingOne) {
  ASSERT_EQ(Run(Args()), 0);
  EXPECT_TRUE(fs::is_directory(folder / "iPhone"));
  const std::string first = Summary();
  // The trailing space ends the number, so "PLogbook1=0 " cannot match a longer count.
  EXPECT_NE(first.find("Logbook1=60 PLogbook1=0 "), std::string::npos) << first;
  EXPECT_NE(first.find(" last=2024-03-18"), std::string::npos) << first;  // dated around the day given
  for (const char* table : {"Logbook2=0", "Logbook3=0", "Logbook4=0", "Logbook5=0", "LOGBOOK6=0", "Logbook9=0"})
    EXPECT_EQ(first.find(table), std::string::npos) << table;

  EXPECT_NE(Run(Args()), 0);  // refuses to overwrite
  EXPECT_EQ(Summary(), first);

  ASSERT_EQ(Run(Args("--force")), 0);
  EXPECT_EQ(Summary(), first);  // the same options give the same logbook
  ASSERT_EQ(Run(Args("--force --seed 8")), 0);
  EXPECT_NE(Summary(), first);

  EXPECT_NE(Run("--flights 5"), 0);  // no data folder
  EXPECT_EQ(Run("--help"), 0);
}

}  // namespace
