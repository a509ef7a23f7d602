// A scratch directory and a saved environment for the host layer tests.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/host.h"

// Base for tests that change state of the whole process: environment, working directory and the
// drive table of the host layer. SetUp records the first two and TearDown puts them back, so a
// derived SetUp must call this one before it changes anything.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"TOVDOS_DRIVES", "PATH", "TEMP", "TMP", "TMPDIR"}) {
      const char *v = getenv(name);
      // Variables that were not set get no entry, which tells restoreEnv to unset them.
      if (v) saved_[name] = v;
    }
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    origCwd_ = buf;
    char tmpl[] = "/tmp/tovdos-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Resolved because getcwd reports paths without links; comparisons with dir_ would fail if
    // /tmp were a link.
    char *real = realpath(tmpl, nullptr);
    dir_ = real;
    free(real);
  }

  void TearDown() override {
    // Done first, so the process is no longer inside the directory removed below.
    if (::chdir(origCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << origCwd_;
    // init must read the original drive list, so the environment is restored before it.
    restoreEnv();
    host::init();
    restoreEnv();  // init rewrote PATH and may have set TMP
    // Directories without write permission would stop rm.
    std::string cmd = "chmod -R u+w '" + dir_ + "' && rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }

  void restoreEnv() {
    for (const char *name : {"TOVDOS_DRIVES", "PATH", "TEMP", "TMP", "TMPDIR"}) {
      auto it = saved_.find(name);
      if (it == saved_.end()) unsetenv(name);
      else setenv(name, it->second.c_str(), 1);
    }
  }

  // Host path below the scratch directory.
  std::string at(const std::string &rel) const { return rel.empty() ? dir_ : dir_ + "/" + rel; }
  // The scratch path in DOS form on the default drive C=/.
  std::string dosAt(const std::string &rel) const {
    std::string s = "C:" + at(rel);
    for (char &c : s)
      if (c == '/') c = '\\';
    return s;
  }

  void mkdirs(const std::string &rel) const { ASSERT_EQ(::mkdir(at(rel).c_str(), 0755), 0) << rel; }
  void touch(const std::string &rel, const char *text = "", mode_t mode = 0644) const {
    // The mode governs later opens, so even a new 0444 file can be written through this
    // descriptor.
    const int fd = ::open(at(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << rel;
    const std::string s = text;
    ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    ::close(fd);
    ::chmod(at(rel).c_str(), mode);
  }
  std::string hostCwd() const {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? buf : "";
  }

  // Drives C=/, D=<scratch>/d, E=<scratch>/e, the process in `startIn`.
  void mapDrives(const std::string &startIn) {
    mkdirs("d");
    mkdirs("d/sub");
    mkdirs("e");
    setenv("TOVDOS_DRIVES", ("C=/;D=" + at("d") + ";E=" + at("e")).c_str(), 1);
    // init reads both the variable and the working directory to choose the current drive, so it
    // comes last.
    ASSERT_EQ(::chdir(startIn.c_str()), 0);
    host::init();
  }

  std::map<std::string, std::string> saved_;
  std::string origCwd_, dir_;
};
