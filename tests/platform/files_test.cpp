#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/platform/host_fixture.h"

namespace {

class FilesTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    unsetenv("TOVDOS_DRIVES");
    host::init();
  }
};

TEST_F(FilesTest, FilesByDosPath) {
  ASSERT_EQ(host::chdir(dosAt("").c_str()), 0);
  // ".." goes by name: "sub" need not exist.
  std::FILE *fp = host::fopen("sub\\..\\a.txt", "w");
  ASSERT_NE(fp, nullptr);
  std::fputs("hello", fp);
  std::fclose(fp);

  host::FileStatus st;
  ASSERT_EQ(host::stat(dosAt("a.txt").c_str(), st), 0);
  EXPECT_FALSE(st.isDir);
  EXPECT_TRUE(st.ownerWritable);
  EXPECT_FALSE(st.ownerExecutable);
  EXPECT_EQ(st.size, 5u);
  EXPECT_GT(st.mtime, 0);
  ASSERT_EQ(host::stat("C:\\", st), 0);
  EXPECT_TRUE(st.isDir);
  EXPECT_EQ(host::access("a.txt", R_OK), 0);
  EXPECT_EQ(host::access("/dev/../dev/null", W_OK), 0);

  EXPECT_EQ(host::rename("a.txt", "b.txt"), 0);
  EXPECT_EQ(host::access("a.txt", F_OK), -1);
  EXPECT_EQ(host::remove(dosAt("b.txt").c_str()), 0);
  errno = 0;
  EXPECT_EQ(host::stat("b.txt", st), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(host::fopen("Q:\\x", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(host::rename("Q:\\x", "y"), -1);

  fp = host::fopen("NUL", "w");           // the null device
  ASSERT_NE(fp, nullptr);
  std::fputs("gone", fp);
  std::fclose(fp);
  EXPECT_EQ(host::access(dosAt("NUL").c_str(), F_OK), -1);  // only the bare name is the device
}

TEST_F(FilesTest, StatOfProgramsAndReadOnlyFiles) {
  touch("prog", "", 0700);
  touch("ro", "", 0400);
  mkdirs("d");
  host::FileStatus st;
  ASSERT_EQ(host::stat(dosAt("prog").c_str(), st), 0);
  EXPECT_TRUE(st.ownerExecutable);
  ASSERT_EQ(host::stat(dosAt("ro").c_str(), st), 0);
  EXPECT_FALSE(st.ownerWritable);
  ASSERT_EQ(host::stat((dosAt("d") + "\\").c_str(), st), 0);
  EXPECT_TRUE(st.isDir);
  EXPECT_FALSE(st.ownerExecutable);     // a directory is no program
}

TEST_F(FilesTest, TemporaryNamesAreFreshPrivateFiles) {
  mkdirs("temp");
  mkdirs("tmp");
  setenv("TEMP", dosAt("temp").c_str(), 1);
  setenv("TMP", at("tmp").c_str(), 1);
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string made;
    ASSERT_EQ(host::tmpnam(made), 0);
    // The full name of the file made, in the directory asked for.
    ASSERT_EQ(made.rfind(dosAt("temp") + "\\", 0), 0u) << made;
    const std::string bare = made.substr(dosAt("temp").size() + 1);
    EXPECT_TRUE(seen.insert(bare).second) << "again: " << bare;
    struct stat sb;
    ASSERT_EQ(::stat(at("temp/" + bare).c_str(), &sb), 0) << bare;
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_EQ(sb.st_mode & 07777, 0600u);
    EXPECT_EQ(sb.st_size, 0);
  }

  unsetenv("TEMP");                     // TMP next, in host form
  std::string made, host;
  ASSERT_EQ(host::tmpnam(made), 0);
  ASSERT_EQ(host::toHost(made.c_str(), host), 0);
  EXPECT_EQ(host.rfind(at("tmp/"), 0), 0u) << host;
  EXPECT_EQ(::access(host.c_str(), F_OK), 0);

  // Written through the descriptor that made it: a name pointed elsewhere
  // meanwhile (a link planted in a shared directory) gets nothing.
  ASSERT_EQ(::unlink(host.c_str()), 0);
  ASSERT_EQ(::symlink(at("victim").c_str(), host.c_str()), 0);
  std::FILE *fp = host::fopen(made.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  std::fputs("secret\n", fp);
  std::fclose(fp);
  EXPECT_NE(::access(at("victim").c_str(), F_OK), 0);
  // Read back, and handed to programs, the same way: the link is never
  // followed, and only a child whose line names the handle gets it.
  {
    std::ofstream(at("victim")) << "theirs\n";
    const auto openFds = [] {
      int n = 0;
      for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
      return n;
    };
    const int before = openFds();
    const auto output = [](const char *line) {
      std::FILE *p = host::popen(line, "r");
      std::string got;
      for (int c; p && (c = std::fgetc(p)) != EOF;) got += static_cast<char>(c);
      if (p) host::pclose(p);
      return got;
    };
    std::FILE *in = host::fopen(made.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[32] = "";
    EXPECT_NE(std::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "secret\n");
    std::fclose(in);
    std::string name, devfd;
    EXPECT_EQ(host::documentHandle(made.c_str(), name), 9);
    host::toDos("/dev/fd/9", devfd);
    EXPECT_EQ(name, devfd);
    EXPECT_EQ(output("cat <&9 9<&-"), "secret\n");
    EXPECT_EQ(output("cat /dev/fd/9 /dev/fd/9"), "secret\nsecret\n");
    EXPECT_EQ(output("sh -c 'test -e /dev/fd/$0 && echo open || echo closed' 9"), "closed\n");
    host::remove(made.c_str());
    // The one that made it and the handle's: both closed with the file.
    EXPECT_EQ(openFds(), before - 1) << "a descriptor of the document was left open";
  }
  std::string bare;

  setenv("TEMP", dosAt("no-such-dir").c_str(), 1);
  EXPECT_EQ(host::tmpnam(bare), -1);
}

TEST_F(FilesTest, SavedDescriptorsAreNotInherited) {
  const int fd = host::dupSaved(1);
  ASSERT_GE(fd, 10);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  ::close(fd);
  EXPECT_EQ(host::dupSaved(-1), -1);
}

}  // namespace
