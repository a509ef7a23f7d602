// Every saved fuzzer input (fuzz/regressions/TARGET/*, the inputs that once
// found a fault, and the seed corpus fuzz/corpus/TARGET/*) runs through its
// target's body, so that a fault found once stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz.h"

namespace fs = std::filesystem;

namespace fuzz {

std::vector<Target> &registry() {
  static std::vector<Target> targets;
  return targets;
}

int registerTarget(const char *name, Body body) {
  registry().push_back({name, body});
  return 0;
}

}  // namespace fuzz

namespace {

const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path();

std::vector<fs::path> inputsOf(const std::string &target) {
  std::vector<fs::path> files;
  for (const char *kind : {"regressions", "corpus"}) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(source / "fuzz" / kind / target, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzRegressions, EveryTargetHasSeeds) {
  ASSERT_FALSE(fuzz::registry().empty());
  for (const fuzz::Target &t : fuzz::registry())
    EXPECT_FALSE(inputsOf(t.name).empty()) << "no inputs in fuzz/corpus/" << t.name;
}

TEST(FuzzRegressions, SavedInputsRunClean) {
  for (const fuzz::Target &t : fuzz::registry()) {
    for (const fs::path &f : inputsOf(t.name)) {
      SCOPED_TRACE(f.string());
      std::ifstream in(f, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
      t.body(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
  }
}

}  // namespace
