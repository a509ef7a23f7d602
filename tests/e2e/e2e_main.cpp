// The end-to-end runner. Each case file becomes one test, named after its
// directory and file ("tests/shell/e2e/no-option.case" is e2e_shell.no_option),
// that runs the built tovdos on it. Without arguments the runner takes every
// tests/**/e2e/*.case; with arguments, just the case files named (CTest runs
// each case that way, so that a failure names it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/e2e/run.h"

namespace fs = std::filesystem;

namespace {

std::string identifier(std::string s) {
  for (char &c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

class CaseTest : public testing::Test {
 public:
  explicit CaseTest(fs::path file) : file_(std::move(file)) {}

  void TestBody() override {
    std::ifstream in(file_, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << file_;
    std::ostringstream text;
    text << in.rdbuf();
    e2e::Case c;
    std::string error;
    c.name = file_.string();
    ASSERT_EQ(e2e::parseCase(text.str(), c, error), 0) << file_.string() << ": " << error;

    for (const std::string &f : e2e::runEach(c, TOVDOS_BINARY)) ADD_FAILURE_AT(c.name.c_str(), 1) << f;
  }

 private:
  fs::path file_;
};

void registerCase(const fs::path &f, const fs::path &tests, std::set<std::string> &taken) {
  const fs::path module = fs::relative(f.parent_path().parent_path(), tests);
  const std::string suite = identifier("e2e_" + module.string());
  std::string name = identifier(f.stem().string());
  while (!taken.insert(suite + "." + name).second) name += "_";
  testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, f.c_str(), 1,
                        [f]() -> testing::Test * { return new CaseTest(f); });
}

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const fs::path tests = fs::path(TOVDOS_SOURCE_DIR) / "tests";
  std::vector<fs::path> files;
  for (int i = 1; i < argc; i++) files.push_back(fs::absolute(argv[i]));
  if (files.empty()) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tests, ec); !ec && it != fs::end(it);
         it.increment(ec))
      if (it->path().extension() == ".case" && it->path().parent_path().filename() == "e2e")
        files.push_back(it->path());
    std::sort(files.begin(), files.end());
  }
  std::set<std::string> taken;
  for (const fs::path &f : files) registerCase(f, tests, taken);
  return RUN_ALL_TESTS();
}
