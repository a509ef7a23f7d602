// A scratch directory for the file system tests: made under /tmp, entered
// through the shell's own chdir, removed with everything in it at the end.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fs/zudir.h"
#include "platform/host.h"

class ScratchDir : public testing::Test {
 protected:
  void SetUp() override {
    host::init();
    char tmpl[] = "/tmp/tovdos_fs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::filesystem::canonical(tmpl).string();
    std::string d;
    host::toDos(dir.c_str(), d);
    dosDir = d;
    oldCwd = std::filesystem::current_path().string();
  }
  void TearDown() override {
    ::chdir(oldCwd.c_str());
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir, ec);
  }
  // A file below the scratch directory (subdirectories made as needed).
  std::string file(const std::string &name, const std::string &content = "", int mode = 0644) {
    const std::string p = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    ::chmod(p.c_str(), mode);
    return p;
  }
  std::string mkdir(const std::string &name) {
    const std::string p = dir + "/" + name;
    std::filesystem::create_directories(p);
    return p;
  }
  // Enters the scratch directory through the shell's path rules.
  void enter() { ASSERT_EQ(ZuDir::chdir(dosDir.c_str()), 0) << dosDir; }

  std::string dir;      // host form
  std::string dosDir;   // the shell's form, "C:\tmp\tovdos_fs_..."
  std::string oldCwd;
};

// Sets or clears an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char *name, const char *value) : name_(name) {
    if (const char *v = getenv(name)) {
      had_ = true;
      old_ = v;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar &) = delete;
  EnvVar &operator=(const EnvVar &) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};
