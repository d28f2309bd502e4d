// DOS names on the host file system, file attributes, rename and delete.
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/support/headless.h"

namespace {

// A drive C: with an upper-case installation, as copied from DOS media.
class DosNames : public ::testing::Test {
 protected:
  // Each test gets its own tree, but the current directory and the drive variables belong to the
  // whole process, so whatever is changed here has to be undone in TearDown.
  void SetUp() override {
    root_ = make_temp_dir("vok-dos");
    // With an empty root the paths below would start at the host's own root, as in "/VOK", so
    // setup stops here.
    ASSERT_FALSE(root_.empty());
    mkdir((root_ + "/VOK").c_str(), 0755);
    mkdir((root_ + "/VOK/DATA").c_str(), 0755);
    write_file(root_ + "/VOK/DATA/VOK.DBF", "x");
    write_file(root_ + "/VOK/STANDARD", "x");
    write_file(root_ + "/VOK/lower.txt", "x");
    mkdir((root_ + "/other").c_str(), 0755);
    setenv("VOK_DRIVE_C", root_.c_str(), 1);
    setenv("VOK_DRIVE_D", (root_ + "/other").c_str(), 1);
    unsetenv("VOK_DRIVE");
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(chdir((root_ + "/VOK").c_str()), 0);
  }
  void TearDown() override {
    // The process must leave the tree before it is removed. TearDown also runs when SetUp stopped
    // early; old_cwd_ is then empty, chdir fails on it, and the rm below is not reached with an
    // empty root_.
    if (chdir(old_cwd_.c_str()) != 0) return;
    unsetenv("VOK_DRIVE_C");
    unsetenv("VOK_DRIVE_D");
    unsetenv("VOK_DRIVE");
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string root_;
  std::string old_cwd_;
};

TEST_F(DosNames, ResolveAgainstDrivesAndCase) {
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\VOK\\DATA\\VOK.DBF", root_ + "/VOK/DATA/VOK.DBF"},
      {"c:\\vok\\data\\vok.dbf", root_ + "/VOK/DATA/VOK.DBF"},
      {"\\vok/Data\\Vok.Dbf", root_ + "/VOK/DATA/VOK.DBF"},
      {"C:VOK\\DATA", root_ + "/VOK/DATA"},
      {"data\\vok.dbf", "DATA/VOK.DBF"},
      {"LOWER.TXT", "lower.txt"},
      // A missing tail is kept as written, for new files.
      {"C:\\VOK\\DATA\\New.Dbf", root_ + "/VOK/DATA/New.Dbf"},
      {"C:\\vok\\NEWDIR\\data\\vok.dbf", root_ + "/VOK/NEWDIR/data/vok.dbf"},
      // Trailing dots and blanks of a component do not count.
      {"standard.", "STANDARD"},
      {"DATA   \\VOK.DBF  ", "DATA/VOK.DBF"},
      {"D:\\x.txt", root_ + "/other/x.txt"},
      {"..\\VOK\\DATA", "../VOK/DATA"},
      {"", "."},
  };
  // Names with a drive or a leading separator come back under that drive's host root, the others
  // stay relative to the current directory. "C:VOK\DATA" counts from the root of C:, not from the
  // current directory, which is already VOK.
  for (const Case& c : cases) EXPECT_EQ(dos_path(c.dos), c.host) << c.dos;
}

TEST_F(DosNames, CurrentDriveComesFromTheEnvironment) {
  EXPECT_EQ(dos_current_drive(), 'C');
  setenv("VOK_DRIVE", "d", 1);
  EXPECT_EQ(dos_current_drive(), 'D');
  // A leading backslash without a drive letter means the root of the current drive, which is D:
  // since the setenv above.
  EXPECT_EQ(dos_path("\\x.txt"), root_ + "/other/x.txt");
  // A value that is not a letter falls back to C.
  setenv("VOK_DRIVE", "1", 1);
  EXPECT_EQ(dos_current_drive(), 'C');
}

TEST_F(DosNames, NameEndsAtNul) {
  // The explicit length keeps the embedded NUL: 7 characters of name, the NUL and 4 of junk make
  // 12.
  const std::string field("VOK.DBF\0junk", 12);
  EXPECT_EQ(dos_path(std::string("DATA\\") + field), "DATA/VOK.DBF");
}

TEST_F(DosNames, ReadOnlyMeansNoWriteBitEvenForRoot) {
  const std::string f = root_ + "/VOK/DATA/VOK.DBF";
  EXPECT_FALSE(dos_readonly("data\\vok.dbf"));
  chmod(f.c_str(), 0444);
  EXPECT_TRUE(dos_readonly("data\\vok.dbf"));
  chmod(f.c_str(), 0400);
  EXPECT_TRUE(dos_readonly("DATA\\VOK.DBF"));
  chmod(f.c_str(), 0464);  // a group write bit is a write bit
  EXPECT_FALSE(dos_readonly("DATA\\VOK.DBF"));
  // A missing file does not count as read-only.
  EXPECT_FALSE(dos_readonly("DATA\\MISSING.DBF"));
}

TEST_F(DosNames, RenameReplacesAndDeleteReports) {
  write_file(root_ + "/VOK/DATA/VOKPACK.DBF", "new");
  EXPECT_EQ(dos_rename("data\\vokpack.dbf", "data\\vok.dbf"), 0);
  EXPECT_EQ(read_file(root_ + "/VOK/DATA/VOK.DBF"), "new");
  EXPECT_FALSE(dos_exists("DATA\\VOKPACK.DBF"));
  // A missing source gives 1, as does deleting a file that is already gone.
  EXPECT_EQ(dos_rename("DATA\\NONE.DBF", "DATA\\X.DBF"), 1);
  EXPECT_EQ(dos_delete("data\\vok.dbf"), 0);
  EXPECT_EQ(dos_delete("data\\vok.dbf"), 1);
  EXPECT_FALSE(dos_exists("data\\vok.dbf"));
}

TEST_F(DosNames, BlankNamesNameNoFile) {
  // The last name is 8 bytes starting with a NUL, so it is blank too. dos_path turns an empty name
  // into ".", which exists, yet these calls must not act on that directory.
  for (const std::string& name : {std::string(), std::string("   "), std::string("\0VOK.DBF", 8)}) {
    EXPECT_FALSE(dos_exists(name));
    EXPECT_FALSE(dos_readonly(name));
    EXPECT_EQ(dos_delete(name), 1);
  }
}

TEST_F(DosNames, ChangeDirectoryByDosName) {
  EXPECT_EQ(dos_chdir("c:\\vok\\data"), 0);
  EXPECT_EQ(dos_getcwd(), root_ + "/VOK/DATA");
  EXPECT_EQ(dos_chdir("C:\\NOWHERE"), 1);
  // A failed change leaves the current directory as it was.
  EXPECT_EQ(dos_getcwd(), root_ + "/VOK/DATA");
}

}  // namespace

// The kill point counts every write of the process and kills it at the
// one the environment names, not before; without the variable it is inert.
TEST(DosWritePoint, KillsAtTheNamedWrite) {
  for (int kill_at : {1, 3}) {
    // The kill takes the whole process, so the writes run in a forked child and the parent reads
    // its fate from the wait status.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("VOK_KILL_AT_WRITE", std::to_string(kill_at).c_str(), 1);
      for (int i = 1; i <= 5; ++i) {
        dos_write_point();
        // For kill_at 3, calls 1 and 2 return and the third must not; if it does, exit code 13
        // fails the WIFSIGNALED check.
        if (i == kill_at) ::_exit(10 + i);  // still alive after the named write
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "kill_at " << kill_at << " status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::unsetenv("VOK_KILL_AT_WRITE");
    for (int i = 0; i < 5; ++i) dos_write_point();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
