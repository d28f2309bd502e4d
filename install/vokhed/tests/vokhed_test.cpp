// The VOKHED stand-in: the source it creates when missing and the editor
// it hands VOKZC.TBL to.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "dbase/dbase.h"

namespace fs = std::filesystem;

namespace {

// A missing file gives an empty string, so a test that expects content fails on the comparison and
// not on an exception.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class VokhedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vokhed_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The "editor" notes the arguments it was given.
    std::ofstream(dir_ / "ed.sh") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > EDITED.ARGS\n";
    // The shell starts ./ed.sh by its path, which fails without execute permission.
    fs::permissions(dir_ / "ed.sh", fs::perms::owner_all);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void make_settings(const char* carrier) const {
    FieldDescriptor f[2];
    std::snprintf(f[0].name, sizeof f[0].name, "COMPANY");
    f[0].width = 10;
    std::snprintf(f[1].name, sizeof f[1].name, "D_CARRIER");
    f[1].width = 3;
    const std::string name = (dir_ / "VOKSYS.DBF").string();
    ASSERT_EQ(db_create(name.c_str(), 2, f), 0);
    TableHandle t;
    ASSERT_EQ(db_open(name.c_str(), &t), 0);
    // A record is 13 bytes, 10 for COMPANY and 3 for D_CARRIER. The blanks after ACME fill the
    // first field, so the carrier starts at offset 10.
    std::string rec = std::string("ACME      ") + carrier;
    rec.resize(13, ' ');
    ASSERT_EQ(db_append(t, 1, rec.data()), 0);
    ASSERT_EQ(db_close(t), 0);
  }

  // Runs VOKHED in the test directory with the given environment settings.
  int run(const std::string& env, const std::string& args = "-c") const {
    // VOKHED works on the current directory, hence the cd. The -u options drop the tester's own
    // editor variables, so only the settings in env count.
    const std::string cmd = "cd '" + dir_.string() + "' && env -u VISUAL -u EDITOR " + env + " '" +
                            VOKHED_PROGRAM + "' " + args + " </dev/null >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // An editor or program killed by a signal gives -1, which no test expects as an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(VokhedTest, MissingSourceIsCreatedForTheSettingsCarrier) {
  make_settings("RPS");
  // VOKHED replaces itself with the shell that runs the editor, so this 0 is the editor's own exit
  // code.
  EXPECT_EQ(run("EDITOR=./ed.sh"), 0);
  EXPECT_EQ(slurp(dir_ / "VOKZC.TBL"), "000-999=RPS\n###########\n");
  EXPECT_EQ(slurp(dir_ / "EDITED.ARGS"), std::string("VOKZC.TBL\n"));
}

TEST_F(VokhedTest, ExistingSourceIsOpenedAsItIs) {
  std::ofstream(dir_ / "VOKZC.TBL") << "000-499=UPS\n500-999=RPS\n";
  EXPECT_EQ(run("EDITOR=./ed.sh"), 0);
  EXPECT_EQ(slurp(dir_ / "VOKZC.TBL"), "000-499=UPS\n500-999=RPS\n");
  EXPECT_TRUE(fs::exists(dir_ / "EDITED.ARGS"));
}

TEST_F(VokhedTest, VisualComesBeforeEditorAndKeepsItsOptions) {
  // EDITOR=false would end with 1, so the 0 shows that VISUAL was taken. Its option comes before
  // the file name, which is appended to the command.
  EXPECT_EQ(run("EDITOR=false VISUAL='./ed.sh --wait'"), 0);
  EXPECT_EQ(slurp(dir_ / "EDITED.ARGS"), "--wait\n" + std::string("VOKZC.TBL\n"));
  // Without settings the default source names no carrier.
  EXPECT_EQ(slurp(dir_ / "VOKZC.TBL"), "000-999=\n###########\n");
}

// The arguments are checked before anything else, so a refused call neither creates the source nor
// starts the editor.
TEST_F(VokhedTest, OnlyTheEditSwitchIsAccepted) {
  EXPECT_EQ(run("EDITOR=./ed.sh", ""), 1);
  EXPECT_EQ(run("EDITOR=./ed.sh", "-x"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "VOKZC.TBL"));
  EXPECT_FALSE(fs::exists(dir_ / "EDITED.ARGS"));
}

}  // namespace
